// Device, service, session and characteristic objects of the simulated GATT client.
#include "platform/simulated/State.h"

#include "platform/PlatformException.h"
#include "protocol/GattProfile.h"

namespace sim {

// Counts the request and response pairs one operation takes. `mtu` has to be above 5, or a divisor
// below reaches zero or less. Operations without a case of their own cost nothing.
int RoundTrips(Op op, qsizetype valueLength, int mtu) {
    const auto pieces = [](qsizetype length, int piece) {
        // Rounds up, so a partly filled last piece counts: 21 bytes in pieces of 18 give (21 + 17)
        // / 18 = 2.
        return int((length + piece - 1) / piece);
    };
    switch (op) {
        case Op::Read:
            // A response carries up to mtu - 1 bytes, and a full one leaves open whether more
            // follows, so an exact multiple costs one more request. At mtu 23, 21 bytes take 21 /
            // 22 + 1 = 1 trip, 22 bytes take 2, and an empty value still takes 1.
            return int(valueLength / (mtu - 1)) + 1;
        case Op::Write:
            // The same limit as kMaxAttributeValue, beyond which WriteValueWithResultAsync throws.
            // The two have to change together, or a write that is refused would be charged for
            // trips.
            if (valueLength > 512) {
                return 0;
            }
            // A value that fits beside the 3 header bytes goes in one request. A longer one is
            // sent as prepared pieces of mtu - 5 bytes, plus one request to execute them: at mtu
            // 23, 20 bytes take 1 trip and 21 bytes take 2 + 1 = 3.
            return valueLength <= mtu - 3 ? 1 : pieces(valueLength, mtu - 5) + 1;
        case Op::WriteCccd:
            return 1;
        default:
            return 0;
    }
}

int DiscoveryRoundTrips(const DeviceSpec& spec, int mtu) {
    return detail::DiscoveryRoundTrips(detail::ProfileOf(spec), mtu);
}

namespace detail {

// Sums what a client spends on learning the whole profile: the MTU exchange if there is one, one
// listing of the services, one listing of characteristics for each service, and a trip for each
// characteristic that can notify or indicate.
int DiscoveryRoundTrips(const QList<ServiceDef>& services, int mtu) {
    const auto uuidBytes = [](const QUuid& uuid) {
        // The range check comes first because the cast to 16 bits would drop the upper half of
        // data1. Comparing the rebuilt UUID in full then rules out a custom UUID that merely has a
        // small data1.
        const bool sig = uuid.data1 <= 0xFFFF &&
                         protocol::Utilities::ConvertShortToUuid(quint16(uuid.data1)) == uuid;
        return sig ? 2 : 16;
    };
    // Requests to list `entries` in order by their UUIDs, `fixed` bytes an entry besides its
    // UUID: a response holds entries of one size only, as many as fit. Read in place, as every
    // open of a device counts them.
    const auto listing = [&](const auto& entries, int fixed) {
        int requests = 0;
        for (qsizetype i = 0; i < entries.size();) {
            const int size = uuidBytes(entries.at(i).uuid);
            // At least one entry is taken per response. With a very small mtu the division could
            // give 0, and the outer loop would then never advance. At mtu 23 a service entry with
            // a short UUID gives 21 / (4 + 2) = 3 per response, one with a long UUID 21 / (4 + 16)
            // = 1.
            const int perResponse = std::max(1, (mtu - 2) / (fixed + size));
            // Advances the outer loop's index itself and stops early where the UUID size changes.
            // At mtu 23, services with sizes 2, 2, 16, 2 need three requests, because the last
            // short one can't join the first two.
            for (int taken = 0;
                 i < entries.size() && taken < perResponse && uuidBytes(entries.at(i).uuid) == size;
                 ++taken) {
                ++i;
            }
            ++requests;
        }
        return requests + 1;  // the request that finds nothing more
    };
    int roundTrips = mtu > DefaultMtu ? 1 : 0;  // the MTU exchange
    roundTrips += listing(services, 4);         // handle range and UUID
    for (const ServiceDef& service : services) {
        for (const CharacteristicDef& characteristic : service.characteristics) {
            using P = platform::GattCharacteristicProperties;
            // A characteristic with both flags has one such descriptor, so it is counted once.
            if (platform::HasFlag(characteristic.properties, P::Notify) ||
                platform::HasFlag(characteristic.properties, P::Indicate)) {
                ++roundTrips;  // its client configuration descriptor
            }
        }
        roundTrips += listing(service.characteristics, 5);  // handles, properties and UUID
    }
    return roundTrips;
}

namespace {

// No attribute holds more; the real stack refuses a longer write before it sends anything.
constexpr qsizetype kMaxAttributeValue = 512;

using platform::BluetoothCacheMode;
using platform::DeviceAccessStatus;
using platform::GattCharacteristicProperties;
using platform::GattCommunicationStatus;
using CccdValue = platform::GattClientCharacteristicConfigurationDescriptorValue;

// The lock is released on return, so the answer holds just for that moment. Code that goes on to
// use the DeviceState has to look it up again under the lock.
bool InRange(State& state, const QString& deviceId) {
    std::lock_guard lock(state.fleet->mutex);
    return state.fleet->Find(deviceId) != nullptr;
}

// The status an operation completes with before the device itself is asked, if any. A fault that
// returns nothing completes with Success and leaves the device untouched.
std::optional<GattCommunicationStatus> Refusal(const Served& served, bool decoy) {
    // The order of these checks ranks the causes. A closed object hides a fault, a fault that
    // returns nothing hides its own status, and a decoy's ProtocolError appears when neither has
    // decided. A fault with neither setting falls through to the later checks.
    if (served.closed) {
        return GattCommunicationStatus::Unreachable;
    }
    if (served.fault && served.fault->returnNothing) {
        return GattCommunicationStatus::Success;
    }
    if (served.fault && served.fault->status) {
        return *served.fault->status;
    }
    if (decoy) {
        return GattCommunicationStatus::ProtocolError;
    }
    return std::nullopt;
}

// Ranks causes as Refusal does, but answers with the fault's access value. A fault that carries
// just a communication status therefore still leaves access Allowed.
DeviceAccessStatus AccessOf(const Served& served) {
    if (served.closed) {
        return DeviceAccessStatus::Unspecified;
    }
    if (served.fault && served.fault->returnNothing) {
        return DeviceAccessStatus::Unspecified;
    }
    if (served.fault && served.fault->access) {
        return *served.fault->access;
    }
    return DeviceAccessStatus::Allowed;
}

}  // namespace

// One characteristic object as handed to a client. Each operation builds a Serving, awaits it, and
// then checks refusal, declared properties and the device's presence in that order. Instances have
// to be owned by a shared_ptr, since the operations call shared_from_this. A decoy refuses its
// operations and is never counted as subscribed.
class SimCharacteristic final : public platform::GattCharacteristic {
public:
    SimCharacteristic(std::weak_ptr<State> state, QString deviceId, QUuid service,
                      CharacteristicDef def, bool decoy, std::shared_ptr<const Lifetime> owner,
                      std::shared_ptr<Link> link)
        : state_(std::move(state)),
          deviceId_(std::move(deviceId)),
          service_(service),
          def_(def),
          decoy_(decoy),
          lifetime_(std::move(owner)),
          link_(std::move(link)) {}

    QUuid Uuid() const override { return def_.uuid; }
    GattCharacteristicProperties CharacteristicProperties() const override {
        return def_.properties;
    }
    QCoro::Task<platform::GattReadResult> ReadValueAsync(BluetoothCacheMode cacheMode) override;
    QCoro::Task<platform::GattWriteResult> WriteValueWithResultAsync(QByteArray value) override;
    QCoro::Task<GattCommunicationStatus> WriteClientCharacteristicConfigurationDescriptorAsync(
        CccdValue value) override;

    // Whether the device's own notifications reach this object (read on the simulator's thread).
    bool Subscribed() const {
        return !decoy_ && !lifetime_->Closed() && cccd_.load() != int(CccdValue::None);
    }

private:
    bool Declares(GattCharacteristicProperties flag) const {
        return platform::HasFlag(def_.properties, flag);
    }
    // What a read costs: the value as it stands when the read is made.
    Cost ReadCost() const {
        // Stays 0 when the simulator's state or the device is gone, which still costs one round
        // trip.
        qsizetype length = 0;
        if (const auto state = state_.lock()) {
            std::lock_guard lock(state->fleet->mutex);
            if (const DeviceState* device = state->fleet->Find(deviceId_)) {
                length = ReadValue(*device, def_.uuid).size();
            }
        }
        return Cost{link_, RoundTrips(Op::Read, length, link_->mtu)};
    }

    // Weak, so an object the client keeps does not keep the simulator's state alive.
    std::weak_ptr<State> state_;
    QString deviceId_;
    QUuid service_;
    CharacteristicDef def_;
    bool decoy_;
    std::shared_ptr<const Lifetime> lifetime_;  // the service's: closing it closes this
    std::shared_ptr<Link> link_;
    // The subscription belongs to this object, not to the device: another object for the same
    // characteristic starts at None. Atomic because Subscribed reads it on the simulator's thread.
    std::atomic<int> cccd_{int(CccdValue::None)};
};

QCoro::Task<platform::GattReadResult> SimCharacteristic::ReadValueAsync(BluetoothCacheMode) {
    auto self = shared_from_this();  // the caller may drop its reference while this waits
    // The cost is fixed here, before the wait, while the value returned is looked up after it. A
    // value that changes in between is returned in its new form at the old cost.
    Serving serving(state_, Call(Op::Read, deviceId_, def_.uuid, {}), service_, lifetime_,
                    ReadCost());
    const Served served = co_await serving;
    if (auto refusal = Refusal(served, decoy_)) {
        co_return platform::GattReadResult{*refusal, {}};
    }
    if (!Declares(GattCharacteristicProperties::Read)) {
        co_return platform::GattReadResult{GattCommunicationStatus::ProtocolError, {}};
    }
    // `device` points into the fleet's data, so the lock is held until the value has been read.
    // Nothing is awaited from here on, so the mutex is never held across a suspension.
    std::lock_guard lock(served.state->fleet->mutex);
    const DeviceState* device = served.state->fleet->Find(deviceId_);
    if (!device) {
        co_return platform::GattReadResult{GattCommunicationStatus::Unreachable, {}};
    }
    co_return platform::GattReadResult{GattCommunicationStatus::Success,
                                       ReadValue(*device, def_.uuid)};
}

QCoro::Task<platform::GattWriteResult> SimCharacteristic::WriteValueWithResultAsync(
    QByteArray value) {
    auto self = shared_from_this();
    const Cost cost{link_, RoundTrips(Op::Write, value.size(), link_->mtu)};
    Serving serving(state_, Call(Op::Write, deviceId_, def_.uuid, value), service_, lifetime_,
                    cost);
    const Served served = co_await serving;
    // Checked ahead of Refusal, so an oversized value throws even on a closed or faulted object:
    // 512 bytes pass, 513 throw. The call has been through Serving by then, at a cost of 0 round
    // trips.
    if (value.size() > kMaxAttributeValue) {
        throw platform::PlatformException(
            platform::hresult::AttInvalidPdu,
            QStringLiteral("The value is longer than an attribute can hold."));
    }
    if (auto refusal = Refusal(served, decoy_)) {
        co_return platform::GattWriteResult{*refusal};
    }
    if (!Declares(GattCharacteristicProperties::Write)) {
        co_return platform::GattWriteResult{GattCommunicationStatus::ProtocolError};
    }
    // InRange gives the fleet's mutex back before OnWrite is called, so OnWrite starts without
    // this function holding it.
    if (!InRange(*served.state, deviceId_)) {
        co_return platform::GattWriteResult{GattCommunicationStatus::Unreachable};
    }
    OnWrite(*served.state, deviceId_, def_.uuid, value);
    co_return platform::GattWriteResult{GattCommunicationStatus::Success};
}

QCoro::Task<GattCommunicationStatus>
SimCharacteristic::WriteClientCharacteristicConfigurationDescriptorAsync(CccdValue value) {
    auto self = shared_from_this();
    const Cost cost{link_, RoundTrips(Op::WriteCccd, 2, link_->mtu)};
    Serving serving(state_, Call(Op::WriteCccd, deviceId_, def_.uuid, QByteArray(1, char(value))),
                    service_, lifetime_, cost);
    const Served served = co_await serving;
    if (auto refusal = Refusal(served, decoy_)) {
        co_return *refusal;
    }
    // Turning notifications off is accepted whatever the characteristic declares, while turning
    // them on needs the matching flag. Asking for Indicate on a characteristic that declares just
    // Notify ends in ProtocolError.
    const bool declared =
        value == CccdValue::None ||
        (value == CccdValue::Notify && Declares(GattCharacteristicProperties::Notify)) ||
        (value == CccdValue::Indicate && Declares(GattCharacteristicProperties::Indicate));
    if (!declared) {
        co_return GattCommunicationStatus::ProtocolError;
    }
    if (!InRange(*served.state, deviceId_)) {
        co_return GattCommunicationStatus::Unreachable;
    }
    // Stored last, so a refused write leaves the earlier subscription as it was. A fault that
    // returns nothing also ends before this line: the caller sees Success, yet the subscription is
    // unchanged.
    cccd_ = int(value);
    co_return GattCommunicationStatus::Success;
}

namespace {

// The session has a Lifetime of its own, built on the device's. Services hold the session just to
// hand it out and check their own Lifetime, so closing the session does not close them.
class SimSession final : public platform::GattSession {
public:
    explicit SimSession(std::shared_ptr<const Lifetime> device) : lifetime_(std::move(device)) {}
    platform::GattSessionStatus SessionStatus() const override {
        return lifetime_.Closed() ? platform::GattSessionStatus::Closed
                                  : platform::GattSessionStatus::Active;
    }
    void Close() override { lifetime_.Close(); }

private:
    Lifetime lifetime_;
};

// A service object whose Lifetime is built on the device's and shared with the characteristics it
// hands out, so closing the service closes those too. A decoy grants access like a real service
// but finds no characteristics.
class SimService final : public platform::GattDeviceService,
                         public std::enable_shared_from_this<SimService> {
public:
    SimService(std::weak_ptr<State> state, QString deviceId, QUuid uuid, bool decoy,
               std::shared_ptr<const Lifetime> device, std::shared_ptr<SimSession> session,
               std::shared_ptr<Link> link)
        : state_(std::move(state)),
          deviceId_(std::move(deviceId)),
          uuid_(uuid),
          decoy_(decoy),
          lifetime_(std::make_shared<Lifetime>(std::move(device))),
          session_(std::move(session)),
          link_(std::move(link)) {}

    QUuid Uuid() const override { return uuid_; }
    QCoro::Task<DeviceAccessStatus> RequestAccessAsync() override {
        auto self = shared_from_this();
        Serving serving(state_, Call(Op::ServiceRequestAccess, deviceId_, uuid_, {}), {},
                        lifetime_);
        co_return AccessOf(co_await serving);
    }
    QCoro::Task<platform::GattCharacteristicsResult> GetCharacteristicsForUuidAsync(
        QUuid characteristicUuid, BluetoothCacheMode cacheMode) override;
    std::shared_ptr<platform::GattSession> Session() override { return session_; }
    void Close() override {
        // Marked closed before the waits are ended, because EndClosedWaits has to find the
        // Lifetime already closed to end the operations pending on it.
        lifetime_->Close();
        if (auto state = state_.lock()) {
            state->timers->EndClosedWaits();
        }
    }

private:
    std::weak_ptr<State> state_;
    QString deviceId_;
    QUuid uuid_;
    bool decoy_;
    std::shared_ptr<Lifetime> lifetime_;
    std::shared_ptr<SimSession> session_;
    std::shared_ptr<Link> link_;
};

QCoro::Task<platform::GattCharacteristicsResult> SimService::GetCharacteristicsForUuidAsync(
    QUuid characteristicUuid, BluetoothCacheMode) {
    auto self = shared_from_this();
    Serving serving(state_, Call(Op::GetCharacteristicsForUuid, deviceId_, characteristicUuid, {}),
                    uuid_, lifetime_);
    const Served served = co_await serving;
    platform::GattCharacteristicsResult result;
    // Passes false even for a decoy, whose lookup is meant to succeed with an empty list below
    // instead of failing with ProtocolError.
    if (auto refusal = Refusal(served, false)) {
        result.Status = *refusal;
        co_return result;
    }
    result.Status = GattCommunicationStatus::Success;
    if (decoy_) {
        co_return result;
    }
    std::lock_guard lock(served.state->fleet->mutex);
    DeviceState* device = served.state->fleet->Find(deviceId_);
    if (!device) {
        result.Status = GattCommunicationStatus::Unreachable;
        co_return result;
    }
    for (const auto& service : device->services) {
        if (service.uuid != uuid_) {
            continue;
        }
        for (const auto& def : service.characteristics) {
            if (def.uuid != characteristicUuid) {
                continue;
            }
            // Every lookup makes new objects, so a client that asks twice gets two characteristics
            // with separate subscriptions.
            auto real = std::make_shared<SimCharacteristic>(state_, deviceId_, uuid_, def, false,
                                                            lifetime_, link_);
            // Drops the entries whose objects are gone, which keeps repeated lookups from growing
            // the list without end.
            device->handedOut.removeIf([](const auto& weak) { return weak.expired(); });
            // NotifyLater finds its targets through this list. The decoy made below is not added,
            // so even a forced notification passes it by.
            device->handedOut.append(real);
            result.Characteristics.append(real);
            // The duplicate follows the real one: a UUID listed here yields two results, of which
            // the first works and the second refuses.
            if (device->duplicateCharacteristics.contains(def.uuid)) {
                result.Characteristics.append(std::make_shared<SimCharacteristic>(
                    state_, deviceId_, uuid_, def, true, lifetime_, link_));
            }
        }
    }
    co_return result;
}

// An opened device, at the root of the Lifetime chain: its session and services build on its
// Lifetime. It ends either through Close, called by its user, or through Lose, which also reports
// the disconnection. A refused device starts out closed and never holds a link.
class SimDevice final : public platform::BluetoothLEDevice,
                        public LinkEnd,
                        public std::enable_shared_from_this<SimDevice> {
public:
    SimDevice(std::weak_ptr<State> state, const DeviceSpec& spec, bool refused,
              std::shared_ptr<Link> link)
        : state_(std::move(state)),
          id_(spec.id),
          name_(spec.name),
          session_(std::make_shared<SimSession>(lifetime_)),
          link_(std::move(link)),
          refused_(refused),
          linked_(!refused) {
        if (refused) {
            // Never connected: everything it is asked finds the device unreachable.
            lifetime_->Close();
        }
    }

    QString DeviceId() const override { return id_; }
    QString Name() const override { return name_; }
    QCoro::Task<DeviceAccessStatus> RequestAccessAsync() override {
        auto self = shared_from_this();
        Serving serving(state_, Call(Op::DeviceRequestAccess, id_, {}, {}), {}, lifetime_);
        const Served served = co_await serving;
        // Looked at after the wait, so a loss in the meantime counts. It also outranks AccessOf: a
        // lost or refused device answers DeniedBySystem, while one that was simply closed answers
        // Unspecified.
        if (refused_ || lost_) {
            co_return DeviceAccessStatus::DeniedBySystem;
        }
        co_return AccessOf(served);
    }
    QCoro::Task<platform::GattDeviceServicesResult> GetGattServicesForUuidAsync(
        QUuid serviceUuid, BluetoothCacheMode) override {
        auto self = shared_from_this();
        Serving serving(state_, Call(Op::GetServicesForUuid, id_, serviceUuid, {}), {}, lifetime_);
        co_return Services(co_await serving, serviceUuid);
    }
    QCoro::Task<platform::GattDeviceServicesResult> GetGattServicesAsync() override {
        auto self = shared_from_this();
        Serving serving(state_, Call(Op::GetServices, id_, {}, {}), {}, lifetime_);
        // The null UUID makes Services return the complete list.
        co_return Services(co_await serving, QUuid());
    }
    platform::BluetoothConnectionStatus ConnectionStatus() const override {
        return refused_ || lost_ ? platform::BluetoothConnectionStatus::Disconnected
                                 : platform::BluetoothConnectionStatus::Connected;
    }
    void Close() override {
        lifetime_->Close();
        if (auto state = state_.lock()) {
            Unlink(*state->fleet);
            state->timers->EndClosedWaits();
        }
    }
    void Lose(Fleet& fleet) override {
        // Set before the Lifetime closes, so an operation that sees the closed Lifetime also finds
        // the device lost and can tell this from a plain Close.
        lost_ = true;
        lifetime_->Close();
        Unlink(fleet);
        // Raised last and without the fleet's mutex held here, so a handler already sees
        // ConnectionStatus as Disconnected and the link given back.
        ConnectionStatusChanged.Raise(platform::BluetoothConnectionStatus::Disconnected);
    }

private:
    // Gives the adapter's link back, once.
    void Unlink(Fleet& fleet) {
        // The exchange lets one caller through even if Close and Lose run at the same time. With 3
        // open devices, both calls together bring the count to 2, not 1.
        if (linked_.exchange(false)) {
            std::lock_guard lock(fleet.mutex);
            --fleet.openDevices;
        }
    }

    // The services with `uuid`, or all of them for a null one.
    platform::GattDeviceServicesResult Services(const Served& served, QUuid uuid) {
        platform::GattDeviceServicesResult result;
        if (auto refusal = Refusal(served, false)) {
            result.Status = *refusal;
            return result;
        }
        std::lock_guard lock(served.state->fleet->mutex);
        const DeviceState* device = served.state->fleet->Find(id_);
        if (!device) {
            result.Status = GattCommunicationStatus::Unreachable;
            return result;
        }
        result.Status = GattCommunicationStatus::Success;
        for (const auto& service : device->services) {
            if (!uuid.isNull() && service.uuid != uuid) {
                continue;
            }
            // The real service comes first, then its decoy if the UUID is marked as duplicated.
            // Each gets a Lifetime of its own, while the session and the link are shared.
            for (bool decoy : {false, true}) {
                if (decoy && !device->duplicateServices.contains(service.uuid)) {
                    break;
                }
                result.Services.append(std::make_shared<SimService>(
                    state_, id_, service.uuid, decoy, lifetime_, session_, link_));
            }
        }
        return result;
    }

    std::weak_ptr<State> state_;
    QString id_;
    QString name_;
    // Has to stay declared above session_, whose initializer in the constructor uses it; members
    // are initialized in order of declaration.
    std::shared_ptr<Lifetime> lifetime_ = std::make_shared<Lifetime>();
    std::shared_ptr<SimSession> session_;
    std::shared_ptr<Link> link_;
    const bool refused_;
    std::atomic<bool> lost_{false};
    std::atomic<bool> linked_;  // holds one of the adapter's links
};

}  // namespace

std::shared_ptr<platform::BluetoothLEDevice> OpenDevice(std::weak_ptr<State> state,
                                                        const DeviceSpec& spec, bool refused,
                                                        std::shared_ptr<Link> link) {
    auto device = std::make_shared<SimDevice>(state, spec, refused, std::move(link));
    // A refused device is not entered in the fleet's links, as it has no connection that could be
    // lost.
    if (auto shared = state.lock(); shared && !refused) {
        std::lock_guard lock(shared->fleet->mutex);
        // Clears out devices that no longer exist before adding the new one. The entries are weak,
        // so the list does not keep a device alive.
        shared->fleet->links.removeIf([](const auto& link) { return link.second.expired(); });
        shared->fleet->links.append({spec.id, device});
    }
    return device;
}

void NotifyLater(State& state, QString deviceId, QUuid uuid, QByteArray value, int delayMs,
                 bool force, std::function<void(DeviceState&)> change) {
    // The posted task captures the fleet instead of `state`, so it holds no reference to the State
    // object.
    auto fleet = state.fleet;
    // Without a delay the change is made before this function returns, so a read that follows at
    // once sees the new value, even though the notification itself is still posted to the worker.
    if (change && delayMs <= 0) {
        std::lock_guard lock(fleet->mutex);
        if (DeviceState* device = fleet->Find(deviceId)) {
            change(*device);
        }
        // Cleared so that the task doesn't apply the change a second time. This happens even if
        // the device was not found, so the change is then dropped.
        change = nullptr;
    }
    state.worker.PostAfter(delayMs, [fleet, deviceId, uuid, value, force, change] {
        QList<std::shared_ptr<SimCharacteristic>> targets;
        {
            std::lock_guard lock(fleet->mutex);
            DeviceState* device = fleet->Find(deviceId);
            // A device that has left the fleet by now gets neither the delayed change nor the
            // notification.
            if (!device) {
                return;
            }
            if (change) {
                change(*device);
            }
            // Collects strong references, which keep the objects alive until their handlers have
            // run. `force` skips the Subscribed check, so it also reaches objects that never
            // subscribed or are closed.
            for (const auto& weak : device->handedOut) {
                auto characteristic = weak.lock();
                if (characteristic && characteristic->Uuid() == uuid &&
                    (force || characteristic->Subscribed())) {
                    targets.append(std::move(characteristic));
                }
            }
        }
        // Runs after the lock is released, because a handler may start a read on the
        // characteristic, and ReadCost takes the same mutex.
        for (const auto& target : targets) {
            target->ValueChanged.Raise(target, platform::GattValueChangedEventArgs{value});
        }
    });
}

}  // namespace detail
}  // namespace sim
