// A crowded venue: a thousand, then five thousand Bluetooth LE devices in the simulator, each
// reporting twenty updates a second while the discovery page runs its first enumeration, which the
// simulator's settle time keeps open for the whole storm. The reference is the same storm from the
// same simulator, each event handed to the user-interface thread as an empty work item, which is
// all a handler must do on the watcher's thread; the ratio is the page's own work per event.

#include "Bench.h"

#include "pages/Discover.h"
#include "pages/MainPage.h"
#include "platform/Bluetooth.h"
#include "platform/CoreDispatcher.h"
#include "platform/Detached.h"
#include "platform/simulated/SimulatedBluetooth.h"

#include <QEventLoop>

#include <algorithm>
#include <atomic>
#include <limits>

namespace {

using platform::DeviceInformation;
using platform::DeviceInformationUpdate;
using platform::DeviceWatcher;

constexpr int kVenueSizes[] = {1000, 5000};
constexpr int kUpdatesPerDevicePerSecond = 20;
// Completion comes this long after the last update, so no update is cut off by it.
constexpr int kSettleMarginMs = 300;
constexpr int kGlyphRequests = 20000;

QString DeviceId(int i) {
    return QStringLiteral("BluetoothLE#BluetoothLE00:1a:7d:da:71:13-c0:ff:ee:%1:%2")
        .arg((i >> 8) & 0xff, 2, 16, QLatin1Char('0'))
        .arg(i & 0xff, 2, 16, QLatin1Char('0'));
}

// The simulator with the venue's devices, counting every event its watchers raise. The counting
// handlers go on before anyone else's, so they see the whole burst.
class Venue final : public sim::SimulatedBluetooth {
public:
    Venue(int devices, double seconds) : SimulatedBluetooth(TimingFor(seconds)), devices(devices) {
        KeepOperationLog(false);  // as the application runs it
        for (int i = 0; i < devices; ++i) {
            sim::DeviceSpec spec;
            spec.id = DeviceId(i);
            spec.name = QStringLiteral("QX-%1").arg(1000 + i);
            AddDevice(std::move(spec));
        }
    }

    std::shared_ptr<DeviceWatcher> CreateWatcher(QString filter, QStringList properties,
                                                 platform::DeviceInformationKind kind) override {
        auto watcher =
            SimulatedBluetooth::CreateWatcher(std::move(filter), std::move(properties), kind);
        watcher->Added.Add(
            [this](DeviceWatcher::Sender, std::shared_ptr<DeviceInformation>) { ++events; });
        watcher->Updated.Add(
            [this](DeviceWatcher::Sender, std::shared_ptr<DeviceInformationUpdate>) { ++events; });
        watcher->EnumerationCompleted.Add([this](DeviceWatcher::Sender) { ++events; });
        return watcher;
    }

    const int devices;
    std::atomic<std::int64_t> events{0};

private:
    static sim::Timing TimingFor(double seconds) {
        sim::Timing timing = sim::Timing::Instant();
        timing.settleMs = int(seconds * 1000) + kSettleMarginMs;
        return timing;
    }
};

// A record with its glyph at hand, as a platform that keeps the glyph with the record serves it.
class RecordWithGlyph final : public DeviceInformation {
public:
    RecordWithGlyph(QString id, QByteArray glyph)
        : DeviceInformation(std::move(id), QStringLiteral("QX"), false, {}),
          glyph_(std::move(glyph)) {}
    QCoro::Task<QByteArray> GetGlyphThumbnailAsync() override { co_return glyph_; }

protected:
    QCoro::Task<platform::DevicePairingResult> PairCoreAsync() override {
        co_return platform::DevicePairingResult{platform::DevicePairingResultStatus::Failed};
    }

private:
    QByteArray glyph_;
};

// A coroutine function, not a coroutine lambda: its parameters live in its frame.
QCoro::Task<> AwaitGlyph(std::shared_ptr<DeviceInformation> record, int& done, int count,
                         QEventLoop& loop) {
    co_await record->GetGlyphThumbnailAsync();
    if (++done == count) {
        loop.quit();
    }
}

// User-interface thread CPU per glyph request, `count` of them issued at once, across the
// records in turn as a storm issues them, and awaited the way a list entry awaits its glyph.
double GlyphRequestMicroseconds(const QList<std::shared_ptr<DeviceInformation>>& records,
                                int count) {
    QEventLoop loop;
    int done = 0;
    bench::UiThreadMonitor::Start();
    for (int i = 0; i < count; ++i) {
        const auto& record = records.at(i % records.size());
        platform::StartDetached(record,
                                [&, record] { return AwaitGlyph(record, done, count, loop); });
    }
    if (done < count) {
        loop.exec();
    }
    return bench::UiThreadMonitor::Stop().cpuMicroseconds / count;
}

struct StormRun {
    std::int64_t events = 0;
    bench::UiThreadLoad load;
};

// Starts the storm with `start` (which starts the watcher and returns it), streams the updates
// from the simulator's thread while the user-interface thread runs its event loop, and measures
// that thread until the work items of the completion have run.
template <typename Start>
StormRun RunStorm(Venue& venue, double seconds, Start start) {
    QEventLoop loop;
    const std::shared_ptr<DeviceWatcher> watcher = start();
    bench::UiThreadMonitor::Start();
    venue.StreamUpdates(kUpdatesPerDevicePerSecond, int(seconds * 1000));
    // After every other handler's, so the quit is queued behind their work items.
    const auto token = watcher->EnumerationCompleted.Add([&loop](DeviceWatcher::Sender) {
        platform::CoreDispatcher::Main()->RunAsync(platform::CoreDispatcherPriority::Normal,
                                                   [&loop] { loop.quit(); });
    });
    loop.exec();
    StormRun run;
    run.load = bench::UiThreadMonitor::Stop();
    watcher->EnumerationCompleted.Remove(token);
    run.events = venue.events.load();
    return run;
}

StormRun BareHandOff(int devices, double seconds) {
    Venue venue(devices, seconds);
    auto watcher =
        venue.CreateWatcher({}, {}, platform::DeviceInformationKind::AssociationEndpoint);
    const auto post = [] {
        platform::CoreDispatcher::Main()->RunAsync(platform::CoreDispatcherPriority::Normal, [] {});
    };
    watcher->Added.Add(
        [post](DeviceWatcher::Sender, std::shared_ptr<DeviceInformation>) { post(); });
    watcher->Updated.Add(
        [post](DeviceWatcher::Sender, std::shared_ptr<DeviceInformationUpdate>) { post(); });
    watcher->EnumerationCompleted.Add([post](DeviceWatcher::Sender) { post(); });
    const StormRun run = RunStorm(venue, seconds, [&] {
        watcher->Start();
        return watcher;
    });
    watcher->Stop();
    return run;
}

// Besides the figures, what the simulator's glyph service adds per request on the user-interface
// thread (it serves a glyph as it serves a GATT operation: logged, checked for faults, completed
// through the event loop), and how many requests the page made.
struct PageRun : StormRun {
    qsizetype shown = 0;
    QString status;
    std::int64_t glyphRequests = 0;
    double glyphServiceMicroseconds = 0;
};

// The discovery page under a root page in an 800x600 window, started by its discovery button.
PageRun DiscoveryPage(int devices, double seconds) {
    auto venue = std::make_shared<Venue>(devices, seconds);
    platform::SetBluetoothBackend(venue);
    auto root = pages::Page::Create<pages::MainPage>();
    root->resize(800, 600);
    root->show();
    auto page = std::dynamic_pointer_cast<pages::Discover>(root->PageFrame->Content());
    PageRun run;
    static_cast<StormRun&>(run) = RunStorm(*venue, seconds, [&] {
        page->EnumerateButton->click();
        return page->CurrentWatcher();
    });
    run.shown = page->ShownDevices.Count();
    run.status = root->StatusBlock->text();
    run.glyphRequests = venue->OperationCount(sim::Op::Glyph);
    QList<std::shared_ptr<DeviceInformation>> simulated;
    QList<std::shared_ptr<DeviceInformation>> atHand;
    for (int i = 0; i < devices; ++i) {
        if (auto record = page->FindKnownDevices(DeviceId(i))) {
            atHand.append(std::make_shared<RecordWithGlyph>(
                DeviceId(i), QCoro::waitFor(record->GetGlyphThumbnailAsync())));
            simulated.append(std::move(record));
        }
    }
    if (!simulated.isEmpty()) {
        // The least of a few rounds each, as the steadiest reading of a short measurement.
        double served = std::numeric_limits<double>::max();
        double bare = std::numeric_limits<double>::max();
        for (int round = 0; round < 5; ++round) {
            served = std::min(served, GlyphRequestMicroseconds(simulated, kGlyphRequests));
            bare = std::min(bare, GlyphRequestMicroseconds(atHand, kGlyphRequests));
        }
        run.glyphServiceMicroseconds = served - bare;
    }
    page.reset();
    root.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    platform::SetBluetoothBackend(nullptr);
    return run;
}

void Storm(bench::Report& report, int devices) {
    const double seconds = bench::RunSeconds();
    const StormRun reference = BareHandOff(devices, seconds);
    const PageRun page = DiscoveryPage(devices, seconds);
    report.Note(QStringLiteral("%1 simulated devices x %2 updates/s for %3 s: %4 watcher events "
                               "(reference %5), %6 listed, status line \"%7\"")
                    .arg(devices)
                    .arg(kUpdatesPerDevicePerSecond)
                    .arg(seconds)
                    .arg(page.events)
                    .arg(reference.events)
                    .arg(page.shown)
                    .arg(page.status));
    const double perEvent = page.load.cpuMicroseconds / double(page.events);
    const double referencePerEvent = reference.load.cpuMicroseconds / double(reference.events);
    report.Ratio(QStringLiteral("%1 devices: UI-thread cost per watcher event").arg(devices),
                 perEvent, referencePerEvent, QStringLiteral("us"), 3.0);
    // The simulator's share of the page's figure, for reading it against a real platform.
    const double simulatorShare =
        page.glyphServiceMicroseconds * double(page.glyphRequests) / double(page.events);
    report.Note(
        QStringLiteral("of which the simulator's glyph service, measured alone (a lower bound): "
                       "%1 requests x %2 us = %3 us per event; without it at most %4 us = %5x")
            .arg(page.glyphRequests)
            .arg(page.glyphServiceMicroseconds, 0, 'f', 3)
            .arg(simulatorShare, 0, 'f', 3)
            .arg(perEvent - simulatorShare, 0, 'f', 3)
            .arg((perEvent - simulatorShare) / referencePerEvent, 0, 'f', 2));
    report.Ceiling(QStringLiteral("%1 devices: longest UI-thread block").arg(devices),
                   page.load.longestBlockMilliseconds, reference.load.longestBlockMilliseconds,
                   QStringLiteral("ms"), 16.0);
}

}  // namespace

QXBENCH(discovery_storm) {
    for (const int devices : kVenueSizes) {
        Storm(report, devices);
    }
}
