#pragma once

// The benchmark harness: every benchmark is one function in a bench/*.cpp file that registers
// itself with QXBENCH, and prints each figure as a ratio to a reference measured in the same run,
// so the figures compare across machines.

#include <QList>
#include <QString>
#include <QTextStream>

#ifdef Q_OS_LINUX
#include <sched.h>
#endif

class QProcess;

#include <chrono>
#include <cstdint>

namespace bench {

class Report {
public:
    explicit Report(QString benchmark) : benchmark_(std::move(benchmark)) {}

    // A line of context (what was run, how much).
    void Note(const QString& text);
    // `measured` against `reference`, both in `unit`; the ratio is checked against `maxRatio`.
    void Ratio(const QString& figure, double measured, double reference, const QString& unit,
               double maxRatio);
    // Like Ratio, but the goal is an absolute ceiling on `measured`.
    void Ceiling(const QString& figure, double measured, double reference, const QString& unit,
                 double maxMeasured);

    bool AllGoalsMet() const { return goalsMet_; }

private:
    void Line(const QString& figure, double measured, double reference, const QString& unit,
              const QString& goal, bool met);

    QString benchmark_;
    bool goalsMet_ = true;
};

using Benchmark = void (*)(Report&);
bool Register(const char* name, Benchmark benchmark);

// What the user-interface thread did between Start and Stop: its CPU time, and the longest
// single event it handled at top level (the longest stretch it could not react to input).
struct UiThreadLoad {
    double cpuMicroseconds = 0;
    double longestBlockMilliseconds = 0;
    std::int64_t deliveries = 0;
    std::int64_t wakeUps = 0;  // of its event loop, from waiting for events
};

class UiThreadMonitor {
public:
    // Both are called on the user-interface thread.
    static void Start();
    static UiThreadLoad Stop();
};

// Where the figures go (standard output).
QTextStream& Out();

// The machine's load average over the last minute, and the cores this process may run on
// ("0-14", "13,14"): what every figure depends on besides the program.
QString LoadAndCores();

// Seconds each storm-like benchmark runs for (--seconds on the command line).
double RunSeconds();

// For programs launched in turn and compared. On a virtual machine each core's speed drifts on
// its own, by up to a factor of two over a fraction of a second (the host's doing: a fixed loop
// shows it too). Children left to the scheduler start on the core this process is not on, which
// alternates launch by launch, so two programs launched in turn would each keep one core and
// their ratio would compare cores. While this lives, every child it pins runs on the last core
// allowed here, and this process (with whatever it starts unpinned) on the others.
class OneCore {
public:
    OneCore();
    ~OneCore();
    OneCore(const OneCore&) = delete;
    OneCore& operator=(const OneCore&) = delete;

    void Pin(QProcess& process) const;
    // The calling thread on the children's core, or back on the others (where threads it starts
    // then begin): for a benchmark whose own thread is measured against itself.
    void Here() const;
    void Elsewhere() const;
    // Where the launches ran, for the report.
    QString Describe() const;
    // The children's core while this process runs on others, else -1.
    int Core() const { return moved_ ? core_ : -1; }

private:
    int core_ = -1;
    bool moved_ = false;  // this process runs on the other cores
#ifdef Q_OS_LINUX
    cpu_set_t allowed_{};
    cpu_set_t others_{};
#endif
};

// The middle of the runs' figures (0 for none), and "min / median / max" of them ("-" for none).
double Median(QList<double> values);
QString Spread(QList<double> values, int decimals);

}  // namespace bench

#define QXBENCH(name)                                                                      \
    static void name(::bench::Report& report);                                             \
    [[maybe_unused]] static const bool name##Registered = ::bench::Register(#name, &name); \
    static void name(::bench::Report& report)
