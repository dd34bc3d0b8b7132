/*
 * Runs registered benchmarks one after another and turns their goals into the exit code. Register
 * fills a map by name, main picks entries from it, and each benchmark gets a Report that prints
 * its figures and remembers whether a goal was missed. While a benchmark has UiThreadMonitor
 * started, the application object times event deliveries and counts wake-ups on the user-interface
 * thread. OneCore splits the allowed cores between launched processes and the benchmark itself.
 * The monitor relies on main having made a BenchApplication first.
 */
#include "Bench.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTextStream>
#include <QThread>

#ifdef Q_OS_LINUX
#include <sched.h>
#include <stdlib.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <ctime>
#include <map>

namespace bench {
namespace {

// Built on first use, so Register can be called from static initialisers in other source files
// whatever order those run in.
std::map<QString, Benchmark>& Registry() {
    static std::map<QString, Benchmark> registry;
    return registry;
}

// Set from --seconds before the first benchmark starts; benchmarks read it through RunSeconds().
double runSeconds = 3.0;

// Counts the calling thread's processor time, so time spent asleep or waiting adds nothing. A
// reading of 2 s and 500000 ns gives 2000500.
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

    // Deliveries on other threads pass through untimed. An event whose handler runs a nested event
    // loop is timed as a whole, and depth keeps the events inside that loop from being counted
    // again.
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
    std::int64_t wakeUps = 0;
    QMetaObject::Connection awake;
    double cpuAtStart = 0;
};

// The cast holds because main creates the application as a BenchApplication; before that qApp is
// null.
BenchApplication* App() {
    return static_cast<BenchApplication*>(qApp);
}

}  // namespace

QTextStream& Out() {
    static QTextStream out(stdout);
    return out;
}

// Returns a value so that a static variable's initialiser can make the call. Registering a name
// twice keeps the later benchmark.
bool Register(const char* name, Benchmark benchmark) {
    Registry()[QString::fromLatin1(name)] = benchmark;
    return true;
}

// Sorts its own copy, leaving the caller's list as it was. An even count yields the upper of the
// two middle values: 1, 2, 3, 4 gives 3. An empty list gives 0.
double Median(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

// Lowest, median and highest: 3, 1, 2 with one decimal reads "1.0 / 2.0 / 3.0".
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

// Reserves the highest core the thread may use and moves the thread to the rest: with 0-3 allowed,
// core_ is 3 and the thread keeps 0-2. With a single allowed core the rest is empty, so moved_ is
// false and the thread stays put.
OneCore::OneCore() {
#ifdef Q_OS_LINUX
    if (sched_getaffinity(0, sizeof allowed_, &allowed_) != 0) {
        return;
    }
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        core_ = CPU_ISSET(cpu, &allowed_) ? cpu : core_;
    }
    others_ = allowed_;
    CPU_CLR(core_, &others_);
    moved_ = CPU_COUNT(&others_) > 0 && sched_setaffinity(0, sizeof others_, &others_) == 0;
#endif
}

// Affinity calls with pid 0 act on the calling thread, so this, Elsewhere and the destructor
// belong on the thread that constructed the object.
void OneCore::Here() const {
#ifdef Q_OS_LINUX
    if (moved_) {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(core_, &one);
        sched_setaffinity(0, sizeof one, &one);
    }
#endif
}

void OneCore::Elsewhere() const {
#ifdef Q_OS_LINUX
    if (moved_) {
        sched_setaffinity(0, sizeof others_, &others_);
    }
#endif
}

OneCore::~OneCore() {
#ifdef Q_OS_LINUX
    // Tests core_ rather than moved_: it tells whether the original mask was read and can be put
    // back.
    if (core_ >= 0) {
        sched_setaffinity(0, sizeof allowed_, &allowed_);
    }
#endif
}

// Call before the process is started. The child would otherwise inherit the mask of the thread
// that launches it, which after the constructor's move leaves core_ out. The core number is
// captured by value, so the modifier does not depend on this object's lifetime.
void OneCore::Pin(QProcess& process) const {
#ifdef Q_OS_LINUX
    if (core_ < 0) {
        return;
    }
    // Runs in the child between fork and exec.
    process.setChildProcessModifier([core = core_] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(core, &one);
        sched_setaffinity(0, sizeof one, &one);
    });
#else
    Q_UNUSED(process);
#endif
}

QString OneCore::Describe() const {
    if (core_ < 0) {
        return QStringLiteral("launched where the system puts them");
    }
    return QStringLiteral("launched on core %1, the benchmark on %2")
        .arg(core_)
        .arg(moved_ ? QStringLiteral("the others") : QStringLiteral("the same"));
}

QString LoadAndCores() {
#ifndef Q_OS_LINUX
    return QStringLiteral("%1 CPUs (load and cores are read on Linux only)")
        .arg(QThread::idealThreadCount());
#else
    // getloadavg returns how many samples it filled in; anything but 1 is shown as "?".
    double load[1] = {0};
    const bool haveLoad = getloadavg(load, 1) == 1;
    cpu_set_t set;
    CPU_ZERO(&set);
    QStringList cores;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (!CPU_ISSET(cpu, &set)) {
                continue;
            }
            // Joins neighbouring cores into a range: 0, 1, 2 and 5 become "0-2,5".
            int last = cpu;
            while (last + 1 < CPU_SETSIZE && CPU_ISSET(last + 1, &set)) {
                ++last;
            }
            cores << (last == cpu ? QString::number(cpu)
                                  : QStringLiteral("%1-%2").arg(cpu).arg(last));
            // Continues after the range just written; without this, 0-2 would be followed by 1-2
            // and 2.
            cpu = last;
        }
    }
    return QStringLiteral("load average %1 on %2 CPUs, running on cores %3")
        .arg(haveLoad ? QString::number(load[0], 'f', 2) : QStringLiteral("?"))
        .arg(sysconf(_SC_NPROCESSORS_ONLN))
        .arg(cores.join(QLatin1Char(',')));
#endif
}

namespace {
// What the figures were measured with: the build, the compiler, Qt and its platform, the CPU.
QString Setting() {
    // Stays "?" where /proc/cpuinfo cannot be opened or has no "model name" line.
    QString cpu = QStringLiteral("?");
    QFile info(QStringLiteral("/proc/cpuinfo"));
    if (info.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : info.readAll().split('\n')) {
            if (line.startsWith("model name")) {
                cpu = QString::fromLatin1(line.mid(line.indexOf(':') + 1).trimmed());
                break;
            }
        }
    }
#ifdef __OPTIMIZE__
    const QString optimised = QStringLiteral("optimised");
#else
    const QString optimised = QStringLiteral("NOT optimised");
#endif
    // One arg call fills these markers in a single pass, so a percent sign inside an inserted text
    // is not taken for another marker.
    return QStringLiteral("qxbench: %1 build (%2), compiler %3, Qt %4 on %5, %6")
        .arg(QStringLiteral(QXBENCH_BUILD_TYPE), optimised, QStringLiteral(__VERSION__),
             QString::fromLatin1(qVersion()), QGuiApplication::platformName(), cpu);
}
}  // namespace

double RunSeconds() {
    return runSeconds;
}

// Call on the user-interface thread: both the dispatcher and the CPU clock are those of the
// calling thread. Pair it with Stop, since a second Start would overwrite the stored connection
// and leave the old one counting wake-ups too.
void UiThreadMonitor::Start() {
    auto* app = App();
    app->longest = 0;
    app->deliveries = 0;
    app->wakeUps = 0;
    app->awake = QObject::connect(QAbstractEventDispatcher::instance(),
                                  &QAbstractEventDispatcher::awake, app, [app] { ++app->wakeUps; });
    app->measuring = true;
    // Read last, so that the setup above is not charged to the measured work.
    app->cpuAtStart = ThreadCpuMicroseconds();
}

UiThreadLoad UiThreadMonitor::Stop() {
    auto* app = App();
    app->measuring = false;
    QObject::disconnect(app->awake);
    // Processor time is in microseconds, the longest delivery in milliseconds.
    return {ThreadCpuMicroseconds() - app->cpuAtStart, app->longest, app->deliveries, app->wakeUps};
}

void Report::Note(const QString& text) {
    Out() << benchmark_ << ": " << text << Qt::endl;
}

void Report::Line(const QString& figure, double measured, double reference, const QString& unit,
                  const QString& goal, bool met) {
    // Without a positive reference the ratio is printed as 0, which here means there was nothing
    // to compare with.
    const double ratio = reference > 0 ? measured / reference : 0;
    Out() << QStringLiteral("%1: %2  %3 %4 / reference %5 %4 = %6x  (goal %7) %8")
                 .arg(benchmark_, figure)
                 .arg(measured, 0, 'f', 3)
                 .arg(unit)
                 .arg(reference, 0, 'f', 3)
                 .arg(ratio, 0, 'f', 2)
                 .arg(goal, met ? QStringLiteral("met") : QStringLiteral("MISSED"))
          << Qt::endl;
    // One missed goal stays recorded whatever later lines report.
    goalsMet_ = goalsMet_ && met;
}

void Report::Ratio(const QString& figure, double measured, double reference, const QString& unit,
                   double maxRatio) {
    // A reference of 0 counts as a miss. With maxRatio 1.5, 3 against 2 is met and 3.1 against 2
    // (1.55) is missed.
    const bool met = reference > 0 && measured / reference <= maxRatio;
    Line(figure, measured, reference, unit, QStringLiteral("at most %1x").arg(maxRatio), met);
}

// The verdict rests on the measured value alone; the reference is printed for comparison.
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
    // Has to precede the application object, which chooses its platform plugin while being
    // constructed. A platform set by the caller is kept.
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
            // With no value after --seconds, ok stays false and the check below rejects the
            // command line.
            const double seconds = i + 1 < arguments.size() ? arguments.at(i + 1).toDouble(&ok) : 0;
            if (!ok || seconds <= 0) {
                err << "qxbench: --seconds needs a number of seconds above 0\n" << usage;
                return 2;
            }
            bench::runSeconds = seconds;
            ++i;
            continue;
        }
        // Names are checked during parsing, so a misspelt one ends the run before an earlier,
        // valid one has started.
        if (!names.contains(argument)) {
            err << QStringLiteral("qxbench: no benchmark is named '%1'\n").arg(argument) << usage;
            return 2;
        }
        wanted.append(argument);
    }
    bool met = true;
    bench::Out() << bench::Setting() << Qt::endl;
    // Goes through the map, so benchmarks run in name order, not command-line order, and one named
    // twice runs once.
    for (const auto& [name, benchmark] : bench::Registry()) {
        if (!wanted.isEmpty() && !wanted.contains(name)) {
            continue;
        }
        bench::Report report(name);
        report.Note(QStringLiteral("start: ") + bench::LoadAndCores());
        benchmark(report);
        report.Note(QStringLiteral("end: ") + bench::LoadAndCores());
        // Combined after the benchmark has run, so a miss does not keep the remaining ones from
        // running.
        met = met && report.AllGoalsMet();
    }
    return met ? 0 : 1;
}
