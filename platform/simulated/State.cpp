#include "platform/simulated/State.h"

#include "platform/PlatformException.h"

#include <QCoreApplication>
#include <QTimer>

namespace sim::detail {

void Fleet::Record(OpRecord record) {
    ++operationCounts[record.op];
    if (operations.size() >= std::size_t(SimulatedBluetooth::OperationLogLimit)) {
        operations.pop_front();
    }
    operations.push_back(std::move(record));
}

DeviceState* Fleet::Find(const QString& id) {
    for (auto& device : devices) {
        if (device.spec.id == id) {
            return &device;
        }
    }
    return nullptr;
}

std::optional<Fault> Fleet::TakeFault(Op op, const QString& deviceId, const QList<QUuid>& uuids) {
    for (auto& injected : faults) {
        if (injected.op != op || injected.fault.times == 0) {
            continue;
        }
        if (!injected.target.isEmpty()) {
            const QUuid targetUuid = QUuid::fromString(injected.target);
            const bool hit =
                targetUuid.isNull() ? injected.target == deviceId : uuids.contains(targetUuid);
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
class ResumeEvent final : public QEvent {
public:
    static QEvent::Type Kind() {
        static const auto kind = QEvent::Type(QEvent::registerEventType());
        return kind;
    }
    explicit ResumeEvent(std::coroutine_handle<> handle) : QEvent(Kind()), handle(handle) {}
    std::coroutine_handle<> handle;
};
}  // namespace

void Completions::Post(std::coroutine_handle<> handle) {
    QCoreApplication::postEvent(this, new ResumeEvent(handle));
}

bool Completions::event(QEvent* event) {
    if (event->type() != ResumeEvent::Kind()) {
        return QObject::event(event);
    }
    static_cast<ResumeEvent*>(event)->handle.resume();
    return true;
}

State::State(Timing timing) : timers(std::make_unique<Completions>()) {
    fleet->timing = timing;
}

State::~State() = default;

void Delay::await_suspend(std::coroutine_handle<> handle) const {
    if (completions && ms <= 0) {
        completions->Post(handle);
        return;
    }
    QTimer::singleShot(ms < 0 ? 0 : ms, context, [handle] { handle.resume(); });
}

namespace {
[[noreturn]] void RaiseRadioOff() {
    throw platform::PlatformException(platform::hresult::DeviceNotAvailable, RadioOffMessage);
}
}  // namespace

QCoro::Task<Served> Serve(std::weak_ptr<State> weak, OpRecord record, QUuid scope,
                          std::shared_ptr<const Lifetime> lifetime) {
    auto state = weak.lock();
    if (!state) {
        // Still later, not inside the call, like every other completion.
        if (QCoreApplication::instance()) {
            co_await Delay{QCoreApplication::instance(), 0};
        }
        co_return Served{{}, std::nullopt, true};
    }
    QList<QUuid> uuids;
    for (const QUuid& uuid : {record.uuid, scope}) {
        if (!uuid.isNull()) {
            uuids.append(uuid);
        }
    }
    const Op op = record.op;
    std::optional<Fault> fault;
    int delayMs = 0;
    {
        std::lock_guard lock(state->fleet->mutex);
        if (!state->fleet->faults.isEmpty()) {
            fault = state->fleet->TakeFault(op, record.deviceId, uuids);
        }
        state->fleet->Record(std::move(record));
        const Timing& timing = state->fleet->timing;
        delayMs = op == Op::Pair ? timing.pairMs : timing.gattReplyMs;
    }
    co_await Delay{state->timers.get(), delayMs + (fault ? fault->delayMs : 0),
                   state->timers.get()};
    // A glyph does not need the radio.
    if (op != Op::Glyph) {
        bool radioOn = false;
        {
            std::lock_guard lock(state->fleet->mutex);
            radioOn = state->fleet->radioOn;
        }
        if (!radioOn) {
            RaiseRadioOff();
        }
    }
    if (fault && fault->raise) {
        throw platform::PlatformException(*fault->raise, fault->message);
    }
    const bool closed = lifetime && lifetime->Closed();
    co_return Served{std::move(state), std::move(fault), closed};
}

void ServeNow(State& state, Op op, bool needsRadio) {
    std::optional<Fault> fault;
    bool radioOn = false;
    {
        std::lock_guard lock(state.fleet->mutex);
        state.fleet->Record(OpRecord{op, {}, {}, {}});
        fault = state.fleet->TakeFault(op, {}, {});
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
