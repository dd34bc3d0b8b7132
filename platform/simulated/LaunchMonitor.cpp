// The launch monitor's side of the GATT profile: its services, the values it serves and what it
// does when it is written to.
#include "platform/simulated/State.h"

#include "protocol/GattProfile.h"

namespace sim::detail {
namespace {

using platform::GattCharacteristicProperties;
using protocol::Utilities;
namespace profile = protocol::profile;

constexpr std::uint16_t kGenericAccessService = 0x1800;
constexpr std::uint16_t kDeviceNameCharacteristic = 0x2A00;

// The first byte of a configuration write. OnWrite ignores a write whose mode is neither of these
// two.
constexpr quint8 kModeAccessPoint = 0x00;
constexpr quint8 kModeClient = 0x01;
// The scanner states share one characteristic: the client writes 1 to ask for a scan, and the
// device notifies 2 and then 3.
constexpr quint8 kScanRequest = 0x01;
constexpr quint8 kScanning = 0x02;
constexpr quint8 kScanFinished = 0x03;

// StatusValue keeps only the low four bits of a code, so a new one must stay below 16.
enum StatusCode : quint8 {
    Idle = 0,
    Connecting = 1,
    Connected = 2,
    FailedToConnect = 3,
    Error = 4
};

struct ConfigurationRequest {
    quint8 mode = 0;
    QByteArray ssid;
    QByteArray password;
};

// Mode byte, then the name and the password, each ended by a zero byte. A missing terminator
// ends the field with the value, as the device's parser does.
std::optional<ConfigurationRequest> ParseConfiguration(const QByteArray& value) {
    if (value.isEmpty()) {
        return std::nullopt;
    }
    ConfigurationRequest request;
    request.mode = quint8(value[0]);
    // The bytes 01 41 42 00 70 00 give the fields "AB" and "p" and an empty last one, which is not
    // used.
    const QList<QByteArray> fields = value.mid(1).split('\0');
    // QList::value gives an empty array for an index out of range, so a write that ends after the
    // name has an empty password.
    request.ssid = fields.value(0);
    request.password = fields.value(1);
    return request;
}

// As on a real access point, a name matches only byte for byte: a client that re-encodes a
// listed name asks for a network that does not exist.
bool SameSsid(const QByteArray& listed, const QByteArray& written) {
    return listed == written;
}

// FailedToConnect means that the name is listed but no entry takes the password, Error that the
// name is not listed at all. A name can be listed more than once, so a refusal by one entry does
// not end the search.
quint8 JoinOutcome(const QList<AccessPoint>& accessPoints, const ConfigurationRequest& request) {
    bool known = false;
    const QString password = QString::fromUtf8(request.password);
    for (const auto& ap : accessPoints) {
        if (SameSsid(ap.ssid, request.ssid)) {
            known = true;
            // An open network lets anyone in, whatever was typed.
            if (ap.security == 0 || ap.password == password) {
                return Connected;
            }
        }
    }
    return known ? FailedToConnect : Error;
}

// Runs on the simulator's thread, after the "Connecting" notification queued before it. The
// worker is joined before the rest of the state goes, so the state outlives this work.
void VanishMidJoin(State& state, const QString& deviceId, int afterMs) {
    State* shared = &state;
    state.worker.PostAfter(afterMs, [shared, deviceId] {
        DeviceSpec spec;
        {
            std::lock_guard lock(shared->fleet->mutex);
            const DeviceState* device = shared->fleet->Find(deviceId);
            if (!device) {
                return;
            }
            // Copied before LeaveRange removes the device, with vanishOnJoin already counted down
            // by OnWrite. Only the spec comes back: EnterRange builds a new DeviceState, so stored
            // values and the remembered configuration are gone.
            spec = device->spec;
        }
        LeaveRange(*shared, deviceId);
        spec.connectionStatus = Idle;  // it starts afresh when it comes back
        shared->worker.PostAfter(spec.awayMs, [shared, spec] { EnterRange(*shared, spec); });
    });
}

std::function<void(DeviceState&)> SetStatus(quint8 code) {
    return [code](DeviceState& device) {
        device.spec.connectionStatus = code;
        // ReadValue prefers a stored value to the spec, so one left here would hide the new status
        // from reads.
        device.values.remove(profile::WifiStatusCharacteristic);
    };
}

}  // namespace

QList<ServiceDef> ProfileOf(const DeviceSpec& spec) {
    using P = GattCharacteristicProperties;
    const ServiceDef battery{Utilities::ConvertShortToUuid(profile::BatteryService),
                             {{Utilities::ConvertShortToUuid(profile::BatteryLevelCharacteristic),
                               P::Read | P::Notify}}};
    if (!spec.launchMonitor) {
        return {{Utilities::ConvertShortToUuid(kGenericAccessService),
                 {{Utilities::ConvertShortToUuid(kDeviceNameCharacteristic), P::Read}}},
                battery};
    }
    return {battery,
            {profile::LaunchMonitorService,
             {{profile::WifiStatusCharacteristic, P::Read | P::Notify},
              {profile::WifiScannerApListCharacteristic, P::Read},
              {profile::WifiScannerStateCharacteristic, P::Write | P::Notify},
              {profile::WifiConfigCharacteristic, P::Read | P::Write}}}};
}

QByteArray StatusValue(quint8 code) {
    QByteArray value(3, '\0');
    value[0] = char(code & 0x0F);
    return value;
}

// A network "AB" with quality 90 and security 3 becomes 41 42 00 5a 03, and the list ends with one
// more 00 where the next name would start. An empty list is that single byte. Quality and security
// can be zero too, so a reader must take them by position.
QByteArray EncodeAccessPoints(const QList<AccessPoint>& accessPoints) {
    QByteArray value;
    for (const auto& ap : accessPoints) {
        value += ap.ssid;
        value += '\0';
        value += char(ap.quality);
        value += char(ap.security);
    }
    value += '\0';
    return value;
}

QByteArray ReadValue(const DeviceState& device, QUuid uuid) {
    // What SetValue or a client's write has stored comes before anything worked out from the spec.
    if (auto it = device.values.constFind(uuid); it != device.values.cend()) {
        return *it;
    }
    if (uuid == Utilities::ConvertShortToUuid(profile::BatteryLevelCharacteristic)) {
        return QByteArray(1, char(device.spec.batteryLevel));
    }
    if (uuid == profile::WifiStatusCharacteristic) {
        return StatusValue(device.spec.connectionStatus);
    }
    if (uuid == profile::WifiScannerApListCharacteristic) {
        return EncodeAccessPoints(device.spec.accessPoints);
    }
    if (uuid == profile::WifiConfigCharacteristic) {
        return device.configuration;
    }
    if (uuid == Utilities::ConvertShortToUuid(kDeviceNameCharacteristic)) {
        return device.spec.name.toUtf8();
    }
    // The scanner state ends up here unless SetValue gave it a value, as OnWrite does not store
    // what is written to it.
    return QByteArray(1, '\0');
}

// Copies what it needs under the lock, then queues its notifications with the lock released. A
// scan or a join is a pair of notifications, the second one delayed.
void OnWrite(State& state, const QString& deviceId, QUuid uuid, const QByteArray& value) {
    Timing timing;
    QList<AccessPoint> accessPoints;
    bool vanishes = false;
    {
        std::lock_guard lock(state.fleet->mutex);
        DeviceState* device = state.fleet->Find(deviceId);
        if (!device) {
            return;
        }
        timing = state.fleet->timing;
        accessPoints = device->spec.accessPoints;
        vanishes = uuid == profile::WifiConfigCharacteristic && device->spec.vanishOnJoin > 0 &&
                   !value.isEmpty() && quint8(value[0]) == kModeClient;
        // Counted at the write, not at the departure, so a second join written meanwhile sees the
        // lower number. A client-mode value always parses below, so each count taken leads to one
        // departure.
        if (vanishes) {
            --device->spec.vanishOnJoin;
        }
        if (uuid != profile::WifiScannerStateCharacteristic &&
            uuid != profile::WifiConfigCharacteristic) {
            device->values.insert(uuid, value);
            return;
        }
    }
    if (uuid == profile::WifiScannerStateCharacteristic) {
        // Only the single byte 01 starts a scan; any other value is dropped without an answer.
        if (value == QByteArray(1, char(kScanRequest))) {
            NotifyLater(state, deviceId, uuid, QByteArray(1, char(kScanning)), 0, false);
            NotifyLater(state, deviceId, uuid, QByteArray(1, char(kScanFinished)), timing.scanMs,
                        false);
        }
        return;
    }
    const auto request = ParseConfiguration(value);
    if (!request || (request->mode != kModeAccessPoint && request->mode != kModeClient)) {
        return;
    }
    // What a later read returns: joining "AB" leaves 01 41 42 00 00, the name with its terminator
    // and an empty password. Access point mode leaves three zero bytes.
    QByteArray remembered(1, char(request->mode));
    remembered += request->mode == kModeClient ? request->ssid : QByteArray();
    remembered += QByteArray(2, '\0');
    {
        std::lock_guard lock(state.fleet->mutex);
        // Looked up again because the lock was released in between and the device may have left
        // range.
        if (DeviceState* device = state.fleet->Find(deviceId)) {
            device->configuration = remembered;
        }
    }
    const QUuid status = profile::WifiStatusCharacteristic;
    if (request->mode == kModeAccessPoint) {
        NotifyLater(state, deviceId, status, StatusValue(Idle), 0, false, SetStatus(Idle));
        return;
    }
    NotifyLater(state, deviceId, status, StatusValue(Connecting), 0, false, SetStatus(Connecting));
    // Halfway through the join, 1580 ms with the demo's 3160, the device leaves, so no outcome is
    // queued for it.
    if (vanishes) {
        VanishMidJoin(state, deviceId, timing.joinMs / 2);
        return;
    }
    // Decided from the list copied at the write; a change to the networks during the join does not
    // alter the result.
    const quint8 outcome = JoinOutcome(accessPoints, *request);
    NotifyLater(state, deviceId, status, StatusValue(outcome), timing.joinMs, false,
                SetStatus(outcome));
}

}  // namespace sim::detail
