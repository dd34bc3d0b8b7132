// A venue provisioned from the command line's fleet runner, with the command line's connect
// sequence: 24 simulated launch monitors on links of 100 ms a round trip (and as long to
// connect) which think for no time at all, at --parallel 1, 3 and 6. The reference is the ideal:
// the time the links needed for what the run asked of them, by the simulator's link model (one
// request at a time, round trips only for what reaches the radio), spread evenly over the width.
// The ratio shows what the runner adds: gaps between one device and the next, work that holds the
// main thread, waits of its own.
//
// And one device's time against the least a provisioning can take on the same model: a
// connection and the discovery, the scanner state's subscription, the scan request, the device's
// scan (the status subscription served meanwhile), the list, the configuration and the device's
// join. That ratio also counts what the sequence asks beyond the least.

#include "Bench.h"

#include "cli/Discovery.h"
#include "platform/Bluetooth.h"
#include "platform/simulated/SimulatedBluetooth.h"
#include "protocol/Codecs.h"
#include "provisioning/Fleet.h"

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int kDevices = 24;
constexpr int kLatencyMs = 100;
// The window's benchmark (ConnectFlows) runs its device at this latency.
constexpr int kWindowLatencyMs = 20;
constexpr int kWindowRounds = 10;
// One device at a time at the window's pace, with a device that takes time to scan and to join.
constexpr int kSequenceDevices = 6;
constexpr int kScanMs = 200;
constexpr int kJoinMs = 300;
const QString kNetwork = QStringLiteral("RangeNet");
const QString kPassword = QStringLiteral("birdie2024");

// The least time a provisioning of `spec` takes on the link model at `timing`, in ms.
double MinimalSequenceMs(const sim::DeviceSpec& spec, const sim::Timing& timing) {
    using sim::Op;
    const int cccd = sim::RoundTrips(Op::WriteCccd, 2);
    const int beforeScan = sim::DiscoveryRoundTrips(spec) + cccd + sim::RoundTrips(Op::Write, 1);
    const int afterScan =
        sim::RoundTrips(Op::Read,
                        sim::SimulatedBluetooth::AccessPointListValue(spec.accessPoints).size()) +
        sim::RoundTrips(Op::Write, protocol::EncodeClientConfiguration(kNetwork, kPassword).size());
    return timing.connectMs + (beforeScan + afterScan) * timing.gattReplyMs +
           std::max(timing.scanMs, cccd * timing.gattReplyMs) + timing.joinMs;
}

struct Run {
    double seconds = 0;
    double linkSeconds = 0;  // what every link was busy for, one device after another
    std::int64_t roundTrips = 0;
    int connected = 0;
    int attempts = 0;
    QList<double> deviceMs;  // each row's time, from the start of its device's work
};

sim::Timing LinkTiming(int latencyMs) {
    sim::Timing timing = sim::Timing::Instant();
    timing.gattReplyMs = latencyMs;
    timing.connectMs = latencyMs;
    return timing;
}

Run Provision(int parallel, int devices, const sim::Timing& timing) {
    const int latencyMs = timing.gattReplyMs;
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
            targets.append(provisioning::Target{seen.record, {kNetwork, std::nullopt}, kPassword});
        }
        sim->ClearOperations();
        // As qxprov-cli provision runs it.
        provisioning::Fleet fleet(provisioning::FleetOptions{parallel, 0, 0, false},
                                  provisioning::MonitorsWith(provisioning::Sequence::ResultOnly()));
        QElapsedTimer clock;
        clock.start();
        const QList<provisioning::ReportRow> rows = co_await fleet.Run(targets);
        run.seconds = double(clock.nsecsElapsed()) / 1e9;
        for (const provisioning::ReportRow& row : rows) {
            run.connected += row.Ok() ? 1 : 0;
            run.attempts += row.attempts;
            run.deviceMs.append(row.seconds * 1000.0);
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
        const Run run = Provision(1, kWindowRounds, LinkTiming(kWindowLatencyMs));
        report.Note(QStringLiteral("one device at a time, %1 devices, %2 round trips each at %3 "
                                   "ms (the window's benchmark: ConnectFlows)")
                        .arg(kWindowRounds)
                        .arg(double(run.roundTrips) / kWindowRounds, 0, 'f', 1)
                        .arg(kWindowLatencyMs));
        const bool complete = run.connected == kWindowRounds && run.attempts == kWindowRounds;
        report.Ratio(QStringLiteral("session without the window vs ideal"),
                     complete ? run.seconds : 1e9, run.linkSeconds, QStringLiteral("s"), 1.05);
    }
    {
        sim::Timing timing = LinkTiming(kWindowLatencyMs);
        timing.scanMs = kScanMs;
        timing.joinMs = kJoinMs;
        const Run run = Provision(1, kSequenceDevices, timing);
        const double floorMs = MinimalSequenceMs(sim::SimulatedBluetooth::VenueMonitor(1), timing);
        report.Note(
            QStringLiteral("one device at a time, %1 devices, %2 round trips each at %3 ms, "
                           "a scan of %4 ms and a join of %5 ms; per device, min / median "
                           "/ max: %6 ms; the least a provisioning takes: %7 ms")
                .arg(kSequenceDevices)
                .arg(double(run.roundTrips) / kSequenceDevices, 0, 'f', 1)
                .arg(kWindowLatencyMs)
                .arg(kScanMs)
                .arg(kJoinMs)
                .arg(bench::Spread(run.deviceMs, 1))
                .arg(floorMs, 0, 'f', 0));
        const bool complete = run.connected == kSequenceDevices && run.attempts == kSequenceDevices;
        report.Ratio(QStringLiteral("per device vs the minimal sequence"),
                     complete ? bench::Median(run.deviceMs) : 1e9, floorMs, QStringLiteral("ms"),
                     1.10);
    }
    for (const int parallel : {1, 3, 6}) {
        const Run run = Provision(parallel, kDevices, LinkTiming(kLatencyMs));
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
