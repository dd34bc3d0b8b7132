// A crowded venue: a thousand Bluetooth LE devices, each reporting twenty updates a second while
// the discovery page runs its first enumeration. The watcher is a light synthetic one, so that
// only the page's work (its handlers, lists, entries and the list view) is measured, against the
// bare hand-off of the same events to the user-interface thread.

#include "Bench.h"

#include "pages/Discover.h"
#include "pages/MainPage.h"
#include "platform/Bluetooth.h"
#include "platform/CoreDispatcher.h"

#include <QBuffer>
#include <QEventLoop>
#include <QImage>

#include <atomic>
#include <thread>

namespace {

using platform::DeviceInformation;
using platform::DeviceInformationUpdate;
using platform::DeviceWatcher;

constexpr int kDevices = 1000;
constexpr int kUpdatesPerDevicePerSecond = 20;

QByteArray Glyph() {
    static const QByteArray bytes = [] {
        QImage image(32, 32, QImage::Format_ARGB32);
        image.fill(QColor(0, 90, 200));
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return png;
    }();
    return bytes;
}

class StormRecord final : public DeviceInformation {
public:
    using DeviceInformation::DeviceInformation;
    QCoro::Task<QByteArray> GetGlyphThumbnailAsync() override { co_return Glyph(); }

protected:
    QCoro::Task<platform::DevicePairingResult> PairCoreAsync() override {
        co_return platform::DevicePairingResult{platform::DevicePairingResultStatus::Paired};
    }
};

class StormWatcher final : public DeviceWatcher {
public:
    void Start() override { status_ = platform::DeviceWatcherStatus::Started; }
    void Stop() override { status_ = platform::DeviceWatcherStatus::Stopped; }
    platform::DeviceWatcherStatus Status() const override { return status_; }

private:
    std::atomic<platform::DeviceWatcherStatus> status_{platform::DeviceWatcherStatus::Created};
};

class StormBackend final : public platform::BluetoothBackend {
public:
    std::shared_ptr<DeviceWatcher> CreateWatcher(QString, QStringList,
                                                 platform::DeviceInformationKind) override {
        watcher = std::make_shared<StormWatcher>();
        return watcher;
    }
    QCoro::Task<std::shared_ptr<platform::BluetoothLEDevice>> FromIdAsync(QString) override {
        co_return std::shared_ptr<platform::BluetoothLEDevice>{};
    }
    std::shared_ptr<StormWatcher> watcher;
};

QString DeviceId(int i) {
    return QStringLiteral("BluetoothLE#BluetoothLE00:1a:7d:da:71:13-c0:ff:ee:%1:%2")
        .arg((i >> 8) & 0xff, 2, 16, QLatin1Char('0'))
        .arg(i & 0xff, 2, 16, QLatin1Char('0'));
}

struct StormRun {
    std::int64_t events = 0;
    bench::UiThreadLoad load;
};

// Raises the storm on a thread of its own, paced in one-millisecond ticks, while the
// user-interface thread runs its event loop, and measures that thread until the work items of
// the last event have run.
StormRun RunStorm(const std::shared_ptr<DeviceWatcher>& watcher, double seconds) {
    QEventLoop loop;
    StormRun run;
    bench::UiThreadMonitor::Start();
    std::thread producer([&] {
        for (int i = 0; i < kDevices; ++i) {
            watcher->Added.Raise(watcher,
                                 std::make_shared<StormRecord>(
                                     DeviceId(i), QStringLiteral("QX-%1").arg(1000 + i), false,
                                     QVariantMap{{platform::DeviceProperty::IsConnected, false},
                                                 {platform::DeviceProperty::IsConnectable, true}}));
            ++run.events;
        }
        const int perTick = kDevices * kUpdatesPerDevicePerSecond / 1000;
        const auto ticks = std::int64_t(seconds * 1000);
        auto deadline = std::chrono::steady_clock::now();
        for (std::int64_t tick = 0; tick < ticks; ++tick) {
            for (int k = 0; k < perTick; ++k) {
                const std::int64_t n = tick * perTick + k;
                watcher->Updated.Raise(
                    watcher, std::make_shared<DeviceInformationUpdate>(
                                 DeviceId(int(n % kDevices)),
                                 QVariantMap{{QStringLiteral("System.Devices.Aep.SignalStrength"),
                                              int(-40 - n % 50)},
                                             {platform::DeviceProperty::IsConnected, n % 7 == 0}}));
                ++run.events;
            }
            deadline += std::chrono::milliseconds(1);
            std::this_thread::sleep_until(deadline);
        }
        watcher->EnumerationCompleted.Raise(watcher);
        ++run.events;
        // Posted after the last event's work item, from the same thread, so it runs after it.
        platform::CoreDispatcher::Main()->RunAsync(platform::CoreDispatcherPriority::Normal,
                                                   [&loop] { loop.quit(); });
    });
    loop.exec();
    run.load = bench::UiThreadMonitor::Stop();
    producer.join();
    return run;
}

// The reference: the same events, each handed to the user-interface thread as an empty work
// item, which is all a handler must do on the watcher's thread.
StormRun BareHandOff(double seconds) {
    auto watcher = std::make_shared<StormWatcher>();
    const auto post = [] {
        platform::CoreDispatcher::Main()->RunAsync(platform::CoreDispatcherPriority::Normal, [] {});
    };
    watcher->Added.Add(
        [post](DeviceWatcher::Sender, std::shared_ptr<DeviceInformation>) { post(); });
    watcher->Updated.Add(
        [post](DeviceWatcher::Sender, std::shared_ptr<DeviceInformationUpdate>) { post(); });
    watcher->EnumerationCompleted.Add([post](DeviceWatcher::Sender) { post(); });
    return RunStorm(watcher, seconds);
}

// The discovery page under a root page in an 800x600 window, started by its discovery button.
StormRun DiscoveryPage(double seconds, qsizetype& shown, QString& status) {
    auto backend = std::make_shared<StormBackend>();
    platform::SetBluetoothBackend(backend);
    auto root = pages::Page::Create<pages::MainPage>();
    root->resize(800, 600);
    root->show();
    auto page = std::dynamic_pointer_cast<pages::Discover>(root->PageFrame->Content());
    page->EnumerateButton->click();
    const StormRun run = RunStorm(backend->watcher, seconds);
    shown = page->ShownDevices.Count();
    status = root->StatusBlock->text();
    page.reset();
    root.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    platform::SetBluetoothBackend(nullptr);
    return run;
}

}  // namespace

QXBENCH(discovery_storm) {
    const double seconds = bench::RunSeconds();
    const StormRun reference = BareHandOff(seconds);
    qsizetype shown = 0;
    QString status;
    const StormRun page = DiscoveryPage(seconds, shown, status);
    report.Note(QStringLiteral("%1 devices x %2 updates/s for %3 s: %4 watcher events, %5 listed, "
                               "status line \"%6\"")
                    .arg(kDevices)
                    .arg(kUpdatesPerDevicePerSecond)
                    .arg(seconds)
                    .arg(page.events)
                    .arg(shown)
                    .arg(status));
    report.Ratio(QStringLiteral("UI-thread cost per watcher event"),
                 page.load.cpuMicroseconds / double(page.events),
                 reference.load.cpuMicroseconds / double(reference.events), QStringLiteral("us"),
                 3.0);
    report.Ceiling(QStringLiteral("longest UI-thread block"), page.load.longestBlockMilliseconds,
                   reference.load.longestBlockMilliseconds, QStringLiteral("ms"), 16.0);
}
