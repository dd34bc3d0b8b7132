#pragma once

#include "platform/Bluetooth.h"

#include <QString>
#include <QStringList>

#include <memory>

// The operating system's Bluetooth LE stack through Qt Bluetooth: BlueZ over D-Bus on Linux,
// WinRT on Windows, CoreBluetooth on macOS.
//
// Device ids are the address string Qt reports for a device ("C0:FF:EE:00:10:47"); on macOS,
// where Qt sees no addresses, the device UUID CoreBluetooth assigns ("{6f1c...}").
//
// Watcher: one timed pass of QBluetoothDeviceDiscoveryAgent (low-energy method), by default
// 10 s (Options::discoveryTimeoutMs). Added for every LE device the pass reports, Updated when a
// report changes its name, pairing or connection state, EnumerationCompleted when the pass ends,
// Stopped with status Aborted when the agent reports an error (adapter missing or powered off
// included). Qt never reports devices going away, so Removed is not raised. After the pass the
// agent no longer listens, so later devices are not reported (the discovery page stops its
// watcher at that moment anyway).
//
// Record properties, as far as Qt can tell:
// - IsPaired: the stack's pairing state, never waited for on the user-interface thread. Linux:
//   BlueZ's Paired property of every device, from one asynchronous call at the start of a pass
//   and again when a device the last answer did not know turns up; such a device is Added once
//   its answer is in, and EnumerationCompleted waits for those. (Qt's pairingStatus would ask
//   BlueZ for its whole object list, and each device's address, on every report.) Windows:
//   QBluetoothLocalDevice::pairingStatus, once per device and pass (not tried). On macOS Qt has
//   no pairing API for LE devices and the system pairs on demand when the device asks for it, so
//   every device counts as paired and PairAsync answers AlreadyPaired.
// - IsConnected: the device is among QBluetoothLocalDevice::connectedDevices (Linux: BlueZ's
//   Connected property, any client's connection; Windows: Qt's view of connected devices; macOS:
//   always false, Qt lists none).
// The adapter: one QBluetoothLocalDevice for the process, made on first use; its host mode is
// followed by its signals, so the radio check before each operation asks the stack nothing
// (while no adapter is present, each check looks for one again).
// - IsConnectable: true for every device the pass saw advertising. Qt does not pass on whether
//   an advertisement was connectable, so this is the nearest honest reading everywhere.
// - DeviceAddress: the address string (empty on macOS).
// - SignalStrength: the RSSI in dBm when the device was first heard (null until then; one
//   update brings it for a device the stack knew from before). Not followed afterwards.
// The glyph is empty: Qt offers none.
//
// Opening a device (FromIdAsync) creates a QLowEnergyController, connects and discovers the
// services and their characteristics (without reading values). It gives none when the id is
// unknown to the stack. A device that cannot be reached still gives a device object, which then
// reports itself unreachable: access requests answer DeniedBySystem and lookups Unreachable.
//
// Mapping of Qt's outcomes onto the platform's statuses and error codes:
//
// | Qt outcome                                                  | platform result              |
// |-------------------------------------------------------------|------------------------------|
// | no adapter, adapter powered off (checked before opening a   | raises 0x800710DF            |
// | device or pairing), InvalidBluetoothAdapterError            | (DeviceNotAvailable)         |
// | controller UnknownRemoteDeviceError (id unknown to the      | FromIdAsync gives none       |
// | stack)                                                      |                              |
// | controller ConnectionError / UnknownError / connect timeout | device object, unreachable   |
// | controller disconnects by itself once open (device gone,    | ConnectionStatusChanged:     |
// | adapter off); not on Close() or closing a session           | Disconnected, raised once    |
// | a service's details cannot be read (discovery fails)        | its lookups: Unreachable     |
// | controller not connected (never was, or disconnected)       | status Unreachable; access   |
// |                                                             | DeniedBySystem               |
// | controller AuthorizationError (the link closed for want of  | waiting operations raise     |
// | authorization; Qt's BlueZ code never reports it)            | 0x80070005 (AccessDenied)    |
// | BlueZ refusals (NotAuthorized, NotPermitted, ...)           | the operation's error below  |
// | write to a characteristic that declares neither Write nor   | raises 0x80650003            |
// | WriteNoResponse (the device would refuse it)                | (AttWriteNotPermitted)       |
// | write of more than 512 bytes (no attribute holds that)      | raises 0x80650004            |
// |                                                             | (AttInvalidPdu)              |
// | CharacteristicReadError / CharacteristicWriteError /        | status ProtocolError (Qt     |
// | DescriptorWriteError (the device answered with an ATT error)| does not pass the ATT code)  |
// | OperationError (service not ready), no answer in time       | status Unreachable           |
// | CCCD write on a characteristic without a 0x2902 descriptor  | status ProtocolError         |
// | pairing: Paired / AuthorizedPaired                          | Paired                       |
// | pairing: already paired before the request                  | AlreadyPaired                |
// | pairing: PairingError, UnknownError, ends Unpaired          | Failed                       |
// | pairing: MissingPermissionsError                            | AccessDenied                 |
// | pairing: no answer in time                                  | AuthenticationTimeout        |
// | pairing while or after the backend object goes              | Failed                       |
// | opening while or after the backend object goes              | FromIdAsync gives none       |
// | read / write / CCCD write waiting when its service or device| status Unreachable           |
// | is closed, or the backend object goes (or started after)    |                              |
// | discovery agent error (any)                                 | watcher Stopped, Aborted     |
//
// Where Qt has no counterpart:
// - Cache modes: ignored. BlueZ keeps the services it resolved while connected; characteristic
//   reads always go to the device (Uncached holds; Cached reads the device as well).
// - Access requests: Allowed while the controller is connected, DeniedBySystem otherwise; Qt
//   has no per-app permission step.
// - Sessions: every service's session is the controller's connection; it is Active while
//   connected, and closing it disconnects the controller (on Linux BlueZ then drops the link
//   for every client, which releases a connection the device still reports).
// - Several services with one UUID: Qt keeps one per UUID, so lookups list at most one.
//
// Pairing: one request at a time on the adapter, the others wait their turn in the order they
// came (Qt's adapter object follows one pairing only, and its error signal names no device). A
// request past its deadline gives up its turn, though Qt's request is not withdrawn; a late
// error of it would be taken for the next request's answer.
//
// Every operation is one awaited result with a deadline, so no failure leaves a wait hanging,
// and every completion resumes on the user-interface thread from the event loop, never inside
// the Qt signal that produced it. Events are raised on the user-interface thread, where Qt
// delivers its signals. All objects must be used on that thread. A deadline ends the wait, not
// the request: Qt runs a device's GATT requests one at a time, so after an unanswered one the
// next requests on that device wait until Qt gives up on it (BlueZ: the D-Bus call timeout).
// Qt's answers name no request, only the characteristic (success) or the kind (failure); as Qt
// answers in the order it was asked, each answer goes to the oldest request it fits, and a
// request past its deadline keeps its place until its own answer comes and is dropped. Closing
// the device (leaving the configuration page) drops them.
//
// A deadline's timer dies with the application, so no wait is left to it alone: closing a
// service ends the operations waiting on it, closing a device (or its session) ends those of
// all its services, and destroying the backend object ends every open, pairing and operation
// of its objects still waiting, each with the outcome of a closed object (table above) and
// resumed from the event loop like any answer. Qt's request itself is not withdrawn (its late
// answer is dropped). Lookups and access requests never wait: they answer from what opening the
// device found.
namespace qtbt {

struct Options {
    int discoveryTimeoutMs = 10000;  // one watcher pass
    int connectTimeoutMs = 20000;    // connect, then service discovery, each
    int gattTimeoutMs = 10000;       // each read, write and CCCD write
    int pairTimeoutMs = 60000;       // leaves time to confirm a passkey in the system's agent
};

class QtBluetooth : public platform::BluetoothBackend {
public:
    explicit QtBluetooth(Options options = {});
    ~QtBluetooth() override;

    // Empty when a powered adapter is present; otherwise the text to show the operator:
    // NoAdapterProblem() or "Bluetooth radio is not on.".
    static QString AdapterProblem();
    static QString NoAdapterProblem();

    std::shared_ptr<platform::DeviceWatcher> CreateWatcher(
        QString aqsFilter, QStringList additionalProperties,
        platform::DeviceInformationKind kind) override;
    QCoro::Task<std::shared_ptr<platform::BluetoothLEDevice>> FromIdAsync(
        QString deviceId) override;
    // From the adapter's host mode as last signalled.
    bool RadioIsOn() const override;

    struct Registry;

private:
    std::shared_ptr<Registry> registry_;
};

// The backend as the application starts it: the backend, and what to tell the operator about
// the adapter (AdapterProblem(); `noAdapter` when there is none at all).
struct Opened {
    std::shared_ptr<platform::BluetoothBackend> backend;
    QString problem;
    bool noAdapter = false;
    // Lines naming each adapter with its address and state, for a diagnostics report.
    QStringList (*describeAdapters)() = nullptr;
};
Opened Open(const Options& options);

// The loadable module qxprov-qtbluetooth carries this backend for a program that loads Qt
// Bluetooth only when it is used; it exports Open under this name, with this signature. The
// module holds no copy of the platform layer: it takes it from the program that loads it.
inline constexpr char ModuleEntryName[] = "qxprov_qtbluetooth_open";
using ModuleEntry = void (*)(const Options& options, Opened& opened);

}  // namespace qtbt
