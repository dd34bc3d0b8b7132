#pragma once

#include "platform/Bluetooth.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

// A simulated Bluetooth LE neighbourhood: the application's built-in demo and the tests' double.
// Operations complete on the user-interface thread after the configured delay, always through
// the event loop (a zero delay still resumes the caller later, never inside the call); events
// (watcher events, value changes) are raised from one thread of the simulator's own, in order
// per watcher and per characteristic, with the watcher or characteristic as sender.
//
// Behaviour a real stack shows and the simulator copies:
// - An object whose device (or service) has been closed, or whose device has left radio range,
//   answers every status-returning operation with GattCommunicationStatus::Unreachable (lookups
//   with an empty list, access requests with DeviceAccessStatus::Unspecified) instead of raising.
//   Closing a device or a service while an operation on it is pending ends that operation at
//   once (from the event loop), Unreachable as well, as a real stack drops a closed
//   connection's requests. A closed characteristic gets no
//   notifications from the device any more.
// - The device notifies every characteristic object it has handed out for a UUID whose client
//   configuration (CCCD) is not None, as a real peripheral notifies the link, not one object.
// - Reading a characteristic without the Read property, writing one without Write, or enabling
//   notifications/indications it does not declare, completes with ProtocolError.
// - When the backend object is destroyed, operations still waiting for their answer end at once
//   (from the event loop) as for a closed object: statuses Unreachable, access Unspecified,
//   FromIdAsync none, pairing Failed. Operations started afterwards end the same way.
// - A write of more than 512 bytes (more than any attribute holds) raises
//   PlatformException(0x80650004, AttInvalidPdu) and never reaches the device.
// - With the radio off every device operation (open, access, lookups, reads, writes, CCCD
//   writes, pairing) and DeviceWatcher::Start raise PlatformException(0x800710DF,
//   RadioOffMessage). Creating a watcher and a record's glyph do not need the radio.
// - Reading the connection configuration returns the mode and the network name last written,
//   with the password left out, as a device that never reveals it would.
// - The object handed out second for a duplicated service or characteristic is a decoy: its
//   characteristic lookups give an empty list, its reads and writes ProtocolError, and it never
//   notifies. The first object of each lookup is always the real one.
// - As on a real stack, a watcher or characteristic whose last owner lets go of it while one of
//   its events is being raised is destroyed on the simulator's thread, with its handlers: a
//   handler should hold its page weakly, never own it.
namespace sim {

inline const QString RadioOffMessage = QStringLiteral("The device is not ready for use.");
// What a watcher ended by switching the radio off gives as its StopReason().
inline const QString RadioOffReason = QStringLiteral("Bluetooth radio is not on.");

struct Timing {
    int gattReplyMs = 0;  // one round trip on a link: a request and its response (see RoundTrips)
    int connectMs = 0;    // setting a link up, before the discovery of the device's services
    int scanMs = 0;       // scanner state 2 -> 3
    int joinMs = 0;       // configuration write -> "Connected"/"Failed to Connect"
    int pairMs = 0;       // pairing
    int advertiseMs = 0;  // spacing of the watcher's initial burst and of later updates
    // How long the first enumeration stays open after its burst: later events that fall inside
    // it come before EnumerationCompleted (the discovery page stops at completion, so the demo
    // needs this to show a name arriving and a device leaving).
    int settleMs = 0;
    static Timing Demo();     // real-time figures for the window
    static Timing Instant();  // zero delays for tests
};

struct AccessPoint {
    QByteArray ssid;  // one character per byte on the wire
    quint8 quality = 0;
    quint8 security = 0;  // 0 None .. 4 WPA3, anything else passes through
    QString password;     // what the simulated network accepts (an open one accepts any)
};

// One simulated device in radio range.
struct DeviceSpec {
    QString id;
    QString name;     // empty for a nameless device
    QString address;  // the record's DeviceAddress; made up from the id when empty
    bool paired = false;
    bool connectable = true;
    bool connected = false;
    bool launchMonitor = true;  // serves the launch monitor's GATT profile
    quint8 batteryLevel = 87;
    quint8 connectionStatus = 0;  // low four bits of the status word
    QList<AccessPoint> accessPoints;
    // Events the watcher raises after its initial burst (a name that arrives later, a device
    // that disappears).
    std::optional<QString> laterName;
    bool disappears = false;
    int laterMs = 0;  // how long after the burst those events come, on top of the spacing
    // Leaves radio range in the middle of each of its next `vanishOnJoin` joins, once it has
    // notified "Connecting", and comes back `awayMs` later (its links are lost meanwhile).
    int vanishOnJoin = 0;
    int awayMs = 0;
};

// Operations that faults can be injected into.
enum class Op {
    CreateWatcher,
    WatcherStart,
    WatcherStop,
    FromId,
    DeviceRequestAccess,
    GetServicesForUuid,
    GetServices,
    ServiceRequestAccess,
    GetCharacteristicsForUuid,
    Read,
    Write,
    WriteCccd,
    Pair,
    Glyph,
};

// What an injected fault does. The first set field wins, in this order: raise, returnNothing,
// status/access/pairing; delayMs adds to the operation's normal delay in every case. Of several
// faults matching one call, the one injected first that has calls left applies.
struct Fault {
    std::optional<std::int32_t> raise;  // raise PlatformException with this code...
    QString message = QStringLiteral("Simulated failure");  // ...and this text
    // FromId gives none; lookups give Success with an empty list; a read gives Success with an
    // empty value; a write or CCCD write gives Success but the device ignores it; an access
    // request gives DeviceAccessStatus::Unspecified; pairing gives Failed; a glyph is empty.
    // Watcher operations only honour `raise`.
    bool returnNothing = false;
    std::optional<platform::GattCommunicationStatus> status;
    std::optional<platform::DeviceAccessStatus> access;
    std::optional<platform::DevicePairingResultStatus> pairing;
    int delayMs = 0;
    int times = -1;  // how many matching calls it affects; -1 for all
};

// The link model. A link has one request in flight at a time: each open device serves its
// operations one after another, in the order they were made, each for the round trips it needs
// at Timing::gattReplyMs each, so operations started together (three subscriptions, say) wait
// for each other as on a real link. Only what reaches the radio costs round trips, as on the Qt
// Bluetooth backend: access requests and service and characteristic lookups are answered from
// what was discovered when the device was opened, and notifications need no answer; opening
// costs Timing::connectMs and then the discovery of the device's services (DiscoveryRoundTrips).
// Pairing takes Timing::pairMs off the link, and a delay injected as a fault is the device
// thinking: it delays its operation without holding the link.
inline constexpr int DefaultMtu = 23;  // until a client and the device agree on more
// Round trips for an operation on a value of `valueLength` bytes, at `mtu`: a read returns
// mtu - 1 bytes a response and goes on while a response comes back full (a long read); a write
// of more than mtu - 3 bytes is prepared in pieces of mtu - 5 and then executed (a long write); a
// write of more than 512 bytes is refused before anything is sent; a descriptor write is one
// request; the operations answered locally need none.
int RoundTrips(Op op, qsizetype valueLength, int mtu = DefaultMtu);
// Round trips to open `spec` once connected: the MTU exchange when `mtu` is above the default,
// then the discovery of its primary services, of each service's characteristics and of each
// notifying characteristic's descriptor. A discovery response holds as many entries of one UUID
// size as fit in mtu - 2 bytes, and each search ends with a request that finds nothing more.
int DiscoveryRoundTrips(const DeviceSpec& spec, int mtu = DefaultMtu);

// A record of one GATT operation the simulator served, for tests and the benchmark.
struct OpRecord {
    Op op;
    QString deviceId;
    QUuid uuid;        // service or characteristic, where there is one
    QByteArray value;  // written bytes, or the CCCD value as one byte
};

class SimulatedBluetooth : public platform::BluetoothBackend,
                           public std::enable_shared_from_this<SimulatedBluetooth> {
public:
    // Where the simulator raises its events: from a thread of its own, as a platform does, or
    // from its caller's thread, in RunDue() (a fuzz target, which then pays no thread switch per
    // event; every handler still sees its event from outside any call it made).
    enum class Thread { Own, Caller };
    explicit SimulatedBluetooth(Timing timing = Timing::Instant(), Thread thread = Thread::Own);
    ~SimulatedBluetooth() override;
    // The pace of the operations started from now on. User-interface thread, while Idle(): a
    // fuzz target sets each input's pace on one simulator instead of starting a new one.
    void SetTiming(Timing timing);

    // The demo fleet: "QX-1047" (paired), "QX-2210" (unpaired), a device with another name, a
    // nameless device that is later named "QX-3305", and one that disappears.
    static std::shared_ptr<SimulatedBluetooth> WithDemoFleet(Timing timing);
    static QList<AccessPoint> DemoAccessPoints();
    // The access-point list's value as a launch monitor serves it.
    static QByteArray AccessPointListValue(const QList<AccessPoint>& accessPoints);
    // A venue: `count` launch monitors "QX-5001", "QX-5002", ... (paired), each seeing the
    // venue's "RangeNet" (password as in the demo) at its own strength and a network of its own.
    // A few hundred bays is a large range; MaxVenue leaves room above that.
    static constexpr int MaxVenue = 1000;
    static std::shared_ptr<SimulatedBluetooth> WithVenue(int count, Timing timing);
    static DeviceSpec VenueMonitor(int number);  // from 1
    // The venue as an operator tries the window's venue page on it: most bays join, and a few
    // meet what a real range has in store, so that every kind of result shows. Bay 3 keeps an
    // older RangeNet password (a wrong password); bay 5 leaves radio range in the middle of
    // every join (the configuration sent, no result); bay 8 is held by another program (busy)
    // and bay 10 is, for its first attempt only. Bays beyond `count` are left out.
    static std::shared_ptr<SimulatedBluetooth> WithVenueDemo(int count, Timing timing);
    static constexpr int WrongPasswordBay = 3;
    static constexpr int LeavesRangeBay = 5;
    static constexpr int BusyBay = 8;
    static constexpr int BusyOnceBay = 10;

    // Fleet
    void AddDevice(DeviceSpec spec);
    // Raises Removed on a running watcher; every open link to the device drops (its device
    // objects report Disconnected and raise ConnectionStatusChanged).
    void RemoveDevice(const QString& id);
    void RenameDevice(const QString& id, const QString& name);  // raises Updated
    void SetPaired(const QString& id, bool paired);             // raises Updated
    // Advertising traffic, as a crowded venue makes it: for `durationMs` from now, every device
    // in range at the call reports `updatesPerSecond` signal-strength updates a second to each
    // running watcher, spread evenly over one-millisecond ticks. Each update is raised at its
    // time, so those falling inside a settle time come before EnumerationCompleted (a fleet
    // change above waits behind everything its watcher has queued, completion included).
    void StreamUpdates(int updatesPerSecond, int durationMs);
    QList<DeviceSpec> Devices() const;
    // Off: operations raise 0x800710DF, running watchers end as AbortWatchers() ends them, with
    // RadioOffReason, and every open link is lost (its device objects report Disconnected and
    // raise ConnectionStatusChanged); turning it on again brings no link back.
    void SetRadioOn(bool on);
    // How many links the adapter holds at once (5 unless set). A device opened while that many
    // are open is refused as a real adapter refuses it: FromIdAsync still gives a device, but
    // it cannot be reached (access DeniedBySystem, lookups and reads Unreachable) and holds no
    // link. A link is held from FromIdAsync until Close() or until the device leaves range.
    void SetLinkCap(int links);
    // The operating system ends every running watcher: status Aborted, then Stopped is raised.
    // Stop() on such a watcher raises 0x8000000D (illegal state change), as the platform may.
    // (Stop() on a running watcher: status Stopping at once, then Stopped as Stopped is raised;
    // events it had queued are dropped. Start() while Started, EnumerationCompleted or Stopping
    // raises 0x8000000D.)
    void AbortWatchers();

    // Faults. `target` narrows a fault to one device id, or to one service/characteristic UUID
    // in its text form; empty matches every call.
    void Inject(Op op, Fault fault, QString target = {});
    void ClearFaults();

    // GATT structure of a launch monitor
    void RemoveService(const QString& deviceId, QUuid service);
    void DuplicateService(const QString& deviceId, QUuid service);
    void RemoveCharacteristic(const QString& deviceId, QUuid characteristic);
    void DuplicateCharacteristic(const QString& deviceId, QUuid characteristic);
    void SetCharacteristicProperties(const QString& deviceId, QUuid characteristic,
                                     platform::GattCharacteristicProperties properties);
    void SetValue(const QString& deviceId, QUuid characteristic, QByteArray value);
    // Raises ValueChanged from the simulator's thread on every characteristic object with this
    // UUID that the device has handed out and that is still alive, subscribed or not and closed
    // or not (to exercise late notifications). The value is not stored: reads are unchanged.
    void Notify(const QString& deviceId, QUuid characteristic, QByteArray value);

    // Observation. Every call of an operation in Op is recorded when it is made, whatever its
    // outcome; the CCCD value is recorded as one byte. The log keeps the most recent
    // OperationLogLimit calls, so a long demo or a storm does not grow it for ever; the counts
    // cover every call. Both start again from nothing at ClearOperations.
    // Without a log (`keep` false, as the application's demo runs) only the counts are kept.
    static constexpr int OperationLogLimit = 10000;
    void KeepOperationLog(bool keep);
    QList<OpRecord> Operations() const;
    std::int64_t OperationCount(Op op) const;
    void ClearOperations();
    int OpenDevices() const;  // links held: devices opened and not yet closed or lost
    // Round trips the links have served since the start or ClearOperations, by the model above.
    std::int64_t RoundTripCount() const;

    // The MTU of links opened from now on (DefaultMtu unless set).
    void SetMtu(int mtu);

    // Nothing is due on the simulator's thread and no completion waits for the event loop: once
    // the loop has run what is posted, everything asked of the simulator so far has happened. A
    // delayed reply keeps it busy until its time.
    bool Idle() const;
    // When the earliest work queued on the simulator's thread is due (a delayed reply, a
    // notification, a device coming into range), if any is queued.
    std::optional<std::chrono::steady_clock::time_point> NextDue() const;
    // Time skips ahead to that work: it is due now, and what is queued after it keeps its
    // distance. The simulator's delays then cost no real time, and what they were there for, the
    // order and the spacing of events, is kept.
    void Hurry();
    // Time skips ahead by `by` for all work queued on the simulator's thread.
    void Advance(std::chrono::steady_clock::duration by);
    // With Thread::Caller: runs the work that is due now, on this thread.
    void RunDue();

    // BluetoothBackend
    std::shared_ptr<platform::DeviceWatcher> CreateWatcher(
        QString aqsFilter, QStringList additionalProperties,
        platform::DeviceInformationKind kind) override;
    QCoro::Task<std::shared_ptr<platform::BluetoothLEDevice>> FromIdAsync(
        QString deviceId) override;
    bool RadioIsOn() const override;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace sim
