// A venue provisioned from the command line's fleet runner: 24 simulated launch monitors on
// links of 100 ms a round trip (and as long to connect) which think for no time at all, at
// --parallel 1, 3 and 6. The reference is the ideal: the time the links needed for what the run
// asked of them, by the simulator's link model (one request at a time, round trips only for what
// reaches the radio), spread evenly over the width. The ratio shows what the runner adds: gaps
// between one device and the next, work that holds the main thread, waits of its own.

#include "Bench.h"

#include "cli/Discovery.h"
#include "platform/Bluetooth.h"
#include "platform/simulated/SimulatedBluetooth.h"
#include "provisioning/Fleet.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace {

constexpr int kDevices = 24;
constexpr int kLatencyMs = 100;
// The window's benchmark (ConnectFlows) runs its device at this latency.
constexpr int kWindowLatencyMs = 20;
constexpr int kWindowRounds = 10;

struct Run {
    double seconds = 0;
    double linkSeconds = 0;  // what every link was busy for, one device after another
    std::int64_t roundTrips = 0;
    int connected = 0;
    int attempts = 0;
};

Run Provision(int parallel, int devices, int latencyMs) {
    sim::Timing timing = sim::Timing::Instant();
    timing.gattReplyMs = latencyMs;
    timing.connectMs = latencyMs;
    auto sim = sim::SimulatedBluetooth::WithVenue(devices, timing);
    // The adapter is not what is measured here: it holds as many links as the run uses.
    sim->SetLinkCap(parallel);
    platform::SetBluetoothBackend(sim);

    Run run;
    bool done = false;
    QEventLoop loop;
    auto body = [&]() -> QCoro::Task<> {
        const cli::DiscoveryResult found = co_await cli::Discover(std::nullopt);
        QList<provisioning::Target> targets;
        for (const cli::Seen& seen : found.devices) {
            targets.append(provisioning::Target{seen.record,
                                                {QStringLiteral("RangeNet"), std::nullopt},
                                                QStringLiteral("birdie2024")});
        }
        sim->ClearOperations();
        provisioning::Fleet fleet(provisioning::FleetOptions{parallel, 0, 0, false},
                                  provisioning::OpenMonitor);
        QElapsedTimer clock;
        clock.start();
        const QList<provisioning::ReportRow> rows = co_await fleet.Run(targets);
        run.seconds = double(clock.nsecsElapsed()) / 1e9;
        for (const provisioning::ReportRow& row : rows) {
            run.connected += row.Ok() ? 1 : 0;
            run.attempts += row.attempts;
        }
        done = true;
        loop.quit();
    };
    auto task = body();
    if (!done) {
        loop.exec();
    }
    run.roundTrips = sim->RoundTripCount();
    run.linkSeconds =
        double(sim->OperationCount(sim::Op::FromId) * latencyMs + run.roundTrips * latencyMs) /
        1000.0;
    platform::SetBluetoothBackend(nullptr);
    return run;
}

}  // namespace

QXBENCH(fleet) {
    // The session's cost without the window, at the window benchmark's pace, one device after
    // another.
    {
        const Run run = Provision(1, kWindowRounds, kWindowLatencyMs);
        report.Note(QStringLiteral("one device at a time, %1 devices, %2 round trips each at %3 "
                                   "ms (the window's benchmark: ConnectFlows)")
                        .arg(kWindowRounds)
                        .arg(double(run.roundTrips) / kWindowRounds, 0, 'f', 1)
                        .arg(kWindowLatencyMs));
        const bool complete = run.connected == kWindowRounds && run.attempts == kWindowRounds;
        report.Ratio(QStringLiteral("session without the window vs ideal"),
                     complete ? run.seconds : 1e9, run.linkSeconds, QStringLiteral("s"), 1.05);
    }
    for (const int parallel : {1, 3, 6}) {
        const Run run = Provision(parallel, kDevices, kLatencyMs);
        const double idealSeconds = run.linkSeconds / parallel;
        report.Note(QStringLiteral("--parallel %1: %2 of %3 connected in %4 attempts, a connection "
                                   "and %5 round trips per device at %6 ms")
                        .arg(parallel)
                        .arg(run.connected)
                        .arg(kDevices)
                        .arg(run.attempts)
                        .arg(double(run.roundTrips) / kDevices, 0, 'f', 1)
                        .arg(kLatencyMs));
        // A run that did not provision every device misses its goal whatever it measured.
        const bool complete = run.connected == kDevices && run.attempts == kDevices;
        report.Ratio(QStringLiteral("--parallel %1 total vs ideal").arg(parallel),
                     complete ? run.seconds : 1e9, idealSeconds, QStringLiteral("s"), 1.10);
    }
}
