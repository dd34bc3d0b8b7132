// Device enumeration: the watcher and the records it reports.
#include "platform/simulated/State.h"

#include "platform/PlatformException.h"

#include <QCryptographicHash>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace sim::detail {
namespace {

using platform::DeviceProperty::IsPaired;
using platform::DeviceProperty::ItemNameDisplay;
using WatchStatus = platform::DeviceWatcherStatus;

QString AddressOf(const DeviceSpec& spec) {
    if (!spec.address.isEmpty()) {
        return spec.address;
    }
    return QString::fromLatin1(
        QCryptographicHash::hash(spec.id.toUtf8(), QCryptographicHash::Md5).left(6).toHex(':'));
}

// The three ways a glyph request of a record is served (SimRecord::GetGlyphThumbnailAsync).
// The common one waits parked, holding nothing, for its caller to queue it with its backend: a
// busy discovery has hundreds in flight, and a frame without parameters or a wait's state is
// small enough for the allocator to keep freed ones at hand, where larger ones piled up in its
// unsorted list for every other allocation to sort through.
thread_local std::coroutine_handle<> parked;
struct Parked {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const noexcept { parked = handle; }
    void await_resume() const noexcept {}
};
QCoro::Task<QByteArray> Glyph() {
    co_await Parked{};  // empty, so a temporary is safe here
    co_return GlyphPng();
}

// Named awaiters below, not braced temporaries: GCC 12 destroys those twice in a co_await.

QCoro::Task<QByteArray> GlyphAsBegun(std::shared_ptr<State> state, Begun begun) {
    const auto due = begun.delayMs > 0
                         ? Worker::Clock::now() + std::chrono::milliseconds(begun.delayMs)
                         : Worker::Clock::time_point{};
    const Delay delay{state->timers.get(), due, state->timers.get(), nullptr};
    co_await delay;
    if (begun.fault && begun.fault->raise) {
        throw platform::PlatformException(*begun.fault->raise, begun.fault->message);
    }
    if (begun.fault && begun.fault->returnNothing) {
        co_return QByteArray();
    }
    co_return GlyphPng();
}

// Later all the same, never inside the call.
QCoro::Task<QByteArray> GlyphWithoutBackend(std::weak_ptr<State> state, QString id) {
    const QUuid none;
    Serving serving(std::move(state), Call(Op::Glyph, std::move(id)), none, nullptr);
    co_await serving;
    co_return GlyphPng();
}

class SimRecord final : public platform::DeviceInformation {
public:
    SimRecord(std::weak_ptr<State> state, const DeviceSpec& spec)
        : DeviceInformation(spec.id, spec.name, spec.paired,
                            {{platform::DeviceProperty::DeviceAddress, AddressOf(spec)},
                             {platform::DeviceProperty::IsConnected, spec.connected},
                             {platform::DeviceProperty::IsConnectable, spec.connectable}}),
          state_(std::move(state)) {}

    // Served as Serving serves an operation, in a lighter wait: a busy discovery asks for a glyph
    // with every update, and has hundreds of requests waiting at once. A glyph needs no radio
    // and no open device, and nothing of the record is used once the wait has begun, so the wait
    // does not hold the record. The request is counted (or logged) at once; the common wait,
    // with no fault and no delay, is a coroutine of its own that holds nothing (see Glyph),
    // where one frame for every case took eleven cache lines a request.
    QCoro::Task<QByteArray> GetGlyphThumbnailAsync() override {
        std::shared_ptr<State> state = state_.lock();
        if (!state) {
            return GlyphWithoutBackend(state_, Id());
        }
        Begun begun = Begin(*state, Op::Glyph, Id());
        if (begun.fault || begun.delayMs > 0) {
            return GlyphAsBegun(std::move(state), std::move(begun));
        }
        QCoro::Task<QByteArray> glyph = Glyph();
        state->timers->Post(std::exchange(parked, {}), state);
        return glyph;
    }

protected:
    QCoro::Task<platform::DevicePairingResult> PairCoreAsync() override {
        using R = platform::DevicePairingResultStatus;
        auto self = shared_from_this();
        Serving serving(state_, Call(Op::Pair, Id(), {}, {}), {}, nullptr);
        const Served served = co_await serving;
        if (served.closed) {
            co_return platform::DevicePairingResult{R::Failed};
        }
        if (served.fault && served.fault->returnNothing) {
            co_return platform::DevicePairingResult{R::Failed};
        }
        if (served.fault && served.fault->pairing) {
            co_return platform::DevicePairingResult{*served.fault->pairing};
        }
        {
            std::lock_guard lock(served.state->fleet->mutex);
            DeviceState* device = served.state->fleet->Find(Id());
            if (!device) {
                co_return platform::DevicePairingResult{R::Failed};
            }
            if (device->spec.paired) {
                co_return platform::DevicePairingResult{R::AlreadyPaired};
            }
            device->spec.paired = true;
        }
        BroadcastUpdate(*served.state, Id(), {{IsPaired, true}});
        co_return platform::DevicePairingResult{R::Paired};
    }

private:
    std::weak_ptr<State> state_;
};

}  // namespace

class SimWatcher final : public platform::DeviceWatcher {
public:
    using Raise = std::function<void(const std::shared_ptr<SimWatcher>&)>;

    explicit SimWatcher(std::weak_ptr<State> state) : state_(std::move(state)) {}

    void Start() override;
    void Stop() override;
    WatchStatus Status() const override { return status_.load(); }
    QString StopReason() const override {
        std::lock_guard lock(mutex_);
        return reason_;
    }

    bool Running() const {
        const auto status = status_.load();
        return status == WatchStatus::Started || status == WatchStatus::EnumerationCompleted;
    }
    // Raises after everything queued so far, and no earlier than `delayMs` from now. An event
    // that does not hold back later ones lets what is queued after it overtake it: the end of
    // the first enumeration must not delay fleet changes made while it is still open.
    void Queue(Worker& worker, int delayMs, Raise raise, bool holdsBackLater = true);
    void Abort(Worker& worker, QString reason);

private:
    // Drops what is queued: events of an earlier run are never raised.
    void NewRun(WatchStatus status) {
        ++generation_;
        status_ = status;
        std::lock_guard lock(mutex_);
        lastDue_ = {};
    }

    std::weak_ptr<State> state_;
    std::atomic<WatchStatus> status_{WatchStatus::Created};
    std::atomic<int> generation_{0};
    mutable std::mutex mutex_;  // guards lastDue_ and reason_
    Worker::Clock::time_point lastDue_{};
    QString reason_;
};

void SimWatcher::Queue(Worker& worker, int delayMs, Raise raise, bool holdsBackLater) {
    Worker::Clock::time_point due;
    {
        std::lock_guard lock(mutex_);
        due = std::max(Worker::Clock::now() + std::chrono::milliseconds(std::max(delayMs, 0)),
                       lastDue_);
        if (holdsBackLater) {
            lastDue_ = due;
        }
    }
    worker.Post(due, [weak = weak_from_this(), run = generation_.load(), raise = std::move(raise)] {
        auto watcher = std::static_pointer_cast<SimWatcher>(weak.lock());
        if (watcher && watcher->generation_.load() == run) {
            raise(watcher);
        }
    });
}

void SimWatcher::Start() {
    auto state = state_.lock();
    if (!state) {
        throw platform::PlatformException(platform::hresult::DeviceNotAvailable, RadioOffMessage);
    }
    ServeNow(*state, Op::WatcherStart, true);
    if (Running() || status_.load() == WatchStatus::Stopping) {
        throw platform::PlatformException(platform::hresult::IllegalStateChange,
                                          QStringLiteral("The watcher has already been started."));
    }
    NewRun(WatchStatus::Started);
    {
        std::lock_guard lock(mutex_);
        reason_.clear();
    }

    QList<DeviceSpec> devices;
    Timing timing;
    {
        std::lock_guard lock(state->fleet->mutex);
        for (const auto& device : state->fleet->devices) {
            devices.append(device.spec);
        }
        timing = state->fleet->timing;
    }
    const int spacing = timing.advertiseMs;
    for (int i = 0; i < devices.size(); ++i) {
        Queue(state->worker, i * spacing, [spec = devices[i], weak = state_](const auto& watcher) {
            watcher->Added.Raise(watcher, MakeRecord(weak, spec));
        });
    }
    // Completion and the specs' later events, played in time order (completion first on a tie);
    // each later event also changes the fleet when it plays.
    const int burstMs = int(devices.size()) * spacing;
    struct Timed {
        int at;
        Raise raise;
        bool holdsBackLater = true;
    };
    std::vector<Timed> events;
    Raise complete = [](const std::shared_ptr<SimWatcher>& watcher) {
        auto started = WatchStatus::Started;
        if (watcher->status_.compare_exchange_strong(started, WatchStatus::EnumerationCompleted)) {
            watcher->EnumerationCompleted.Raise(watcher);
        }
    };
    events.push_back({burstMs + timing.settleMs, std::move(complete), false});
    auto fleet = state->fleet;
    for (const auto& spec : devices) {
        const int at = burstMs + spacing + spec.laterMs;
        if (spec.laterName) {
            Raise rename = [fleet, id = spec.id, name = *spec.laterName](const auto& w) {
                {
                    std::lock_guard lock(fleet->mutex);
                    if (DeviceState* device = fleet->Find(id); device && device->spec.laterName) {
                        device->spec.name = *device->spec.laterName;
                        device->spec.laterName.reset();
                    }
                }
                w->Updated.Raise(w, std::make_shared<platform::DeviceInformationUpdate>(
                                        id, QVariantMap{{ItemNameDisplay, name}}));
            };
            events.push_back({at, std::move(rename)});
        }
        if (spec.disappears) {
            Raise leave = [fleet, id = spec.id](const auto& w) {
                {
                    std::lock_guard lock(fleet->mutex);
                    fleet->Remove(id);
                }
                w->Removed.Raise(
                    w, std::make_shared<platform::DeviceInformationUpdate>(id, QVariantMap{}));
            };
            events.push_back({at, std::move(leave)});
        }
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const auto& a, const auto& b) { return a.at < b.at; });
    for (auto& event : events) {
        Queue(state->worker, event.at, std::move(event.raise), event.holdsBackLater);
    }
}

void SimWatcher::Stop() {
    if (auto state = state_.lock()) {
        ServeNow(*state, Op::WatcherStop, false);
    }
    if (status_.load() == WatchStatus::Aborted) {
        throw platform::PlatformException(platform::hresult::IllegalStateChange,
                                          QStringLiteral("The watcher has been aborted."));
    }
    if (!Running()) {
        return;
    }
    // As on the platform: Stopping at once, Stopped with its event once the radio thread gets
    // to it. Events not yet raised are dropped.
    NewRun(WatchStatus::Stopping);
    auto state = state_.lock();
    if (!state) {
        status_ = WatchStatus::Stopped;
        return;
    }
    Queue(state->worker, 0, [](const std::shared_ptr<SimWatcher>& watcher) {
        auto stopping = WatchStatus::Stopping;
        if (watcher->status_.compare_exchange_strong(stopping, WatchStatus::Stopped)) {
            watcher->Stopped.Raise(watcher);
        }
    });
}

void SimWatcher::Abort(Worker& worker, QString reason) {
    if (!Running()) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        reason_ = std::move(reason);
    }
    NewRun(WatchStatus::Aborted);
    Queue(worker, 0,
          [](const std::shared_ptr<SimWatcher>& watcher) { watcher->Stopped.Raise(watcher); });
}

QList<std::shared_ptr<SimWatcher>> Fleet::RunningWatchers() {
    watchers.removeIf([](const auto& weak) { return weak.expired(); });
    QList<std::shared_ptr<SimWatcher>> running;
    for (const auto& weak : watchers) {
        if (auto watcher = weak.lock(); watcher && watcher->Running()) {
            running.append(std::move(watcher));
        }
    }
    return running;
}

namespace {
QList<std::shared_ptr<SimWatcher>> Running(State& state) {
    std::lock_guard lock(state.fleet->mutex);
    return state.fleet->RunningWatchers();
}
}  // namespace

void BroadcastUpdate(State& state, QString id, QVariantMap properties) {
    for (const auto& watcher : Running(state)) {
        watcher->Queue(state.worker, 0, [id, properties](const std::shared_ptr<SimWatcher>& w) {
            w->Updated.Raise(w,
                             std::make_shared<platform::DeviceInformationUpdate>(id, properties));
        });
    }
}

void BroadcastRemoved(State& state, QString id) {
    for (const auto& watcher : Running(state)) {
        watcher->Queue(state.worker, 0, [id](const std::shared_ptr<SimWatcher>& w) {
            w->Removed.Raise(
                w, std::make_shared<platform::DeviceInformationUpdate>(id, QVariantMap{}));
        });
    }
}

void BroadcastAdded(State& state, const DeviceSpec& spec) {
    for (const auto& watcher : Running(state)) {
        watcher->Queue(state.worker, 0,
                       [spec, weak = state.weak_from_this()](const std::shared_ptr<SimWatcher>& w) {
                           w->Added.Raise(w, MakeRecord(weak, spec));
                       });
    }
}

void AbortRunning(State& state, const QString& reason) {
    for (const auto& watcher : Running(state)) {
        watcher->Abort(state.worker, reason);
    }
}

void StreamUpdates(State& state, int updatesPerSecond, int durationMs) {
    static const QString signalStrength = QStringLiteral("System.Devices.Aep.SignalStrength");
    QStringList ids;
    {
        std::lock_guard lock(state.fleet->mutex);
        for (const auto& device : state.fleet->devices) {
            ids.append(device.spec.id);
        }
    }
    if (ids.isEmpty() || updatesPerSecond <= 0 || durationMs <= 0) {
        return;
    }
    // Posted to the worker directly rather than queued per watcher: a watcher's queue keeps
    // its completion ahead of anything queued after Start, which would hold the whole stream
    // back until the enumeration had ended.
    const std::int64_t perSecond = std::int64_t(ids.size()) * updatesPerSecond;
    const auto start = Worker::Clock::now();
    for (std::int64_t tick = 0; tick < durationMs; ++tick) {
        const std::int64_t first = tick * perSecond / 1000;
        const std::int64_t end = (tick + 1) * perSecond / 1000;
        if (first == end) {
            continue;
        }
        state.worker.Post(
            start + std::chrono::milliseconds(tick + 1), [fleet = state.fleet, ids, first, end] {
                QList<std::shared_ptr<SimWatcher>> watchers;
                {
                    std::lock_guard lock(fleet->mutex);
                    watchers = fleet->RunningWatchers();
                }
                for (std::int64_t n = first; n < end; ++n) {
                    const auto update = std::make_shared<platform::DeviceInformationUpdate>(
                        ids.at(qsizetype(n % ids.size())),
                        QVariantMap{{signalStrength, int(-40 - n % 50)}});
                    for (const auto& watcher : watchers) {
                        watcher->Updated.Raise(watcher, update);
                    }
                }
            });
    }
}

std::shared_ptr<platform::DeviceWatcher> MakeWatcher(std::weak_ptr<State> state) {
    auto locked = state.lock();
    auto watcher = std::make_shared<SimWatcher>(std::move(state));
    if (locked) {
        std::lock_guard lock(locked->fleet->mutex);
        // A weak pointer to a watcher made with make_shared keeps the watcher's memory; a
        // discovery page makes one for every pass.
        locked->fleet->watchers.removeIf([](const auto& weak) { return weak.expired(); });
        locked->fleet->watchers.append(watcher);
    }
    return watcher;
}

std::shared_ptr<platform::DeviceInformation> MakeRecord(std::weak_ptr<State> state,
                                                        const DeviceSpec& spec) {
    return std::make_shared<SimRecord>(std::move(state), spec);
}

namespace {

// One PNG chunk: length, type, data and the CRC-32 of type and data.
void AppendChunk(QByteArray& png, const char* type, const QByteArray& data) {
    static const auto table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k) {
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            }
            t[n] = c;
        }
        return t;
    }();
    const auto big = [&png](quint32 value) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            png.append(char((value >> shift) & 0xFF));
        }
    };
    big(quint32(data.size()));
    const QByteArray body = QByteArray(type, 4) + data;
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : body) {
        crc = table[(crc ^ quint8(byte)) & 0xFF] ^ (crc >> 8);
    }
    png.append(body);
    big(crc ^ 0xFFFFFFFFu);
}

}  // namespace

QByteArray GlyphPng() {
    // A small round badge, written as a PNG by hand: the simulator needs no image library, so
    // the command line on it loads none.
    static const QByteArray png = [] {
        constexpr int size = 32;
        QByteArray pixels;  // each row: filter type 0, then RGBA
        pixels.reserve(size * (1 + 4 * size));
        for (int y = 0; y < size; ++y) {
            pixels.append('\0');
            for (int x = 0; x < size; ++x) {
                const int dx = 2 * x + 1 - size;
                const int dy = 2 * y + 1 - size;
                const int r2 = dx * dx + dy * dy;
                const quint32 argb = r2 > size * size        ? 0
                                     : r2 <= size * size / 9 ? 0xFFFFFFFF
                                                             : 0xFF1E6FD9;
                pixels.append(char((argb >> 16) & 0xFF));
                pixels.append(char((argb >> 8) & 0xFF));
                pixels.append(char(argb & 0xFF));
                pixels.append(char(argb >> 24));
            }
        }
        QByteArray header;
        for (const int side : {size, size}) {
            header.append(QByteArray::fromHex("000000")).append(char(side));
        }
        header.append(QByteArray::fromHex("0806000000"));  // 8 bits, RGBA, no interlace
        QByteArray bytes = QByteArray::fromHex("89504E470D0A1A0A");
        AppendChunk(bytes, "IHDR", header);
        AppendChunk(bytes, "IDAT", qCompress(pixels).mid(4));  // the zlib stream, unprefixed
        AppendChunk(bytes, "IEND", {});
        return bytes;
    }();
    return png;
}

}  // namespace sim::detail
