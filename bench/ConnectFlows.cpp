// The configuration page's two waits as the operator sees them, against a launch monitor on a
// link of 20 ms a round trip (and as long to connect) which thinks for no time at all: from
// arriving on the page to a filled network list, and from pressing the mode button to
// "Connected". The reference is the floor of the page's sequence on that link, by the
// simulator's link model: the connection, the discovery, the reads, the three subscriptions and
// the scan request one request at a time, and the long read of the list; the configuration's
// long write. So the ratio shows what the page adds: waits of its own, work that holds the
// user-interface thread while the link stands idle. Timed with a sub-millisecond clock, each
// round on its own.

#include "Bench.h"
#include "OneMonitor.h"

#include "pages/Configure.h"
#include "pages/Discover.h"
#include "pages/Frame.h"
#include "pages/MainPage.h"
#include "platform/Bluetooth.h"
#include "platform/simulated/SimulatedBluetooth.h"
#include "protocol/Codecs.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace {

constexpr int kLatencyMs = 20;
constexpr int kRounds = 10;
const QString kId = QStringLiteral("bench-qx-1047");
const QString kPassword = QStringLiteral("birdie2024");

// The round trips of the page's sequence on arrival, by the link model: opening; the battery
// level, the connection status and the configuration (a value of one, three and three bytes);
// the three subscriptions and the scan request; and the list.
int ArrivalRoundTrips(const sim::DeviceSpec& spec) {
    using sim::Op;
    return sim::DiscoveryRoundTrips(spec) + sim::RoundTrips(Op::Read, 1) +
           2 * sim::RoundTrips(Op::Read, 3) + 3 * sim::RoundTrips(Op::WriteCccd, 2) +
           sim::RoundTrips(Op::Write, 1) +
           sim::RoundTrips(Op::Read,
                           sim::SimulatedBluetooth::AccessPointListValue(spec.accessPoints).size());
}

// Runs the event loop until `loop` is quit by what it waits for; false after `timeoutMs`.
bool Run(QEventLoop& loop, const bool& done, int timeoutMs = 10000) {
    if (!done) {
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done;
}

// Runs the event loop for `ms`.
void Settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Stops a clock the moment a watched widget is hidden: the connection-status handling hides the
// busy display when the device reports its result.
class HideClock final : public QObject {
public:
    HideClock(QWidget* watched, QElapsedTimer& clock, QEventLoop& loop)
        : clock_(clock), loop_(loop) {
        watched->installEventFilter(this);
    }
    double elapsedMs = -1;
    bool done = false;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Hide && !done) {
            elapsedMs = double(clock_.nsecsElapsed()) / 1e6;
            done = true;
            loop_.quit();
        }
        return false;
    }

private:
    QElapsedTimer& clock_;
    QEventLoop& loop_;
};

// One flow over every round: its time against its floor, the round trips the link served, and
// the user-interface thread's busy time, each round on its own.
struct Flow {
    double floorMs = 0;
    int floorRoundTrips = 0;
    QList<double> ms;
    QList<double> ratios;
    QList<double> busyMs;
    std::int64_t served = 0;
    bool ok = true;

    void Add(double measuredMs, std::int64_t roundTrips, double busy) {
        ms.append(measuredMs);
        ratios.append(measuredMs / floorMs);
        busyMs.append(busy);
        served += roundTrips;
    }
};

}  // namespace

QXBENCH(ConnectFlows) {
    sim::Timing timing = sim::Timing::Instant();
    timing.gattReplyMs = kLatencyMs;
    timing.connectMs = kLatencyMs;
    auto sim = bench::UseOneMonitor(timing, kId);
    sim::DeviceSpec spec;  // as UseOneMonitor's, for the floors
    spec.accessPoints = sim::SimulatedBluetooth::DemoAccessPoints();

    auto frame = bench::ShowWithMonitorChosen(kId);
    pages::MainPage* root = pages::MainPage::Current;

    const int listed = 7;  // the demo networks, the repeated name listed once
    Flow arrival;
    arrival.floorRoundTrips = ArrivalRoundTrips(spec);
    arrival.floorMs = timing.connectMs + arrival.floorRoundTrips * kLatencyMs;
    Flow join;
    // The first row is the strongest network, RangeNet.
    join.floorRoundTrips = sim::RoundTrips(
        sim::Op::Write,
        protocol::EncodeClientConfiguration(QStringLiteral("RangeNet"), kPassword).size());
    join.floorMs = join.floorRoundTrips * kLatencyMs;
    for (int round = 0; round < kRounds; ++round) {
        // Arrival to a filled list.
        sim->ClearOperations();
        QElapsedTimer clock;
        QEventLoop filling;
        bool filled = false;
        double filledMs = 0;
        bench::UiThreadMonitor::Start();
        clock.start();
        root->Navigate(&pages::Configure::staticMetaObject);
        auto page = std::dynamic_pointer_cast<pages::Configure>(root->PageFrame->Content());
        QObject::connect(page->ResultCollection, &QAbstractItemModel::rowsInserted, page.get(),
                         [&] {
                             if (!filled && page->ResultCollection->Count() == listed) {
                                 filledMs = double(clock.nsecsElapsed()) / 1e6;
                                 filled = true;
                                 filling.quit();
                             }
                         });
        arrival.ok = Run(filling, filled) && arrival.ok;
        arrival.Add(filledMs, sim->RoundTripCount(),
                    bench::UiThreadMonitor::Stop().cpuMicroseconds / 1000.0);

        // Let the scan's last reports settle, then the mode button to "Connected".
        Settle(5 * kLatencyMs);
        page->ResultsListView->setCurrentIndex(page->ResultCollection->index(0));
        page->PasswordTextBox->setText(kPassword);
        sim->ClearOperations();
        QEventLoop joining;
        HideClock hidden(page->Progress, clock, joining);
        bench::UiThreadMonitor::Start();
        clock.restart();
        page->SetModeButton->click();
        join.ok = Run(joining, hidden.done) && join.ok;
        join.ok = join.ok && page->StatusRun->text() == QStringLiteral("Connected");
        join.Add(hidden.elapsedMs, sim->RoundTripCount(),
                 bench::UiThreadMonitor::Stop().cpuMicroseconds / 1000.0);

        // Leave, and wait until the device has been closed before the next round.
        std::weak_ptr<pages::Configure> gone = page;
        page.reset();
        root->Navigate(&pages::Discover::staticMetaObject);
        for (int waited = 0; waited < 1000 && (sim->OpenDevices() > 0 || !gone.expired());
             ++waited) {
            Settle(5);
        }
    }

    const auto summarise = [&report](const QString& flow, const Flow& totals) {
        report.Note(QStringLiteral("%1: floor %2 ms (%3 round trips of %4 ms, one at a time); the "
                                   "link served %5 round trips per round; per round, min / median "
                                   "/ max: %6 ms, %7x the floor, user-interface thread busy %8 "
                                   "ms%9")
                        .arg(flow)
                        .arg(totals.floorMs, 0, 'f', 0)
                        .arg(totals.floorRoundTrips)
                        .arg(kLatencyMs)
                        .arg(double(totals.served) / kRounds, 0, 'f', 1)
                        .arg(bench::Spread(totals.ms, 2), bench::Spread(totals.ratios, 3),
                             bench::Spread(totals.busyMs, 2))
                        .arg(totals.ok ? QString() : QStringLiteral(" -- FLOW DID NOT COMPLETE")));
        // A flow that never completed misses its goal whatever it measured.
        report.Ratio(flow + QStringLiteral(" vs the link's floor"),
                     totals.ok ? bench::Median(totals.ms) : 1e9, totals.floorMs,
                     QStringLiteral("ms"), 1.03);
    };
    summarise(QStringLiteral("arrival to list"), arrival);
    summarise(QStringLiteral("mode button to Connected"), join);

    frame.reset();
    platform::SetBluetoothBackend(nullptr);
}
