#include "platform/simulated/State.h"

#include "platform/PlatformException.h"
#include "platform/ThreadHandOff.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QTimerEvent>

#include <utility>

namespace sim::detail {

void Fleet::Record(OpRecord record) {
    ++operationCounts[std::size_t(record.op)];
    if (!keepLog) {
        return;
    }
    if (operations.size() >= std::size_t(SimulatedBluetooth::OperationLogLimit)) {
        operations.pop_front();
    }
    operations.push_back(std::move(record));
}

DeviceState* Fleet::Find(const QString& id) {
    const auto at = index_.constFind(id);
    return at == index_.cend() ? nullptr : &devices[*at];
}

void Fleet::Add(DeviceState device) {
    Remove(device.spec.id);
    index_.insert(device.spec.id, devices.size());
    devices.append(std::move(device));
}

void Fleet::Remove(const QString& id) {
    const auto at = index_.constFind(id);
    if (at == index_.cend()) {
        return;
    }
    const qsizetype position = *at;
    index_.erase(at);
    devices.removeAt(position);
    // A device leaving range is rare next to the lookups, so the later ones move up here.
    for (qsizetype i = position; i < devices.size(); ++i) {
        index_[devices.at(i).spec.id] = i;
    }
}

std::optional<Fault> Fleet::TakeFault(Op op, const QString& deviceId, QUuid uuid, QUuid scope) {
    for (auto& injected : faults) {
        if (injected.op != op || injected.fault.times == 0) {
            continue;
        }
        if (!injected.target.isEmpty()) {
            const QUuid& target = injected.targetUuid;
            const bool hit =
                target.isNull() ? injected.target == deviceId : (target == uuid || target == scope);
            if (!hit) {
                continue;
            }
        }
        if (injected.fault.times > 0) {
            --injected.fault.times;
        }
        return injected.fault;
    }
    return std::nullopt;
}

namespace {
// A completion posted by the simulator's thread is handed over to ThreadSanitizer explicitly,
// as the dispatcher's work items are.
using platform::HandOff;
using platform::TakeOver;

class ResumeEvent final : public QEvent {
public:
    static QEvent::Type Kind() {
        static const auto kind = QEvent::Type(QEvent::registerEventType());
        return kind;
    }
    explicit ResumeEvent(quint64 ticket = 0) : QEvent(Kind()), ticket(ticket) {}
    quint64 ticket;  // a wait of After(), or 0 for the batch of Post()
};
}  // namespace

void Completions::Post(std::coroutine_handle<> handle) {
    pending_.push_back(handle);
    if (!sleepWatched_) {
        if (auto* loop = QAbstractEventDispatcher::instance(thread())) {
            connect(loop, &QAbstractEventDispatcher::aboutToBlock, this, &Completions::BeforeSleep);
            sleepWatched_ = true;
        }
    }
    if (!batch_.isActive()) {
        // A zero timer, not a posted event: posting to its own thread makes Qt write to the
        // event loop's wake-up descriptor every time, which a storm of completions pays for.
        batch_.start(0, this);
    }
}

void Completions::Post(std::coroutine_handle<> handle, const std::shared_ptr<State>& keep) {
    if (!keep_) {
        keep_ = keep;
    }
    Post(handle);
}

bool Completions::event(QEvent* event) {
    TakeOver(event);
    if (event->type() == QEvent::Timer &&
        static_cast<QTimerEvent*>(event)->timerId() == batch_.timerId()) {
        batch_.stop();
        RunBatch();
        return true;
    }
    if (event->type() != ResumeEvent::Kind()) {
        return QObject::event(event);
    }
    if (const quint64 ticket = static_cast<ResumeEvent*>(event)->ticket) {
        // Gone when it has been ended early already.
        if (const auto waiting = waiting_.take(ticket); waiting.handle) {
            waiting.handle.resume();
        }
        return true;
    }
    RunBatch();
    return true;
}

void Completions::BeforeSleep() {
    // The timer would fire only in a pass of the loop of its own, after the one that queued the
    // batch: a whole wake-up of the thread for work that is ready now.
    if (batch_.isActive()) {
        batch_.stop();
        RunBatch();
    }
}

void Completions::RunBatch() {
    // Resumed coroutines may queue more, or release the backend and with it this object.
    QPointer<Completions> alive(this);
    // Released last: it may be what keeps this object.
    const std::shared_ptr<State> keep = std::move(keep_);
    std::vector<std::coroutine_handle<>> batch;
    batch.swap(running_);
    batch.swap(pending_);
    for (const std::coroutine_handle<> handle : batch) {
        handle.resume();
        if (!alive) {
            return;
        }
    }
    batch.clear();
    running_.swap(batch);
}

State::State(Timing timing, bool ownThread)
    : timers(std::make_unique<Completions>()), worker(ownThread) {
    fleet->timing = timing;
    timers->SetClock(&worker);
}

State::~State() = default;

void Completions::At(Worker::Clock::time_point due, std::coroutine_handle<> handle,
                     std::shared_ptr<const Lifetime> lifetime) {
    const quint64 ticket = ++nextTicket_;
    waiting_.insert(ticket, Waiting{handle, std::move(lifetime)});
    clock_->Post(due, [this, ticket] {
        auto* resume = new ResumeEvent(ticket);
        HandOff(resume);
        QCoreApplication::postEvent(this, resume);
    });
}

void Completions::EndWaits() {
    const auto waiting = std::exchange(waiting_, {});
    for (const Waiting& wait : waiting) {
        Post(wait.handle);
    }
}

void Completions::EndClosedWaits() {
    // An empty hash that once held many still walks all its buckets to find that it is empty.
    if (waiting_.isEmpty()) {
        return;
    }
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        if (it->lifetime && it->lifetime->Closed()) {
            Post(it->handle);
            it = waiting_.erase(it);
        } else {
            ++it;
        }
    }
}

void Delay::await_suspend(std::coroutine_handle<> handle) const {
    // No due time needs no clock: a storm's glyph requests and lookups come here by the thousand.
    const auto now = due == Worker::Clock::time_point{} ? due : Worker::Clock::now();
    if (completions) {
        if (due <= now) {
            completions->Post(handle);
        } else {
            completions->At(due, handle, lifetime);
        }
        return;
    }
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(due - now).count();
    QTimer::singleShot(std::max<qint64>(ms, 0), context, [handle] { handle.resume(); });
}

namespace {
[[noreturn]] void RaiseRadioOff() {
    throw platform::PlatformException(platform::hresult::DeviceNotAvailable, RadioOffMessage);
}
}  // namespace

Serving::Serving(std::weak_ptr<State> weak, OpRecord record, QUuid scope,
                 std::shared_ptr<const Lifetime> lifetime, Cost cost)
    : state_(weak.lock()), lifetime_(std::move(lifetime)), op_(record.op) {
    if (!state_ || state_->closed) {
        state_.reset();
        return;
    }
    Begun begun = Begin(*state_, std::move(record), scope);
    fault_ = std::move(begun.fault);
    // A closed object's request never reaches the radio.
    if (cost.link && !(lifetime_ && lifetime_->Closed())) {
        const int roundTripMs = state_->fleet->timing.gattReplyMs;
        due_ = std::max(Worker::Clock::now(), cost.link->freeAt) +
               std::chrono::milliseconds(cost.setUpMs + cost.roundTrips * roundTripMs);
        cost.link->freeAt = due_;
        state_->fleet->roundTrips += cost.roundTrips;
    }
    if (begun.delayMs > 0) {
        due_ = std::max(due_, Worker::Clock::now()) + std::chrono::milliseconds(begun.delayMs);
    }
}

bool Serving::await_suspend(std::coroutine_handle<> handle) const {
    if (state_) {
        const Delay delay{state_->timers.get(), due_, state_->timers.get(), lifetime_};
        delay.await_suspend(handle);
        return true;
    }
    if (QCoreApplication::instance()) {
        const Delay later{QCoreApplication::instance(), {}, nullptr, nullptr};
        later.await_suspend(handle);
        return true;
    }
    return false;
}

Served Serving::await_resume() {
    if (!state_ || state_->closed) {
        return Served{{}, std::nullopt, true};  // the backend went, before or while this waited
    }
    // A glyph does not need the radio.
    if (op_ != Op::Glyph) {
        bool radioOn = false;
        {
            std::lock_guard lock(state_->fleet->mutex);
            radioOn = state_->fleet->radioOn;
        }
        if (!radioOn) {
            RaiseRadioOff();
        }
    }
    if (fault_ && fault_->raise) {
        throw platform::PlatformException(*fault_->raise, fault_->message);
    }
    const bool closed = lifetime_ && lifetime_->Closed();
    return Served{std::move(state_), std::move(fault_), closed};
}

namespace {
// Without faults or a log a call is only counted; timing is read without the lock, as it changes
// only on this thread (SetTiming).
std::optional<Begun> BeginCounted(Fleet& fleet, Op op) {
    if (!fleet.countOnly) {
        return std::nullopt;
    }
    ++fleet.operationCounts[std::size_t(op)];
    return Begun{std::nullopt, op == Op::Pair ? fleet.timing.pairMs : 0};
}
}  // namespace

Begun Begin(State& state, Op op, const QString& deviceId) {
    if (auto counted = BeginCounted(*state.fleet, op)) {
        return *counted;
    }
    return Begin(state, Call(op, deviceId), {});
}

Begun Begin(State& state, OpRecord record, QUuid scope) {
    if (auto counted = BeginCounted(*state.fleet, record.op)) {
        return *counted;
    }
    Begun begun;
    std::lock_guard lock(state.fleet->mutex);
    if (!state.fleet->faults.isEmpty()) {
        begun.fault = state.fleet->TakeFault(record.op, record.deviceId, record.uuid, scope);
    }
    const Timing& timing = state.fleet->timing;
    begun.delayMs =
        (record.op == Op::Pair ? timing.pairMs : 0) + (begun.fault ? begun.fault->delayMs : 0);
    state.fleet->Record(std::move(record));
    return begun;
}

void ServeNow(State& state, Op op, bool needsRadio) {
    std::optional<Fault> fault;
    bool radioOn = false;
    {
        std::lock_guard lock(state.fleet->mutex);
        state.fleet->Record(OpRecord{op, {}, {}, {}});
        fault = state.fleet->TakeFault(op, {}, {}, {});
        radioOn = state.fleet->radioOn;
    }
    if (fault && fault->raise) {
        throw platform::PlatformException(*fault->raise, fault->message);
    }
    if (needsRadio && !radioOn) {
        RaiseRadioOff();
    }
}

}  // namespace sim::detail
