#include "Bench.h"

#include <QApplication>
#include <QTextStream>
#include <QThread>

#include <algorithm>
#include <ctime>
#include <map>

namespace bench {
namespace {

std::map<QString, Benchmark>& Registry() {
    static std::map<QString, Benchmark> registry;
    return registry;
}

double runSeconds = 3.0;

double ThreadCpuMicroseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

// Times each event the user-interface thread handles at top level; nested deliveries belong to
// the one that caused them.
class BenchApplication final : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        if (!measuring || depth > 0 || QThread::currentThread() != thread()) {
            return QApplication::notify(receiver, event);
        }
        ++depth;
        const auto start = std::chrono::steady_clock::now();
        const bool handled = QApplication::notify(receiver, event);
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - start;
        --depth;
        longest = std::max(longest, took.count());
        ++deliveries;
        return handled;
    }

    bool measuring = false;
    int depth = 0;
    double longest = 0;
    std::int64_t deliveries = 0;
    double cpuAtStart = 0;
};

BenchApplication* App() {
    return static_cast<BenchApplication*>(qApp);
}

}  // namespace

QTextStream& Out() {
    static QTextStream out(stdout);
    return out;
}

bool Register(const char* name, Benchmark benchmark) {
    Registry()[QString::fromLatin1(name)] = benchmark;
    return true;
}

double Median(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

QString Spread(QList<double> values, int decimals) {
    std::sort(values.begin(), values.end());
    if (values.isEmpty()) {
        return QStringLiteral("-");
    }
    return QStringLiteral("%1 / %2 / %3")
        .arg(values.first(), 0, 'f', decimals)
        .arg(Median(values), 0, 'f', decimals)
        .arg(values.last(), 0, 'f', decimals);
}

double RunSeconds() {
    return runSeconds;
}

void UiThreadMonitor::Start() {
    auto* app = App();
    app->longest = 0;
    app->deliveries = 0;
    app->measuring = true;
    app->cpuAtStart = ThreadCpuMicroseconds();
}

UiThreadLoad UiThreadMonitor::Stop() {
    auto* app = App();
    app->measuring = false;
    return {ThreadCpuMicroseconds() - app->cpuAtStart, app->longest, app->deliveries};
}

void Report::Note(const QString& text) {
    Out() << benchmark_ << ": " << text << Qt::endl;
}

void Report::Line(const QString& figure, double measured, double reference, const QString& unit,
                  const QString& goal, bool met) {
    const double ratio = reference > 0 ? measured / reference : 0;
    Out() << QStringLiteral("%1: %2  %3 %4 / reference %5 %4 = %6x  (goal %7) %8")
                 .arg(benchmark_, figure)
                 .arg(measured, 0, 'f', 3)
                 .arg(unit)
                 .arg(reference, 0, 'f', 3)
                 .arg(ratio, 0, 'f', 2)
                 .arg(goal, met ? QStringLiteral("met") : QStringLiteral("MISSED"))
          << Qt::endl;
    goalsMet_ = goalsMet_ && met;
}

void Report::Ratio(const QString& figure, double measured, double reference, const QString& unit,
                   double maxRatio) {
    const bool met = reference > 0 && measured / reference <= maxRatio;
    Line(figure, measured, reference, unit, QStringLiteral("at most %1x").arg(maxRatio), met);
}

void Report::Ceiling(const QString& figure, double measured, double reference, const QString& unit,
                     double maxMeasured) {
    Line(figure, measured, reference, unit,
         QStringLiteral("at most %1 %2").arg(maxMeasured).arg(unit), measured <= maxMeasured);
}

}  // namespace bench

// qxbench [--seconds N] [benchmark...]: runs the named benchmarks, or all of them. The exit
// code is 0 when every goal was met, 1 when one was missed, 2 for a command line it cannot run
// (a name it does not know runs nothing, and a check that runs nothing must not pass).
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    bench::BenchApplication app(argc, argv);
    QStringList names;
    for (const auto& entry : bench::Registry()) {
        names.append(entry.first);
    }
    const QString usage =
        QStringLiteral(
            "usage: qxbench [--seconds N] [benchmark...]\n"
            "Runs the named benchmarks, or all of them; exits 1 when a goal is missed.\n"
            "  --seconds N  how long each storm runs (default %1)\n"
            "benchmarks: %2\n")
            .arg(bench::runSeconds)
            .arg(names.join(QLatin1Char(' ')));
    QTextStream err(stderr);
    QStringList wanted;
    const QStringList arguments = QApplication::arguments().mid(1);
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            bench::Out() << usage << Qt::flush;
            return 0;
        }
        if (argument == QLatin1String("--seconds")) {
            bool ok = false;
            const double seconds = i + 1 < arguments.size() ? arguments.at(i + 1).toDouble(&ok) : 0;
            if (!ok || seconds <= 0) {
                err << "qxbench: --seconds needs a number of seconds above 0\n" << usage;
                return 2;
            }
            bench::runSeconds = seconds;
            ++i;
            continue;
        }
        if (!names.contains(argument)) {
            err << QStringLiteral("qxbench: no benchmark is named '%1'\n").arg(argument) << usage;
            return 2;
        }
        wanted.append(argument);
    }
    bool met = true;
    for (const auto& [name, benchmark] : bench::Registry()) {
        if (!wanted.isEmpty() && !wanted.contains(name)) {
            continue;
        }
        bench::Report report(name);
        benchmark(report);
        met = met && report.AllGoalsMet();
    }
    return met ? 0 : 1;
}
