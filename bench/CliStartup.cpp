// The command line's start-up: `qxprov-cli --simulate scan` with instant timings, from its start
// to its exit, against the least a Qt console program does (bench/console: a QCoreApplication
// that prints a line and exits), both started the same way, alternately, on one core.

#include "Bench.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>

namespace {

constexpr int kRuns = 11;

struct Exit {
    bool ok = false;  // exited with 0
    double ms = 0;
    QByteArray printed;
};

Exit Time(const bench::OneCore& core, const QString& program, const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QXPROV_SIM_TIMING"), QStringLiteral("instant"));
    process.setProcessEnvironment(environment);
    process.setStandardErrorFile(QProcess::nullDevice());
    core.Pin(process);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    Exit exit;
    exit.ok = process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
              process.exitCode() == 0;
    exit.ms = double(clock.nsecsElapsed()) / 1e6;
    exit.printed = process.readAllStandardOutput();
    return exit;
}

}  // namespace

QXBENCH(cli_startup) {
    const bench::OneCore core;
    QList<double> cliMs, consoleMs;
    bool ok = true;
    for (int run = 0; run < kRuns; ++run) {
        const Exit console = Time(core, QStringLiteral(QXBENCH_CONSOLE), {});
        const Exit cli = Time(core, QStringLiteral(QXBENCH_CLI),
                              {QStringLiteral("--simulate"), QStringLiteral("scan")});
        // The scan must have listed the demo's launch monitors to count.
        ok = ok && console.ok && cli.ok && cli.printed.contains("QX-1047");
        consoleMs << console.ms;
        cliMs << cli.ms;
    }
    report.Note(QStringLiteral("qxprov-cli --simulate scan, instant timings, min / median / max of "
                               "%1 runs: %2 ms from start to exit (a console program that prints "
                               "and exits: %3 ms)%4")
                    .arg(kRuns)
                    .arg(bench::Spread(cliMs, 1), bench::Spread(consoleMs, 1))
                    .arg(ok ? QString() : QStringLiteral(" -- A RUN FAILED")));
    report.Note(core.Describe());
    report.Ratio(QStringLiteral("scan, start to exit"), ok ? bench::Median(cliMs) : 1e9,
                 bench::Median(consoleMs), QStringLiteral("ms"), 1.5);
}
