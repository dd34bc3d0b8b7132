#pragma once

// Internals shared by the simulator's source files.

#include "platform/simulated/SimulatedBluetooth.h"
#include "platform/simulated/Worker.h"

#include <QBasicTimer>
#include <QHash>
#include <QObject>
#include <QSet>

#include <array>
#include <atomic>
#include <coroutine>
#include <deque>
#include <mutex>
#include <vector>

namespace sim::detail {

class SimCharacteristic;
class SimWatcher;
struct State;

// Whether an object has been closed; a characteristic counts as closed once its service or its
// device is.
class Lifetime {
public:
    explicit Lifetime(std::shared_ptr<const Lifetime> parent = {}) : parent_(std::move(parent)) {}
    // True for the call that actually closed it.
    bool Close() { return !closed_.exchange(true); }
    bool Closed() const { return closed_ || (parent_ && parent_->Closed()); }

private:
    std::atomic<bool> closed_{false};
    std::shared_ptr<const Lifetime> parent_;
};

struct CharacteristicDef {
    QUuid uuid;
    platform::GattCharacteristicProperties properties;
};

struct ServiceDef {
    QUuid uuid;
    QList<CharacteristicDef> characteristics;
};

// One device in range with its GATT server.
struct DeviceState {
    DeviceSpec spec;
    QList<ServiceDef> services;
    QSet<QUuid> duplicateServices;
    QSet<QUuid> duplicateCharacteristics;
    QHash<QUuid, QByteArray> values;  // what reads return instead of the device's own value
    QByteArray configuration = QByteArray(3, '\0');  // last configuration, password left out
    QList<std::weak_ptr<SimCharacteristic>> handedOut;
};

struct Fleet;

// The device end of a link the adapter holds.
class LinkEnd {
public:
    virtual ~LinkEnd() = default;
    // The device left range: the link is gone for good. Called without the fleet's mutex, on
    // any thread.
    virtual void Lose(Fleet& fleet) = 0;
};

// Everything the user-interface thread and the simulator's thread share, behind one mutex.
// It owns no thread and no QObject, so it may be released on either thread.
struct Fleet {
    struct Injected {
        Op op;
        Fault fault;
        QString target;
        QUuid targetUuid;  // the target read as a UUID once, null when it names a device
    };

    mutable std::mutex mutex;
    Timing timing;
    bool radioOn = true;
    // In the order they came into range; changed only through Add and Remove, which keep the
    // index by id that every operation finds its device through.
    QList<DeviceState> devices;
    QList<Injected> faults;
    bool keepLog = true;
    // No fault injected and no log kept: a call then only counts, without the lock. Kept up to
    // date under `mutex`; a busy discovery asks for a glyph with every update.
    std::atomic<bool> countOnly{false};
    std::deque<OpRecord> operations;  // the most recent OperationLogLimit
    std::array<std::atomic<std::int64_t>, std::size_t(Op::Glyph) + 1> operationCounts{};
    std::atomic<std::int64_t> roundTrips{0};  // served by every link, since ClearOperations
    std::atomic<int> mtu{DefaultMtu};         // of links opened from now on
    int openDevices = 0;
    int linkCap = 5;
    QList<std::pair<QString, std::weak_ptr<LinkEnd>>> links;  // device id, its open link
    QList<std::weak_ptr<SimWatcher>> watchers;

private:
    QHash<QString, qsizetype> index_;  // position in `devices`

public:
    // The callers hold `mutex`.
    void Record(OpRecord record);
    void UpdateCountOnly() { countOnly = faults.isEmpty() && !keepLog; }
    DeviceState* Find(const QString& id);
    // Adds a device, in place of one with the same id, which goes.
    void Add(DeviceState device);
    void Remove(const QString& id);
    // The fault for a call on `deviceId` about `uuid` (within `scope`), either may be null.
    std::optional<Fault> TakeFault(Op op, const QString& deviceId, QUuid uuid, QUuid scope);
    QList<std::shared_ptr<SimWatcher>> RunningWatchers();
};

// One open device's radio link: one request at a time, in the order they were made. Touched on
// the user-interface thread only, where every operation starts.
struct Link {
    Worker::Clock::time_point freeAt{};  // when the last request queued on it is answered
    int mtu = DefaultMtu;
};

// What an operation costs on the radio: round trips on its device's link (none when answered
// locally), after `setUpMs` of connecting.
struct Cost {
    std::shared_ptr<Link> link;
    int roundTrips = 0;
    int setUpMs = 0;
};

// Resumes coroutines from the event loop. Completions queued one after another share one zero
// timer, so a storm of zero-delay completions costs one delivery per batch, not per completion;
// they run in the order they were queued, and one queued while a batch runs waits for the next
// batch, so no chain of operations completes inside a single delivery. A batch runs at the
// latest when the loop is about to wait, so the batch a pass of the loop queued completes in that
// pass, not in one of its own. Pending resumptions are dropped with it.
class Completions final : public QObject {
public:
    void Post(std::coroutine_handle<> handle);
    // The same for a wait that holds nothing of its own: `keep` (its backend) stays alive until
    // the batch that resumes it has run.
    void Post(std::coroutine_handle<> handle, const std::shared_ptr<State>& keep);
    // Resumes `handle` at `due`, or earlier from EndWaits() or, once `lifetime` is closed, from
    // EndClosedWaits(). The delay is timed on the simulator's thread (the clock), which waits to
    // the microsecond where the event loop's timers wake up to a millisecond late; the
    // resumption still comes through the event loop. The clock must stop before this object
    // goes (State's order sees to that).
    void At(Worker::Clock::time_point due, std::coroutine_handle<> handle,
            std::shared_ptr<const Lifetime> lifetime = nullptr);
    void SetClock(Worker* clock) { clock_ = clock; }
    // Posts the resumption of every wait After() holds, at once: an operation still waiting
    // when the backend goes must end rather than hold its caller (a page, say) for good.
    void EndWaits();
    // The same for the waits of objects that have been closed, as a real stack drops the
    // requests of a connection it closes.
    void EndClosedWaits();
    bool Idle() const { return pending_.empty() && waiting_.isEmpty(); }

protected:
    bool event(QEvent* event) override;

private:
    void RunBatch();
    // Runs the pending batch as the thread's event loop is about to wait.
    void BeforeSleep();

    QBasicTimer batch_;
    bool sleepWatched_ = false;  // BeforeSleep is connected to the loop's aboutToBlock
    std::vector<std::coroutine_handle<>> pending_;
    std::vector<std::coroutine_handle<>> running_;  // kept for its capacity between batches
    std::shared_ptr<State> keep_;                   // for the pending batch
    struct Waiting {
        std::coroutine_handle<> handle;
        std::shared_ptr<const Lifetime> lifetime;
    };
    QHash<quint64, Waiting> waiting_;  // by ticket, user-interface thread only
    quint64 nextTicket_ = 0;
    Worker* clock_ = nullptr;
};

// Held strongly only by the backend object and by operations in progress on the user-interface
// thread, so it is always released there; everything handed out holds it weakly, and work on the
// simulator's thread holds only the Fleet.
struct State : std::enable_shared_from_this<State> {
    State(Timing timing, bool ownThread);
    ~State();

    std::shared_ptr<Fleet> fleet = std::make_shared<Fleet>();
    std::unique_ptr<Completions> timers;  // context of the pending completions
    // Set when the backend object goes: waiting operations end as closed, new ones start so.
    std::atomic<bool> closed{false};
    Worker worker;  // last: joined before the rest goes
};

// Resumes the awaiting coroutine from the event loop at `due` (at once when it has passed or is
// the clock's zero); through `completions`, when given.
// Await a named Delay: it holds a shared pointer, and GCC 12 destroys a braced temporary inside
// co_await twice.
struct Delay {
    QObject* context;
    Worker::Clock::time_point due;
    Completions* completions = nullptr;
    std::shared_ptr<const Lifetime> lifetime;  // of the object waited on, if any
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const;
    void await_resume() const noexcept {}
};

// Builds the record Serving takes. Callers pass this call's result, never a braced temporary:
// GCC 12 destroys a braced aggregate temporary in a co_await expression twice, so the record's
// strings and bytes were freed while the operations list still held them.
inline OpRecord Call(Op op, QString deviceId, QUuid uuid = {}, QByteArray value = {}) {
    return OpRecord{op, std::move(deviceId), uuid, std::move(value)};
}

// How an operation goes on once its delay is over.
struct Served {
    std::shared_ptr<State> state;  // none when the backend has gone
    std::optional<Fault> fault;
    bool closed = false;  // the object, or the whole backend, is closed
};

// The common start of every asynchronous operation: made, it records the call and takes the
// matching fault; awaited, it waits the operation's delay and raises for a switched-off radio or
// an injected failure. A fault's target may name the record's device or UUID, or `scope` (the
// service of a characteristic operation). `cost` says what it needs of its device's link; the
// link serves it after what is queued there.
// An awaitable, not a coroutine: every operation waits in one, and a coroutine's frame with
// QCoro's lists of who awaits it took three allocations an operation. Await a named one (see
// Delay).
class Serving {
public:
    Serving(std::weak_ptr<State> weak, OpRecord record, QUuid scope,
            std::shared_ptr<const Lifetime> lifetime, Cost cost = {});
    bool await_ready() const noexcept { return false; }
    // Still later, not inside the call, like every other completion, when there is an event loop.
    bool await_suspend(std::coroutine_handle<> handle) const;
    Served await_resume();

private:
    std::shared_ptr<State> state_;  // none when the backend has gone
    std::shared_ptr<const Lifetime> lifetime_;
    std::optional<Fault> fault_;
    Worker::Clock::time_point due_{};  // none: as soon as the event loop gets to it
    Op op_;
};

// Serving's first step alone, for a path that awaits its delay itself: records the call and takes
// its fault. The delay is the fault's and pairing's, off the link.
struct Begun {
    std::optional<Fault> fault;
    int delayMs = 0;
};
Begun Begin(State& state, OpRecord record, QUuid scope);
// The same for a call on a device alone, whose record is made only when a log or a fault needs it.
Begun Begin(State& state, Op op, const QString& deviceId);

// The same for calls that complete at once (watcher calls): records, raises when a fault says so.
void ServeNow(State& state, Op op, bool needsRadio);

// Raises ValueChanged for `uuid` of the device from the simulator's thread after `delayMs`.
// `change` is applied to the device first (at once when there is no delay, so that a read
// served afterwards already sees it). `force` reaches every live object handed out for the UUID;
// otherwise only open ones whose CCCD is not None.
void NotifyLater(State& state, QString deviceId, QUuid uuid, QByteArray value, int delayMs,
                 bool force, std::function<void(DeviceState&)> change = {});

// The launch monitor's behaviour and value formats.
QList<ServiceDef> ProfileOf(const DeviceSpec& spec);
int DiscoveryRoundTrips(const QList<ServiceDef>& services, int mtu);
QByteArray ReadValue(const DeviceState& device, QUuid uuid);
QByteArray EncodeAccessPoints(const QList<AccessPoint>& accessPoints);
QByteArray StatusValue(quint8 code);
// What the device does with an accepted write (on the user-interface thread).
void OnWrite(State& state, const QString& deviceId, QUuid uuid, const QByteArray& value);

// Device records and the glyph.
std::shared_ptr<platform::DeviceInformation> MakeRecord(std::weak_ptr<State> state,
                                                        const DeviceSpec& spec);
QByteArray GlyphPng();

// A device object for FromIdAsync. A refused one holds no link and cannot be reached; any other
// counts as an open link until it is closed or lost.
std::shared_ptr<platform::BluetoothLEDevice> OpenDevice(std::weak_ptr<State> state,
                                                        const DeviceSpec& spec, bool refused,
                                                        std::shared_ptr<Link> link);

// Fleet changes, from any thread: a device comes into range, or leaves it (its links are lost).
void EnterRange(State& state, DeviceSpec spec);
void LeaveRange(State& state, const QString& id);

// Watchers.
std::shared_ptr<platform::DeviceWatcher> MakeWatcher(std::weak_ptr<State> state);
// Queues an event on every running watcher, after what each has queued already.
void BroadcastUpdate(State& state, QString id, QVariantMap properties);
void BroadcastRemoved(State& state, QString id);
void BroadcastAdded(State& state, const DeviceSpec& spec);
void AbortRunning(State& state, const QString& reason);
// Signal-strength updates from every device to every running watcher, raised at their time.
void StreamUpdates(State& state, int updatesPerSecond, int durationMs);

}  // namespace sim::detail
