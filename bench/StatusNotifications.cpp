// 10,000 connection-status notifications back to back, raised by the simulator's thread, into
// the configuration page (its session decodes each and the page shows it), against a bare
// handler on the same characteristic that hands each value to the user-interface thread and
// records it there. Every value is distinct (a sequence number in the bits the status code
// leaves free) and the codes follow a pseudo-random sequence, so a value lost, merged or
// reordered shows in the codes the session announces. The headline is the queued figure: every
// value raised before the user-interface thread runs, so the figure is the work per value
// alone; the paced figure (values as a device sends them, a millisecond apart) is dominated by
// the wake-ups both sides pay alike, and is shown beside it.

#include "Bench.h"
#include "OneMonitor.h"

#include "pages/Configure.h"
#include "pages/Frame.h"
#include "pages/MainPage.h"
#include "platform/Bluetooth.h"
#include "platform/CoreDispatcher.h"
#include "platform/simulated/SimulatedBluetooth.h"
#include "protocol/GattProfile.h"
#include "provisioning/Session.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace {

constexpr int kNotifications = 10000;
constexpr int kRuns = 5;
constexpr int kBurst = 10;
const QString kId = QStringLiteral("bench-qx-1047");

// Value i: its status code in the low four bits, the sequence number in the other twenty.
QList<QByteArray> Values(QList<int>& codes) {
    QList<QByteArray> values;
    quint32 state = 12345;
    for (int i = 0; i < kNotifications; ++i) {
        state = state * 1103515245u + 12345u;
        const int code = int((state >> 16) % 6);  // the six texts, in no short cycle
        codes.append(code);
        const quint32 word = (quint32(i) << 4) | quint32(code);
        QByteArray value(3, '\0');
        value[0] = char(word & 0xFF);
        value[1] = char((word >> 8) & 0xFF);
        value[2] = char((word >> 16) & 0xFF);
        values.append(value);
    }
    return values;
}

// Runs the event loop until `done`, at most `timeoutMs`.
bool RunUntil(const std::function<bool()>& done, int timeoutMs = 20000) {
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done()) {
            loop.quit();
        }
    });
    check.start(1);
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    if (!done()) {
        loop.exec();
    }
    return done();
}

// Raises every value and measures the user-interface thread until `delivered` reaches them all.
// Paced: a thread of the benchmark's own hands the simulator kBurst values each millisecond, as a
// device that notifies as fast as its link allows, so the thread wakes for them as it would.
// Queued: all are raised first (`raised` counts them, in a handler after the one measured), so
// the user-interface thread meets one full queue and the figure is its work per value alone.
double Storm(sim::SimulatedBluetooth& sim, const QList<QByteArray>& values,
             const std::atomic<int>& raised, const int& delivered, bool paced) {
    const int raisedBefore = raised.load();
    const int before = delivered;
    std::thread feeder;
    if (paced) {
        bench::UiThreadMonitor::Start();
        feeder = std::thread([&] {
            auto next = std::chrono::steady_clock::now();
            for (qsizetype i = 0; i < values.size(); ++i) {
                if (i % kBurst == 0) {
                    std::this_thread::sleep_until(next);
                    next += std::chrono::milliseconds(1);
                }
                sim.Notify(kId, protocol::profile::WifiStatusCharacteristic, values.at(i));
            }
        });
    } else {
        for (const QByteArray& value : values) {
            sim.Notify(kId, protocol::profile::WifiStatusCharacteristic, value);
        }
        for (int waited = 0; raised.load() - raisedBefore < values.size() && waited < 20000;
             ++waited) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        bench::UiThreadMonitor::Start();
    }
    RunUntil([&] { return delivered - before >= values.size(); });
    const double perValue = bench::UiThreadMonitor::Stop().cpuMicroseconds / double(values.size());
    if (feeder.joinable()) {
        feeder.join();
    }
    return perValue;
}

// Counts the values raised on `characteristic`, after every handler attached so far.
platform::EventToken CountRaised(platform::GattCharacteristic& characteristic,
                                 std::atomic<int>& raised) {
    return characteristic.ValueChanged.Add(
        [&raised](const auto&, const platform::GattValueChangedEventArgs&) { ++raised; });
}

}  // namespace

QXBENCH(status_notifications) {
    auto sim = bench::UseOneMonitor(sim::Timing::Instant(), kId);
    QList<int> codes;
    const QList<QByteArray> values = Values(codes);

    // The bare handler: its own object for the characteristic.
    QList<double> bare;
    QList<double> bareQueued;
    bool ordered = true;
    {
        QList<QByteArray> received;
        int delivered = 0;
        std::shared_ptr<platform::BluetoothLEDevice> device;
        std::shared_ptr<platform::GattCharacteristic> status;
        QCoro::waitFor([&]() -> QCoro::Task<> {
            device = co_await sim->FromIdAsync(kId);
            const auto services = co_await device->GetGattServicesForUuidAsync(
                protocol::profile::LaunchMonitorService, platform::BluetoothCacheMode::Uncached);
            const auto found = co_await services.Services.value(0)->GetCharacteristicsForUuidAsync(
                protocol::profile::WifiStatusCharacteristic,
                platform::BluetoothCacheMode::Uncached);
            status = found.Characteristics.value(0);
        }());
        status->ValueChanged.Add([&](const auto&, platform::GattValueChangedEventArgs args) {
            platform::CoreDispatcher::Main()->RunAsync(
                platform::CoreDispatcherPriority::Normal,
                [&, value = std::move(args.CharacteristicValue)] {
                    received.append(value);
                    ++delivered;
                });
        });
        std::atomic<int> raised{0};
        CountRaised(*status, raised);
        for (int run = 0; run < 2 * kRuns; ++run) {
            received.clear();
            (run % 2 ? bareQueued : bare)
                .append(Storm(*sim, values, raised, delivered, run % 2 == 0));
            ordered = ordered && received == values;
        }
        report.Note(QStringLiteral("bare handler: every value received, in order: %1")
                        .arg(ordered ? QStringLiteral("yes") : QStringLiteral("NO")));
        device->Close();
        status.reset();
        device.reset();
    }

    // The configuration page, once it has connected and listed the networks.
    auto frame = bench::ShowWithMonitorChosen(kId);
    pages::MainPage* root = pages::MainPage::Current;
    root->Navigate(&pages::Configure::staticMetaObject);
    auto page = std::dynamic_pointer_cast<pages::Configure>(root->PageFrame->Content());
    const bool ready = RunUntil([&] { return page->ResultCollection->Count() > 0; });
    QList<int> announced;
    int delivered = 0;
    QObject::connect(page->session.get(), &provisioning::Session::WifiStatusChanged, page.get(),
                     [&](const protocol::ConnectionStatus& status) {
                         announced.append(status.code);
                         ++delivered;
                     });
    std::atomic<int> raised{0};
    std::shared_ptr<platform::GattCharacteristic> followed;
    platform::EventToken counting = 0;
    for (const auto& registration : page->session->registeredCharacteristics) {
        if (registration.characteristic->Uuid() == protocol::profile::WifiStatusCharacteristic) {
            followed = registration.characteristic;
            counting = CountRaised(*followed, raised);
        }
    }
    QList<double> shown;
    QList<double> shownQueued;
    bool inOrder = ready && followed;
    for (int run = 0; run < 2 * kRuns && followed; ++run) {
        announced.clear();
        (run % 2 ? shownQueued : shown)
            .append(Storm(*sim, values, raised, delivered, run % 2 == 0));
        inOrder = inOrder && announced == codes &&
                  page->StatusRun->text() ==
                      protocol::ConnectionStateText(protocol::ConnectionStateFor(codes.last()));
    }
    if (followed) {
        followed->ValueChanged.Remove(counting);
    }
    if (shown.isEmpty()) {
        shown.append(0);
        shownQueued.append(0);
    }
    report.Note(QStringLiteral("%1 notifications, paced %2 a millisecond, us each, min / median / "
                               "max of %3 runs: page %4, bare handler %5; the page showed every "
                               "value in order: %6")
                    .arg(kNotifications)
                    .arg(kBurst)
                    .arg(kRuns)
                    .arg(bench::Spread(shown, 3), bench::Spread(bare, 3))
                    .arg(inOrder ? QStringLiteral("yes") : QStringLiteral("NO")));
    report.Note(QStringLiteral("queued, raised before the user-interface thread runs (its work per "
                               "value alone): page %1, bare handler %2")
                    .arg(bench::Spread(shownQueued, 3), bench::Spread(bareQueued, 3)));
    report.Note(QStringLiteral("paced: %1x the bare handler (median)")
                    .arg(bench::Median(shown) / bench::Median(bare), 0, 'f', 2));
    report.Ratio(QStringLiteral("UI-thread cost per status notification, queued"),
                 inOrder ? bench::Median(shownQueued) : 1e9, bench::Median(bareQueued),
                 QStringLiteral("us"), 2.0);

    page.reset();
    frame.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    platform::SetBluetoothBackend(nullptr);
}
