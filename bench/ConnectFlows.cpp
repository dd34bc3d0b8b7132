// The configuration page's two waits as the operator sees them, against a launch monitor whose
// every GATT operation takes a fixed 20 ms and which thinks for no time at all: from arriving on
// the page to a filled network list, and from pressing the mode button to "Connected". The
// reference is the time the operations the flow waited for cost on their own (the subscriptions
// run alongside and are not counted), so the ratio shows what the page adds: waits of its own,
// work that holds the user-interface thread between one operation's answer and the next.
// Timed with a sub-millisecond clock, each round on its own.

#include "Bench.h"
#include "OneMonitor.h"

#include "pages/Configure.h"
#include "pages/Discover.h"
#include "pages/Frame.h"
#include "pages/MainPage.h"
#include "platform/Bluetooth.h"
#include "platform/simulated/SimulatedBluetooth.h"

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

// The operations a flow waits for: every GATT operation but the descriptor writes of the
// subscriptions, which nothing waits for.
std::int64_t AwaitedOperations(const sim::SimulatedBluetooth& sim) {
    std::int64_t count = 0;
    for (const sim::Op op :
         {sim::Op::FromId, sim::Op::DeviceRequestAccess, sim::Op::GetServicesForUuid,
          sim::Op::GetServices, sim::Op::ServiceRequestAccess, sim::Op::GetCharacteristicsForUuid,
          sim::Op::Read, sim::Op::Write}) {
        count += sim.OperationCount(op);
    }
    return count;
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

// One flow over every round: its time, the operations it waited for, and the user-interface
// thread's busy time, each round on its own.
struct Flow {
    QList<double> ms;
    QList<double> ratios;
    QList<double> busyMs;
    std::int64_t awaited = 0;
    std::int64_t subscriptions = 0;
    bool ok = true;

    void Add(double measuredMs, std::int64_t awaitedOps, std::int64_t cccdWrites, double busy) {
        ms.append(measuredMs);
        ratios.append(measuredMs / double(awaitedOps * kLatencyMs));
        busyMs.append(busy);
        awaited += awaitedOps;
        subscriptions += cccdWrites;
    }
};

}  // namespace

QXBENCH(ConnectFlows) {
    sim::Timing timing = sim::Timing::Instant();
    timing.gattReplyMs = kLatencyMs;
    auto sim = bench::UseOneMonitor(timing, kId);

    auto frame = bench::ShowWithMonitorChosen(kId);
    pages::MainPage* root = pages::MainPage::Current;

    const int listed = 7;  // the demo networks, the repeated name listed once
    Flow arrival;
    Flow join;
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
        arrival.Add(filledMs, AwaitedOperations(*sim), sim->OperationCount(sim::Op::WriteCccd),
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
        join.Add(hidden.elapsedMs, AwaitedOperations(*sim), sim->OperationCount(sim::Op::WriteCccd),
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
        const double awaited = double(totals.awaited) / kRounds;
        report.Note(QStringLiteral("%1: %2 awaited GATT operations per round of %3 ms each (%4 "
                                   "subscriptions alongside, not counted); per round, min / "
                                   "median / max: %5 ms, %6x the awaited operations, user-"
                                   "interface thread busy %7 ms%8")
                        .arg(flow)
                        .arg(awaited, 0, 'f', 1)
                        .arg(kLatencyMs)
                        .arg(double(totals.subscriptions) / kRounds, 0, 'f', 1)
                        .arg(bench::Spread(totals.ms, 2), bench::Spread(totals.ratios, 3),
                             bench::Spread(totals.busyMs, 2))
                        .arg(totals.ok ? QString() : QStringLiteral(" -- FLOW DID NOT COMPLETE")));
        // A flow that never completed misses its goal whatever it measured.
        report.Ratio(flow + QStringLiteral(" vs awaited operations"),
                     totals.ok ? bench::Median(totals.ms) : 1e9, awaited * kLatencyMs,
                     QStringLiteral("ms"), 1.03);
    };
    summarise(QStringLiteral("arrival to list"), arrival);
    summarise(QStringLiteral("mode button to Connected"), join);

    frame.reset();
    platform::SetBluetoothBackend(nullptr);
}
