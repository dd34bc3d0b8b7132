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

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>

namespace {

using platform::DeviceInformation;
using platform::DeviceInformationUpdate;
using platform::DeviceWatcher;

constexpr int kVenueSizes[] = {1000, 5000};
constexpr int kUpdatesPerDevicePerSecond = 20;
// Completion comes this long after the last update, so no update is cut off by it.
constexpr int kSettleMarginMs = 300;
constexpr int kGlyphRequests = 20000;
constexpr int kRounds = 3;

QString DeviceId(int i) {
    return QStringLiteral("BluetoothLE#BluetoothLE00:1a:7d:da:71:13-c0:ff:ee:%1:%2")
        .arg((i >> 8) & 0xff, 2, 16, QLatin1Char('0'))
        .arg(i & 0xff, 2, 16, QLatin1Char('0'));
}

// The page and the reference each run their user-interface thread on one core (each core's speed
// drifts on its own here) and the simulator's thread, started elsewhere, on the others.
template <typename Make>
auto WithWorkersElsewhere(const bench::OneCore& cores, Make make) {
    cores.Elsewhere();
    auto made = make();
    cores.Here();
    return made;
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

StormRun BareHandOff(const bench::OneCore& cores, int devices, double seconds) {
    const auto made =
        WithWorkersElsewhere(cores, [&] { return std::make_unique<Venue>(devices, seconds); });
    Venue& venue = *made;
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
    QSize window;
    int visibleRows = 0;  // the rows the list paints
    int paints = 0;       // of the list, during the storm
    qsizetype shown = 0;
    QString status;
    std::int64_t glyphRequests = 0;
    double glyphServiceMicroseconds = 0;
};

// Counts the paints of a widget.
class PaintCounter final : public QObject {
public:
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

// The discovery page under a root page in an 800x600 window, started by its discovery button.
// With `glyphs`, also measures the simulator's glyph service afterwards.
PageRun DiscoveryPage(const bench::OneCore& cores, int devices, double seconds, bool glyphs) {
    auto venue =
        WithWorkersElsewhere(cores, [&] { return std::make_shared<Venue>(devices, seconds); });
    platform::SetBluetoothBackend(venue);
    auto root = pages::Page::Create<pages::MainPage>();
    root->resize(800, 600);
    root->show();
    auto page = std::dynamic_pointer_cast<pages::Discover>(root->PageFrame->Content());
    PageRun run;
    QWidget* list = page->ResultsListView->viewport();
    const PaintCounter painted(list);
    static_cast<StormRun&>(run) = RunStorm(*venue, seconds, [&] {
        page->EnumerateButton->click();
        return page->CurrentWatcher();
    });
    run.paints = painted.paints;
    run.window = root->size();
    const int rowHeight = page->ResultsListView->sizeHintForRow(0);
    run.visibleRows = rowHeight > 0 ? (list->height() + rowHeight - 1) / rowHeight : 0;
    run.shown = page->ShownDevices.Count();
    run.status = root->StatusBlock->text();
    run.glyphRequests = venue->OperationCount(sim::Op::Glyph);
    QList<std::shared_ptr<DeviceInformation>> simulated;
    QList<std::shared_ptr<DeviceInformation>> atHand;
    for (int i = 0; glyphs && i < devices; ++i) {
        if (auto record = page->FindKnownDevices(DeviceId(i))) {
            atHand.append(std::make_shared<RecordWithGlyph>(
                DeviceId(i), QCoro::waitFor(record->GetGlyphThumbnailAsync())));
            simulated.append(std::move(record));
        }
    }
    if (glyphs && !simulated.isEmpty()) {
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
    // A few rounds of each, alternately: on a shared machine the cost of a wake-up drifts from
    // one second to the next, and one run of each would compare two different moments.
    const double seconds = bench::RunSeconds();
    const bench::OneCore cores;
    cores.Here();
    QList<double> pagePerEvent, referencePerEvent, ratios;
    StormRun reference;
    PageRun page;
    for (int round = 0; round < kRounds; ++round) {
        reference = BareHandOff(cores, devices, seconds);
        page = DiscoveryPage(cores, devices, seconds, round == kRounds - 1);
        pagePerEvent << page.load.cpuMicroseconds / double(page.events);
        referencePerEvent << reference.load.cpuMicroseconds / double(reference.events);
        ratios << pagePerEvent.last() / referencePerEvent.last();
    }
    report.Note(QStringLiteral("%1 simulated devices x %2 updates/s for %3 s: %4 watcher events "
                               "(reference %5), %6 listed, status line \"%7\"")
                    .arg(devices)
                    .arg(kUpdatesPerDevicePerSecond)
                    .arg(seconds)
                    .arg(page.events)
                    .arg(reference.events)
                    .arg(page.shown)
                    .arg(page.status));
    const double perEvent = bench::Median(pagePerEvent);
    const double referenceMedian = bench::Median(referencePerEvent);
    report.Note(QStringLiteral("%1 rounds of %2 s each, min / median / max: page %3 us, reference "
                               "%4 us per event, ratio %5")
                    .arg(kRounds)
                    .arg(seconds, 0, 'f', 2)
                    .arg(bench::Spread(pagePerEvent, 3), bench::Spread(referencePerEvent, 3),
                         bench::Spread(ratios, 2)));
    // What the figure depends on besides the code: how many events each wake-up of the
    // user-interface thread finds (more a wake-up, less each costs, on either side), and how much
    // of the list is painted how often.
    report.Note(
        QStringLiteral("depends on: events a wake-up of the user-interface thread, page %1, "
                       "reference %2; window %3x%4, the list painting %5 rows, %6 times "
                       "(every %7 ms); %8; %9")
            .arg(double(page.events) / double(std::max<std::int64_t>(page.load.wakeUps, 1)), 0, 'f',
                 1)
            .arg(double(reference.events) /
                     double(std::max<std::int64_t>(reference.load.wakeUps, 1)),
                 0, 'f', 1)
            .arg(page.window.width())
            .arg(page.window.height())
            .arg(page.visibleRows)
            .arg(page.paints)
            .arg(page.paints > 0 ? seconds * 1000 / page.paints : 0, 0, 'f', 1)
            .arg(bench::LoadAndCores(),
                 cores.Core() < 0
                     ? QStringLiteral("threads where the system puts them")
                     : QStringLiteral("user-interface thread on core %1, the simulator's on the "
                                      "others")
                           .arg(cores.Core())));
    report.Ratio(QStringLiteral("%1 devices: UI-thread cost per watcher event").arg(devices),
                 perEvent, referenceMedian, QStringLiteral("us"), 3.0);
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
            .arg((perEvent - simulatorShare) / referenceMedian, 0, 'f', 2));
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
