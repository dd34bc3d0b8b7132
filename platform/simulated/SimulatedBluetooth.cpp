/*
 * Keeps the fleet of simulated devices, lets a test or the demo change it while it runs, and opens
 * links to its devices. The fleet is shared state behind one mutex: a method changes or copies
 * what it needs under the lock, then tells watchers and links after releasing it. Devices come
 * through EnterRange and go through LeaveRange, whether the caller moves them or a join makes them
 * vanish. FromIdAsync looks at the fleet before and after its wait, since devices and free links
 * may change meanwhile. Delayed work runs on the state's worker, whose clock Hurry and Advance
 * move forward.
 */
#include "platform/simulated/SimulatedBluetooth.h"

#include "platform/simulated/State.h"

namespace sim {

using detail::DeviceState;

// Gives the header a nested type it can declare without knowing detail::State. It adds nothing but
// the inherited constructors, so a pointer to it serves wherever a detail::State is wanted.
struct SimulatedBluetooth::State : detail::State {
    using detail::State::State;
};

Timing Timing::Demo() {
    // A short connection interval and a slow connect (finding the device's advertisement
    // first); with the join these keep a provisioning at 9 s, a network not seen at 5.8 s.
    Timing timing;
    timing.gattReplyMs = 12;
    timing.connectMs = 3500;
    timing.scanMs = 2000;
    timing.joinMs = 3160;
    timing.pairMs = 1500;
    timing.advertiseMs = 150;
    timing.settleMs = 3000;
    return timing;
}
Timing Timing::Instant() {
    return Timing{};
}

SimulatedBluetooth::SimulatedBluetooth(Timing timing, Thread thread)
    : state_(std::make_shared<State>(timing, thread == Thread::Own)) {}

SimulatedBluetooth::~SimulatedBluetooth() {
    // What is still waiting ends now, as closed; the state lives on until it has.
    state_->closed = true;
    state_->timers->EndWaits();
}

std::shared_ptr<SimulatedBluetooth> SimulatedBluetooth::WithDemoFleet(Timing timing) {
    auto sim = std::make_shared<SimulatedBluetooth>(timing);
    const QList<AccessPoint> networks = DemoAccessPoints();
    // Every demo device starts as a launch monitor that sees the same networks; the ones that
    // differ are adjusted before they are added, because EnterRange fixes the GATT profile from
    // the spec.
    auto monitor = [&](QString id, QString name, bool paired, quint8 battery) {
        DeviceSpec spec;
        spec.id = QStringLiteral("BluetoothLE#BluetoothLE00:1a:7d:da:71:13-") + id;
        spec.address = id;
        spec.name = std::move(name);
        spec.paired = paired;
        spec.batteryLevel = battery;
        spec.accessPoints = networks;
        return spec;
    };
    sim->AddDevice(
        monitor(QStringLiteral("c4:4f:33:10:47:01"), QStringLiteral("QX-1047"), true, 87));
    sim->AddDevice(
        monitor(QStringLiteral("c4:4f:33:22:10:02"), QStringLiteral("QX-2210"), false, 64));

    DeviceSpec buds =
        monitor(QStringLiteral("5c:c1:d7:0b:0d:5e"), QStringLiteral("Galaxy Buds"), true, 40);
    // Makes ProfileOf serve generic access and battery only.
    buds.launchMonitor = false;
    buds.accessPoints.clear();
    sim->AddDevice(buds);

    DeviceSpec nameless = monitor(QStringLiteral("c4:4f:33:33:05:03"), QString(), false, 93);
    nameless.laterName = QStringLiteral("QX-3305");
    // With the demo's 150 ms spacing the name comes 600 ms after the burst, and the device below
    // leaves at 1800 ms, both within the 3000 ms settle time.
    nameless.laterMs = 4 * timing.advertiseMs;
    sim->AddDevice(nameless);

    DeviceSpec leaving =
        monitor(QStringLiteral("c4:4f:33:90:01:04"), QStringLiteral("QX-9001"), false, 12);
    leaving.disappears = true;
    leaving.laterMs = 12 * timing.advertiseMs;  // inside the demo's settle time
    sim->AddDevice(leaving);
    return sim;
}

// Everything follows from the number, so the same bay always looks the same. Bay 300 gives 0x5000
// + 300 = 0x512c and the address c4:4f:33:51:2c:2c, named "QX-5300". The first two varying octets
// hold the whole number, which keeps addresses distinct up to MaxVenue. RangeNet's quality drops
// by 5 a bay, from 145 at bay 1 to 35 at bay 23, and starts again from 150 at bay 24.
DeviceSpec SimulatedBluetooth::VenueMonitor(int number) {
    const int octets = 0x5000 + number;
    DeviceSpec spec;
    spec.address = QStringLiteral("c4:4f:33:%1:%2:%3")
                       .arg((octets >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
                       .arg(octets & 0xFF, 2, 16, QLatin1Char('0'))
                       .arg(number & 0xFF, 2, 16, QLatin1Char('0'));
    spec.id = QStringLiteral("BluetoothLE#BluetoothLE00:1a:7d:da:71:13-") + spec.address;
    spec.name = QStringLiteral("QX-%1").arg(5000 + number);
    spec.paired = true;
    // Stays between 41 and 100: bay 5 has 100 - 35 = 65, bay 9 has 100 - 63 % 60 = 97.
    spec.batteryLevel = quint8(100 - (number * 7) % 60);
    // The bays nearest the clubhouse hear the venue's network best.
    spec.accessPoints = {
        {"RangeNet", quint8(150 - (number * 5) % 120), 3, QStringLiteral("birdie2024")},
        {QStringLiteral("Bay-%1").arg(number).toLatin1(), 90, 3,
         QStringLiteral("bay-%1-pass").arg(number)},
        {"Clubhouse Guest", 60, 0, QString()},
    };
    return spec;
}

std::shared_ptr<SimulatedBluetooth> SimulatedBluetooth::WithVenue(int count, Timing timing) {
    auto sim = std::make_shared<SimulatedBluetooth>(timing);
    for (int number = 1; number <= count; ++number) {
        sim->AddDevice(VenueMonitor(number));
    }
    return sim;
}

std::shared_ptr<SimulatedBluetooth> SimulatedBluetooth::WithVenueDemo(int count, Timing timing) {
    auto sim = std::make_shared<SimulatedBluetooth>(timing);
    for (int number = 1; number <= count; ++number) {
        DeviceSpec spec = VenueMonitor(number);
        if (number == WrongPasswordBay) {
            // Relies on VenueMonitor listing RangeNet first. The name still matches, so
            // JoinOutcome answers FailedToConnect and not Error.
            spec.accessPoints.first().password = QStringLiteral("birdie2023");
        }
        if (number == LeavesRangeBay) {
            // Every attempt the command line's retries make; back before the next one.
            spec.vanishOnJoin = 1000;
            spec.awayMs = 200;
        }
        // Kept because the spec is moved into AddDevice, while the faults below still need the id
        // as their target.
        const QString id = spec.id;
        sim->AddDevice(std::move(spec));
        Fault busy;
        // Fault::times stays at -1 here, so the busy bay refuses every access request; the other
        // one sets it to 1 and lets the second request through.
        busy.access = platform::DeviceAccessStatus::DeniedBySystem;
        if (number == BusyBay) {
            sim->Inject(Op::DeviceRequestAccess, busy, id);
        } else if (number == BusyOnceBay) {
            busy.times = 1;
            sim->Inject(Op::DeviceRequestAccess, busy, id);
        }
    }
    return sim;
}

// The name with the accented letter holds it as the two bytes c3 a9, and JoinOutcome compares
// bytes, so a client has to write back exactly those. RangeNet is listed twice, with qualities 118
// and 140.
QList<AccessPoint> SimulatedBluetooth::DemoAccessPoints() {
    // Security: 0 None, 1 WEP, 2 WPA1, 3 WPA2, 4 WPA3.
    return {
        {"RangeNet", 118, 3, QStringLiteral("birdie2024")},
        {"Clubhouse Guest", 86, 0, QString()},
        {"ProShop-5G", 72, 4, QStringLiteral("eagle-eye-77")},
        {"Caf\xC3\xA9 Range", 64, 3, QStringLiteral("espresso!")},
        {"OldBarn", 51, 1, QStringLiteral("12345")},
        {"RangeNet", 140, 3, QStringLiteral("birdie2024")},  // same network, second radio
        {"Maintenance", 38, 2, QStringLiteral("mower-shed")},
        {"Parking Lot", 17, 3, QStringLiteral("valet-only")},
    };
}

QByteArray SimulatedBluetooth::AccessPointListValue(const QList<AccessPoint>& accessPoints) {
    return detail::EncodeAccessPoints(accessPoints);
}

void SimulatedBluetooth::AddDevice(DeviceSpec spec) {
    detail::EnterRange(*state_, std::move(spec));
}

void SimulatedBluetooth::RemoveDevice(const QString& id) {
    detail::LeaveRange(*state_, id);
}

namespace detail {

// The spec is copied into the device, not moved, because the broadcast after the lock still needs
// it. The profile is built anew on each entry, so services removed or duplicated earlier do not
// carry over when a device returns.
void EnterRange(State& state, DeviceSpec spec) {
    {
        std::lock_guard lock(state.fleet->mutex);
        DeviceState device;
        device.services = ProfileOf(spec);
        device.spec = spec;
        state.fleet->Add(std::move(device));
    }
    BroadcastAdded(state, spec);
}

// The device and its links leave the fleet in one locked step, then the watchers hear of it, and
// last each link end is told that it is lost.
void LeaveRange(State& state, const QString& id) {
    QList<std::shared_ptr<LinkEnd>> lost;
    {
        std::lock_guard lock(state.fleet->mutex);
        state.fleet->Remove(id);
        state.fleet->links.removeIf([&](const auto& link) {
            if (link.first != id) {
                // Entries of other devices go too once their link end no longer exists, which
                // keeps the list from filling with dead ones.
                return link.second.expired();
            }
            if (auto end = link.second.lock()) {
                // The strong pointer keeps the link end alive until Lose has run, after the lock
                // is released.
                lost.append(std::move(end));
            }
            return true;
        });
    }
    BroadcastRemoved(state, id);
    for (const auto& end : lost) {
        end->Lose(*state.fleet);
    }
}

}  // namespace detail

namespace {
// Applies `change` to the device under the lock; false when there is no such device.
template <typename Change>
bool ChangeDevice(detail::Fleet& fleet, const QString& id, Change change) {
    std::lock_guard lock(fleet.mutex);
    DeviceState* device = fleet.Find(id);
    if (device) {
        // Runs with the fleet's mutex held, so a change should touch only the device it is given
        // and leave broadcasting to the caller.
        change(*device);
    }
    return device != nullptr;
}
}  // namespace

void SimulatedBluetooth::RenameDevice(const QString& id, const QString& name) {
    // An unknown id raises no update. The lock is already released when the broadcast starts.
    if (ChangeDevice(*state_->fleet, id, [&](DeviceState& d) { d.spec.name = name; })) {
        detail::BroadcastUpdate(*state_, id, {{platform::DeviceProperty::ItemNameDisplay, name}});
    }
}

void SimulatedBluetooth::SetPaired(const QString& id, bool paired) {
    if (ChangeDevice(*state_->fleet, id, [&](DeviceState& d) { d.spec.paired = paired; })) {
        detail::BroadcastUpdate(*state_, id, {{platform::DeviceProperty::IsPaired, paired}});
    }
}

void SimulatedBluetooth::StreamUpdates(int updatesPerSecond, int durationMs) {
    detail::StreamUpdates(*state_, updatesPerSecond, durationMs);
}

// Copies of the specs as they stand now, including a later name, the current connection status and
// the joins still left to vanish in.
QList<DeviceSpec> SimulatedBluetooth::Devices() const {
    std::lock_guard lock(state_->fleet->mutex);
    QList<DeviceSpec> specs;
    for (const auto& device : state_->fleet->devices) {
        specs.append(device.spec);
    }
    return specs;
}

bool SimulatedBluetooth::RadioIsOn() const {
    std::lock_guard lock(state_->fleet->mutex);
    return state_->fleet->radioOn;
}

// When going off, the flag and the list of links change under one lock; then the running watchers
// end, and after them the links are lost. Switching on only sets the flag, and the last loop has
// nothing to do.
void SimulatedBluetooth::SetRadioOn(bool on) {
    QList<std::shared_ptr<detail::LinkEnd>> lost;
    {
        std::lock_guard lock(state_->fleet->mutex);
        state_->fleet->radioOn = on;
        if (!on) {
            // A radio that goes off takes every link with it.
            for (const auto& link : state_->fleet->links) {
                if (auto end = link.second.lock()) {
                    // Collected here and told after the lock is released, as in LeaveRange.
                    lost.append(std::move(end));
                }
            }
            state_->fleet->links.clear();
        }
    }
    if (!on) {
        detail::AbortRunning(*state_, RadioOffReason);
    }
    for (const auto& end : lost) {
        end->Lose(*state_->fleet);
    }
}

// Closes nothing: links above a lowered cap stay open, and FromIdAsync refuses new ones while the
// number open is at or over the cap.
void SimulatedBluetooth::SetLinkCap(int links) {
    std::lock_guard lock(state_->fleet->mutex);
    state_->fleet->linkCap = links;
}

void SimulatedBluetooth::AbortWatchers() {
    detail::AbortRunning(*state_, {});
}

void SimulatedBluetooth::Inject(Op op, Fault fault, QString target) {
    std::lock_guard lock(state_->fleet->mutex);
    // Parsed before the target is moved into the record. A target that is not a UUID, such as a
    // device id, gives a null QUuid.
    const QUuid targetUuid = QUuid::fromString(target);
    // Appended, so the list keeps the order of injection that decides between several matching
    // faults.
    state_->fleet->faults.append({op, std::move(fault), std::move(target), targetUuid});
    // Called under the same lock after each change to the faults or to keepLog; a new method that
    // changes either should do the same.
    state_->fleet->UpdateCountOnly();
}

void SimulatedBluetooth::ClearFaults() {
    std::lock_guard lock(state_->fleet->mutex);
    state_->fleet->faults.clear();
    state_->fleet->UpdateCountOnly();
}

// Like the other structure methods below, does nothing for an unknown id and raises no event. The
// change lasts until the device leaves range, since EnterRange starts from ProfileOf again.
void SimulatedBluetooth::RemoveService(const QString& deviceId, QUuid service) {
    ChangeDevice(*state_->fleet, deviceId, [&](DeviceState& d) {
        d.services.removeIf([&](const auto& s) { return s.uuid == service; });
    });
}

void SimulatedBluetooth::DuplicateService(const QString& deviceId, QUuid service) {
    // Only marks the UUID; the list of services keeps its one entry, and marking it twice changes
    // nothing.
    ChangeDevice(*state_->fleet, deviceId,
                 [&](DeviceState& d) { d.duplicateServices.insert(service); });
}

void SimulatedBluetooth::RemoveCharacteristic(const QString& deviceId, QUuid characteristic) {
    ChangeDevice(*state_->fleet, deviceId, [&](DeviceState& d) {
        // The owning service is not given, so each one is searched and every match goes.
        for (auto& service : d.services) {
            service.characteristics.removeIf(
                [&](const auto& c) { return c.uuid == characteristic; });
        }
    });
}

void SimulatedBluetooth::DuplicateCharacteristic(const QString& deviceId, QUuid characteristic) {
    ChangeDevice(*state_->fleet, deviceId,
                 [&](DeviceState& d) { d.duplicateCharacteristics.insert(characteristic); });
}

void SimulatedBluetooth::SetCharacteristicProperties(
    const QString& deviceId, QUuid characteristic,
    platform::GattCharacteristicProperties properties) {
    ChangeDevice(*state_->fleet, deviceId, [&](DeviceState& d) {
        for (auto& service : d.services) {
            for (auto& c : service.characteristics) {
                if (c.uuid == characteristic) {
                    c.properties = properties;
                }
            }
        }
    });
}

// The value hides the one ReadValue would work out from the spec. For the Wi-Fi status it lasts
// until the next status change, when SetStatus removes it.
void SimulatedBluetooth::SetValue(const QString& deviceId, QUuid characteristic, QByteArray value) {
    ChangeDevice(*state_->fleet, deviceId,
                 [&](DeviceState& d) { d.values.insert(characteristic, value); });
}

void SimulatedBluetooth::Notify(const QString& deviceId, QUuid characteristic, QByteArray value) {
    // Even without a delay this is queued and not raised inside the call.
    detail::NotifyLater(*state_, deviceId, characteristic, std::move(value), 0, true);
}

QList<OpRecord> SimulatedBluetooth::Operations() const {
    std::lock_guard lock(state_->fleet->mutex);
    // A buffer of its own, so the caller's copy never shares one with the simulator's log.
    const auto& operations = state_->fleet->operations;
    return QList<OpRecord>(operations.cbegin(), operations.cend());
}

void SimulatedBluetooth::KeepOperationLog(bool keep) {
    std::lock_guard lock(state_->fleet->mutex);
    state_->fleet->keepLog = keep;
    state_->fleet->UpdateCountOnly();
    // Switching the log off also drops what it holds; the counts stay.
    if (!keep) {
        state_->fleet->operations.clear();
    }
}

std::int64_t SimulatedBluetooth::OperationCount(Op op) const {
    std::lock_guard lock(state_->fleet->mutex);
    // Indexed by the numeric value of Op, so the array needs an entry for each enumerator, a newly
    // added one included.
    return state_->fleet->operationCounts[std::size_t(op)];
}

// Resets only what was observed: faults, devices and open links stay as they are.
void SimulatedBluetooth::ClearOperations() {
    std::lock_guard lock(state_->fleet->mutex);
    state_->fleet->operations.clear();
    for (auto& count : state_->fleet->operationCounts) {
        count = 0;
    }
    state_->fleet->roundTrips = 0;
}

std::int64_t SimulatedBluetooth::RoundTripCount() const {
    return state_->fleet->roundTrips;
}

void SimulatedBluetooth::SetMtu(int mtu) {
    // A smaller value is raised to the default, so 10 becomes 23. Links already opened keep the
    // MTU that FromIdAsync copied into them.
    state_->fleet->mtu = std::max(mtu, DefaultMtu);
}

int SimulatedBluetooth::OpenDevices() const {
    std::lock_guard lock(state_->fleet->mutex);
    return state_->fleet->openDevices;
}

void SimulatedBluetooth::SetTiming(Timing timing) {
    std::lock_guard lock(state_->fleet->mutex);
    state_->fleet->timing = timing;
}

bool SimulatedBluetooth::Idle() const {
    // Both have to be idle: the worker holds work that is due later, the timers hold completions
    // still on their way to the event loop.
    return state_->worker.Idle() && state_->timers->Idle();
}

std::optional<std::chrono::steady_clock::time_point> SimulatedBluetooth::NextDue() const {
    return state_->worker.NextDue();
}

void SimulatedBluetooth::Hurry() {
    if (const auto due = state_->worker.NextDue()) {
        // If the earliest work is due in 300 ms and the next in 500, the first becomes due now and
        // the second in 200. With nothing queued, time does not move.
        Advance(*due - std::chrono::steady_clock::now());
    }
}

void SimulatedBluetooth::Advance(std::chrono::steady_clock::duration by) {
    state_->worker.Advance(by);
}

void SimulatedBluetooth::RunDue() {
    state_->worker.RunDue();
}

// The filter, the properties and the kind are not used here, so they do not narrow what the
// watcher is made for.
std::shared_ptr<platform::DeviceWatcher> SimulatedBluetooth::CreateWatcher(
    QString, QStringList, platform::DeviceInformationKind) {
    detail::ServeNow(*state_, Op::CreateWatcher, false);
    return detail::MakeWatcher(state_);
}

// Works in three steps: price the connection from the fleet as it is now, wait for it, then check
// the fleet again and take a link. The id is taken by value because the coroutine still needs it
// after the wait.
QCoro::Task<std::shared_ptr<platform::BluetoothLEDevice>> SimulatedBluetooth::FromIdAsync(
    QString deviceId) {
    std::weak_ptr<detail::State> weak = state_;  // `this` may be gone when the wait ends
    // Opening connects and discovers the device's services on its new link; an adapter that
    // holds all the links it can refuses at once.
    detail::Cost cost{std::make_shared<detail::Link>()};
    {
        std::lock_guard lock(state_->fleet->mutex);
        // Fixed for this link from here on; the discovery cost below is worked out with the same
        // figure.
        cost.link->mtu = state_->fleet->mtu;
        const DeviceState* device = state_->fleet->Find(deviceId);
        // An unknown device, or an adapter that is already full, pays neither connection time nor
        // discovery.
        if (device && state_->fleet->openDevices < state_->fleet->linkCap) {
            cost.roundTrips = detail::DiscoveryRoundTrips(device->services, cost.link->mtu);
            cost.setUpMs = state_->fleet->timing.connectMs;
        }
    }
    detail::Serving serving(weak, detail::Call(Op::FromId, deviceId, {}, {}), {}, nullptr, cost);
    const detail::Served served = co_await serving;
    // Checked before the state is used. From here on the code goes through served.state, not
    // through the members of this object.
    if (served.closed || (served.fault && served.fault->returnNothing)) {
        co_return std::shared_ptr<platform::BluetoothLEDevice>{};
    }
    DeviceSpec spec;
    bool refused = false;
    {
        std::lock_guard lock(served.state->fleet->mutex);
        const DeviceState* device = served.state->fleet->Find(deviceId);
        // The device may have left range during the wait.
        if (!device) {
            co_return std::shared_ptr<platform::BluetoothLEDevice>{};
        }
        spec = device->spec;
        // Asked again because other openings may have finished meanwhile. With a cap of 5 and 4
        // links open, two calls made together both pass the first check; the one that finishes
        // first takes the fifth link and the other is refused here.
        refused = served.state->fleet->openDevices >= served.state->fleet->linkCap;
        if (!refused) {
            // Counted under the same lock as the check, so two openings cannot both take the last
            // link.
            ++served.state->fleet->openDevices;
        }
    }
    // A refused opening still returns a device object, but it has not been counted as a link.
    co_return detail::OpenDevice(weak, spec, refused, std::move(cost.link));
}

}  // namespace sim
