// The configuration page's two waits as the operator sees them, against a launch monitor whose
// every GATT operation takes a fixed 20 ms and which thinks for no time at all: from arriving on
// the page to a filled network list, and from pressing the mode button to "Connected". The
// reference is the time the GATT operations the flow issued cost on their own, so the ratio
// shows what the page adds: waits of its own, operations issued one after another that could
// overlap, work that holds the user-interface thread.

#include "Bench.h"

#include "pages/Configure.h"
#include "pages/Discover.h"
#include "pages/Frame.h"
#include "pages/MainPage.h"
#include "platform/Bluetooth.h"
#include "platform/simulated/SimulatedBluetooth.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

constexpr int kLatencyMs = 20;
constexpr int kRounds = 10;
const QString kId = QStringLiteral("bench-qx-1047");
const QString kPassword = QStringLiteral("birdie2024");

bool IsGattOperation(sim::Op op) {
    switch (op) {
        case sim::Op::FromId:
        case sim::Op::DeviceRequestAccess:
        case sim::Op::GetServicesForUuid:
        case sim::Op::GetServices:
        case sim::Op::ServiceRequestAccess:
        case sim::Op::GetCharacteristicsForUuid:
        case sim::Op::Read:
        case sim::Op::Write:
        case sim::Op::WriteCccd:
            return true;
        default:
            return false;
    }
}

struct OpCount {
    int all = 0;
    int subscriptions = 0;  // descriptor writes, which nothing waits for
};

OpCount CountOperations(const sim::SimulatedBluetooth& sim) {
    OpCount count;
    for (const sim::OpRecord& record : sim.Operations()) {
        if (IsGattOperation(record.op)) {
            ++count.all;
            count.subscriptions += record.op == sim::Op::WriteCccd ? 1 : 0;
        }
    }
    return count;
}

// Runs the event loop until `done` holds, checking each time `changed` fires; false after
// `timeoutMs`.
bool RunUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
    if (done()) {
        return true;
    }
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done()) {
            loop.quit();
        }
    });
    check.start(1);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

// Stops a clock the moment a watched widget is hidden: the connection-status handling hides the
// busy display when the device reports its result.
class HideClock final : public QObject {
public:
    HideClock(QWidget* watched, QElapsedTimer& clock) : clock_(clock) {
        watched->installEventFilter(this);
    }
    qint64 elapsedMs = -1;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Hide && elapsedMs < 0) {
            elapsedMs = clock_.nsecsElapsed() / 1000000;
        }
        return false;
    }

private:
    QElapsedTimer& clock_;
};

struct Totals {
    double measuredMs = 0;
    OpCount ops;
    int rounds = 0;
    bool ok = true;
};

}  // namespace

QXBENCH(ConnectFlows) {
    sim::Timing timing = sim::Timing::Instant();
    timing.gattReplyMs = kLatencyMs;
    auto sim = std::make_shared<sim::SimulatedBluetooth>(timing);
    sim::DeviceSpec spec;
    spec.id = kId;
    spec.name = QStringLiteral("QX-1047");
    spec.paired = true;
    spec.accessPoints = sim::SimulatedBluetooth::DemoAccessPoints();
    sim->AddDevice(spec);
    platform::SetBluetoothBackend(sim);

    auto frame = std::make_unique<pages::Frame>();
    frame->resize(800, 600);
    frame->Navigate<pages::MainPage>();
    pages::MainPage* root = pages::MainPage::Current;
    root->SelectedBleDeviceId = kId;
    root->SelectedBleDeviceName = spec.name;
    frame->show();

    const int listed = 7;  // the demo networks, the repeated name listed once
    Totals arrival;
    Totals join;
    for (int round = 0; round < kRounds; ++round) {
        // Arrival to a filled list.
        sim->ClearOperations();
        QElapsedTimer clock;
        clock.start();
        root->Navigate(&pages::Configure::staticMetaObject);
        auto page = std::dynamic_pointer_cast<pages::Configure>(root->PageFrame->Content());
        qint64 filledMs = -1;
        QObject::connect(page->ResultCollection, &QAbstractItemModel::rowsInserted, page.get(),
                         [&] {
                             if (filledMs < 0 && page->ResultCollection->Count() == listed) {
                                 filledMs = clock.nsecsElapsed() / 1000000;
                             }
                         });
        arrival.ok = RunUntil([&] { return filledMs >= 0; }) && arrival.ok;
        arrival.measuredMs += double(filledMs);
        const OpCount arrivalOps = CountOperations(*sim);
        arrival.ops.all += arrivalOps.all;
        arrival.ops.subscriptions += arrivalOps.subscriptions;
        ++arrival.rounds;

        // Let the scan's last reports settle, then the mode button to "Connected".
        RunUntil([] { return false; }, 5 * kLatencyMs);
        page->ResultsListView->setCurrentIndex(page->ResultCollection->index(0));
        page->PasswordTextBox->setText(kPassword);
        sim->ClearOperations();
        HideClock hidden(page->Progress, clock);
        clock.restart();
        page->SetModeButton->click();
        join.ok = RunUntil([&] { return hidden.elapsedMs >= 0; }) && join.ok;
        join.ok = join.ok && page->StatusRun->text() == QStringLiteral("Connected");
        join.measuredMs += double(hidden.elapsedMs);
        const OpCount joinOps = CountOperations(*sim);
        join.ops.all += joinOps.all;
        join.ops.subscriptions += joinOps.subscriptions;
        ++join.rounds;

        // Leave, and wait until the device has been closed before the next round.
        std::weak_ptr<pages::Configure> gone = page;
        page.reset();
        root->Navigate(&pages::Discover::staticMetaObject);
        RunUntil([&] { return sim->OpenDevices() == 0 && gone.expired(); });
    }

    const auto summarise = [&report](const QString& flow, const Totals& totals) {
        // A flow that never completed misses its goal whatever it measured.
        const double perRoundMs = totals.ok ? totals.measuredMs / totals.rounds : 1e9;
        const double ops = double(totals.ops.all) / totals.rounds;
        const double awaited = double(totals.ops.all - totals.ops.subscriptions) / totals.rounds;
        report.Note(QStringLiteral("%1: %2 GATT operations per round (%3 of them subscriptions, "
                                   "which run alongside the sequence), %4 ms each, %5 rounds%6")
                        .arg(flow)
                        .arg(ops, 0, 'f', 1)
                        .arg(double(totals.ops.subscriptions) / totals.rounds, 0, 'f', 1)
                        .arg(kLatencyMs)
                        .arg(totals.rounds)
                        .arg(totals.ok ? QString() : QStringLiteral(" -- FLOW DID NOT COMPLETE")));
        report.Ratio(flow + QStringLiteral(" vs all operations"), perRoundMs, ops * kLatencyMs,
                     QStringLiteral("ms"), 1.05);
        if (totals.ops.subscriptions > 0) {
            report.Ratio(flow + QStringLiteral(" vs awaited operations"), perRoundMs,
                         awaited * kLatencyMs, QStringLiteral("ms"), 1.05);
        }
    };
    summarise(QStringLiteral("arrival to list"), arrival);
    summarise(QStringLiteral("mode button to Connected"), join);

    frame.reset();
    platform::SetBluetoothBackend(nullptr);
}
