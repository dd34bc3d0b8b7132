// Start-up: from starting the program to its first painted window, and its peak memory up to
// then, for `qxprov --simulate` against a minimal Qt Widgets window built here (bench/window),
// both quitting at their first paint (app/FirstPaint.h) and run alternately the same way:
// offscreen, and under a private Xvfb server when one is installed. Also lists the shared
// libraries qxprov maps that the minimal window does not: none of them may be Bluetooth's.
// Every launch runs on one core of those this benchmark may use, the benchmark and the X server
// on the others.

#include "Bench.h"

#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <time.h>

namespace {

// Even with both programs on one core, the core's speed drifts within a run: with qxprov against
// the minimal window, 410 pairs in a row gave ratios of medians of 0.97-1.14 over groups of 21 and
// 1.10-1.15 over groups of 41 (1.13 over all of them).
constexpr int kRuns = 41;

struct Launch {
    bool ok = false;
    double firstPaintMs = 0;
    double peakMebibytes = 0;
    QSet<QString> libraries;
};

qint64 MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Runs `program` with `arguments` in this environment plus `extra`, until it exits.
Launch Run(const bench::OneCore& core, const QString& program, const QStringList& arguments,
           const QStringList& extra) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& setting : extra) {
        env.insert(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
    }
    QProcess process;
    process.setProcessEnvironment(env);
    process.setStandardErrorFile(QProcess::nullDevice());
    core.Pin(process);
    const qint64 started = MonotonicNs();
    process.start(program, arguments);
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    const QByteArray printed = process.readAllStandardOutput();

    // The peak is the one the child reads of itself: the ru_maxrss wait4 gives for a child also
    // counts the address space it ran in until its exec, so every child would report at least
    // this benchmark's own peak.
    Launch launch;
    bool painted = false;
    for (const QByteArray& line : printed.split('\n')) {
        if (line.startsWith("first-paint ")) {
            launch.firstPaintMs = double(line.mid(12).toLongLong() - started) / 1e6;
            painted = true;
        } else if (line.startsWith("peak-memory ")) {
            launch.peakMebibytes = double(line.mid(12).toLongLong()) / 1024.0;  // given in KiB
        } else if (line.startsWith("mapped ")) {
            launch.libraries.insert(QString::fromLocal8Bit(line.mid(7)));
        }
    }
    launch.ok = painted && launch.peakMebibytes > 0 &&
                process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    return launch;
}

QString FileName(const QString& path) {
    return path.section(QLatin1Char('/'), -1);
}

void Measure(bench::Report& report, const bench::OneCore& core, const QString& platform,
             const QStringList& environment) {
    // Settings of their own: neither program reads or overwrites the developer's saved window.
    const QTemporaryDir config;
    QStringList extra = environment;
    extra << QStringLiteral("QXPROV_EXIT_AT_FIRST_PAINT=1")
          << QStringLiteral("XDG_CONFIG_HOME=") + config.path();
    QList<double> windowMs, windowMb, qxprovMs, qxprovMb, pairRatios;
    QSet<QString> windowLibraries, qxprovLibraries;
    bool ok = true;
    for (int run = 0; run < kRuns; ++run) {
        const Launch window = Run(core, QStringLiteral(QXBENCH_WINDOW), {}, extra);
        const Launch qxprov = Run(core, QStringLiteral(QXBENCH_QXPROV), {"--simulate"}, extra);
        ok = ok && window.ok && qxprov.ok;
        windowMs << window.firstPaintMs;
        windowMb << window.peakMebibytes;
        qxprovMs << qxprov.firstPaintMs;
        qxprovMb << qxprov.peakMebibytes;
        pairRatios << (window.firstPaintMs > 0 ? qxprov.firstPaintMs / window.firstPaintMs : 0);
        windowLibraries = window.libraries;
        qxprovLibraries = qxprov.libraries;
    }
    if (!ok) {
        report.Note(platform +
                    QStringLiteral(": a program did not report its first paint and peak memory"));
    }
    report.Note(QStringLiteral("%1, min / median / max of %2 runs: first paint %3 ms (minimal "
                               "window %4 ms), peak memory %5 MiB (minimal window %6 MiB)")
                    .arg(platform)
                    .arg(kRuns)
                    .arg(bench::Spread(qxprovMs, 1), bench::Spread(windowMs, 1),
                         bench::Spread(qxprovMb, 1), bench::Spread(windowMb, 1)));
    // Launched back to back, each pair shares its moment's speed of the core: where the median of
    // their ratios and the ratio of medians part, the figure rests on drift, not on the programs.
    report.Note(QStringLiteral("%1: %2; first paint of each pair, qxprov over the minimal window, "
                               "min / median / max: %3")
                    .arg(platform, core.Describe(), bench::Spread(pairRatios, 2)));
    QStringList more;
    int bluetooth = 0;
    for (const QString& library : qxprovLibraries - windowLibraries) {
        more << FileName(library);
        bluetooth += library.contains(QStringLiteral("Bluetooth"), Qt::CaseInsensitive) ? 1 : 0;
    }
    more.sort();
    report.Note(QStringLiteral("%1: %2 libraries mapped beyond the minimal window's: %3")
                    .arg(platform)
                    .arg(more.size())
                    .arg(more.join(QStringLiteral(", "))));
    const double failed = ok ? 1.0 : 1e9;
    report.Ratio(platform + QStringLiteral(": start to first paint"),
                 bench::Median(qxprovMs) * failed, bench::Median(windowMs), QStringLiteral("ms"),
                 1.2);
    report.Ratio(platform + QStringLiteral(": peak memory"), bench::Median(qxprovMb) * failed,
                 bench::Median(windowMb), QStringLiteral("MiB"), 1.2);
    report.Ceiling(platform + QStringLiteral(": Bluetooth libraries mapped with --simulate"),
                   bluetooth, 0, QStringLiteral("libraries"), 0);
}

}  // namespace

QXBENCH(startup) {
    const bench::OneCore core;
    Measure(report, core, QStringLiteral("offscreen"),
            {QStringLiteral("QT_QPA_PLATFORM=offscreen")});
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) {
        report.Note(QStringLiteral("no Xvfb installed: X11 not measured"));
        return;
    }
    // A server of its own; -displayfd picks a free display and prints its number. -noreset: by
    // default the server resets when its last client leaves, that is after every launch, and
    // compiles its keymap again for the next, tens of milliseconds that are the server's work
    // and land in a launch's time or not as the two race; a desktop's server never does that.
    QProcess server;
    server.start(xvfb,
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                  QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                  QStringLiteral("tcp"), QStringLiteral("-noreset")});
    if (!server.waitForReadyRead(10000)) {
        report.Note(QStringLiteral("Xvfb did not start: X11 not measured"));
        return;
    }
    const QString display = QStringLiteral(":") + QString::fromLatin1(server.readLine().trimmed());
    Measure(report, core, QStringLiteral("Xvfb"),
            {QStringLiteral("QT_QPA_PLATFORM=xcb"), QStringLiteral("DISPLAY=") + display});
    server.terminate();
    server.waitForFinished(5000);
}
