#pragma once

#include "platform/Gatt.h"
#include "protocol/Codecs.h"
#include "protocol/GattProfile.h"
#include "protocol/WifiTypes.h"
#include "provisioning/Outcome.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUuid>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// One launch monitor from open to teardown, without any user interface: the configuration page
// shows one session, the command line and the fleet runner drive many.
namespace provisioning {

// How often the status is read when it is not notified, and how long the waits for the device's
// answers last: longer than any real join or scan takes.
inline constexpr std::chrono::milliseconds kStatusPollInterval{1000};
inline constexpr std::chrono::milliseconds kJoinResultDeadline{60000};
inline constexpr std::chrono::milliseconds kScanResultDeadline{30000};

struct Timings {
    std::chrono::milliseconds statusPoll = kStatusPollInterval;
    std::chrono::milliseconds joinResult = kJoinResultDeadline;
    std::chrono::milliseconds scanResult = kScanResultDeadline;
};

// What the connect sequence does besides finding what Scan and Join need. The window shows every
// value and takes the whole sequence (the default); a face that reports only a result leaves out
// what it never shows, since a link serves one request at a time and each of them is a wait.
struct Sequence {
    bool battery = true;            // find the battery service, read the level and follow it
    bool readStatus = true;         // read the Wi-Fi status (a join follows it in any case)
    bool readConfiguration = true;  // read the configuration the device holds
    // Connect ends once the scanner state is subscribed to, and the status is subscribed to after
    // the scan request is written (or before a join without one), so the device scans while the
    // link serves the rest.
    bool scanFirst = false;
    // Close switches each subscription off before closing the device; without, the subscriptions
    // end with the link.
    bool unsubscribe = true;
    // Subscribe to the values that change; a face that reads them once and neither scans nor
    // joins leaves it out (a scan then ends at once: the device could not say when it is done).
    bool follow = true;

    // What a face that reports only the outcome of a scan or a join needs.
    static Sequence ResultOnly();
};

// A session starts empty; Connect opens a launch monitor by its device id, and every later
// Connect resets what the session held first. Everything happens on the thread the session was
// created on (the application's main thread): operations resume there and every signal is
// emitted there. Messages and their order are the window's, so a command line reports what the
// window would show.
//
// Every wait ends: by the device's answer, by a lost link (Disconnected, with the message "The
// launch monitor disconnected."), or by a deadline (Timings).
//
// Lifetime: Create hands out the only owning pointer. Dropping it tears the session down in the
// background (unsubscribes, closes the device), even while operations of its own still run.
// Of work that ends after the session was left (Close), nothing is kept: a device that finishes
// opening is closed at once, a subscription that succeeds is switched off again, and no scan
// is started. The background teardown needs the event loop to run; a program that is
// about to end awaits Close() instead of dropping the session.
//
// Typical use (a command line):
//     auto session = provisioning::Session::Create();
//     connect(session.get(), &Session::Message, ...);
//     const Outcome opened = co_await session->Connect(id);
//     auto scanned = qCoro(session.get(), &Session::ScanFinished);
//     if ((co_await session->Scan()).Ok()) { co_await scanned; }  ... session->Networks()
//     auto joined = qCoro(session.get(), &Session::JoinFinished);
//     if ((co_await session->Join(network, password)).Ok()) { co_await joined; }
//     co_await session->Close();
//
// Every step's outcome comes as Reported (before the Message it is said with, when it is said),
// and each operation ends with one: Connect's result, ScanFinished, JoinFinished.
class Session final : public QObject, public std::enable_shared_from_this<Session> {
    Q_OBJECT
public:
    using WifiMode = protocol::WifiMode;

    static std::shared_ptr<Session> Create();
    ~Session() override;

    // ---- Operations -------------------------------------------------------------------------

    // The connect sequence: resets the previous connection, opens the device, asks for access,
    // finds the battery and launch monitor services and their characteristics, reads battery,
    // status and configuration, and starts the subscriptions (which complete on their own).
    // Waits with "Connecting to Bluetooth..." and ends the wait when done, except when the reset
    // fails ("Error: Unable to reset state, try again."). Every problem is a Message; it raises
    // only for a failing reset and for an opening failure other than a switched-off radio.
    // Gives Done when the session can scan and join, else what stopped it.
    QCoro::Task<Outcome> Connect(QString deviceId);
    // Writes the scan request. The device's scanner state then drives the rest: a wait while it
    // scans, NetworksChanged with the list it found, and ScanFinished; a failed or empty scan,
    // or none reported within the scan deadline, is an error Message. Does nothing when the
    // device has no scanner state characteristic, the link is lost or the session was left.
    // Gives Done at ScanRequest once the request is written (ScanFinished follows), else why no
    // scan is under way; a device whose scanner state could not be subscribed to is not asked,
    // since it could never say that its scan has ended.
    QCoro::Task<Outcome> Scan();
    // Writes a connection configuration (client mode: join `network` with `password`: the
    // network's name in the bytes of its record, the password as UTF-8; TypedNetwork() makes the
    // record of a name typed in) and waits with "Connecting to WIFI..." until the device reports
    // a status other than
    // "Connecting"; JoinFinished tells how it ended. Without a notification the status is read
    // about once a second until it is final; after the join deadline the wait ends with "The
    // launch monitor did not report a result." (a status that comes later is still announced).
    // The password is never kept or reported. Gives Done at ConfigurationWrite once the
    // configuration is written (JoinFinished follows), else the failure JoinFinished also gives.
    QCoro::Task<Outcome> Join(protocol::AccessPointRecord network, QString password,
                              WifiMode mode = WifiMode::Client);
    // Leaves the session: unsubscribes everything, closes services and device. True when every
    // subscription was switched off cleanly.
    QCoro::Task<bool> Close();

    // ---- What is known ----------------------------------------------------------------------

    QString DeviceId() const { return deviceId_; }
    // For tests and tools with their own patience; takes effect for the next wait.
    void SetTimings(Timings timings) { timings_ = timings; }
    // Takes effect at the next Connect.
    void SetSequence(Sequence sequence) { sequence_ = sequence; }
    // Whether Scan and Join have what they need (the connect sequence found their
    // characteristics and the session has not been torn down since).
    bool CanScan() const { return _wifiScannerStateCharacteristic && !linkLost_; }
    bool CanJoin() const { return _wifiConfigCharacteristic != nullptr; }
    bool LinkLost() const { return linkLost_; }
    std::optional<protocol::BatteryLevel> Battery() const { return battery_; }
    std::optional<protocol::ConnectionStatus> WifiStatus() const { return wifiStatus_; }
    // The networks of the last list read, in the device's order, duplicates removed.
    QList<protocol::AccessPointRecord> Networks() const { return networks_; }
    bool Joining() const { return joining_; }

Q_SIGNALS:
    // The outcome of a step, as it comes about.
    void Reported(const provisioning::Outcome& outcome);
    // A message for the operator, in the words the window shows: MessageFor(outcome).
    void Message(const QString& text, provisioning::MessageKind kind);
    // A wait starts (busy, with its text) or ends (not busy; the text is empty then).
    void BusyChanged(bool busy, const QString& text);
    void BatteryLevelChanged(const protocol::BatteryLevel& level);
    void WifiStatusChanged(const protocol::ConnectionStatus& status);
    // The list read after a finished scan (it replaces the previous one).
    void NetworksChanged(const QList<protocol::AccessPointRecord>& networks);
    // A scan ended: Done at NetworkList when a list with networks was read.
    void ScanFinished(const provisioning::Outcome& outcome);
    // A join ended: Connected, WrongPassword, NetworkError (the device's final state), or what
    // kept it from a result.
    void JoinFinished(const provisioning::Outcome& outcome);
    // The scanner state subscription has come to an end, switched on or not (internal: a scan
    // request waits for it).
    void ScannerSubscriptionSettled();
    // The link to the device dropped (it left range, or the adapter went off). The session has
    // let go of the device; Connect again to carry on.
    void Disconnected();

public:
    // ---- The connection's parts --------------------------------------------------------------
    // Named after the device profile they handle. Public for tests and diagnostics; callers use
    // the operations above.

    // One subscribed characteristic and the token of the handler attached to it.
    struct Registration {
        std::shared_ptr<platform::GattCharacteristic> characteristic;
        platform::EventToken token = 0;
    };

    // Unsubscribes every recorded characteristic (also those recorded while it runs), clears
    // the configuration characteristic and closes the services and the device. Raises when a
    // descriptor write raises.
    QCoro::Task<bool> ClearBluetoothLEDeviceAsync();
    // Starts the subscription and returns; its report comes as a Message.
    void RegisterForNotifications(std::shared_ptr<platform::GattCharacteristic> characteristic);
    // Starts the status subscription that scanFirst held back, if any.
    void RegisterDeferredStatus();
    void AddValueChangedHandler(std::shared_ptr<platform::GattCharacteristic> characteristic);
    // The status can be read but not followed: says why (a status's name, or in words).
    void StatusUnfollowed(std::optional<platform::GattCommunicationStatus> status, QString reason);
    void RemoveValueChangedHandler(std::shared_ptr<platform::GattCharacteristic> characteristic);
    // Hands a changed value to its decoder, chosen by the characteristic's UUID.
    void RouteCharacteristicValue(std::shared_ptr<platform::GattCharacteristic> sender,
                                  QByteArray value);
    // Decodes an access-point list and announces it.
    void ParseWifiScannerApList(QByteArray value);

    std::shared_ptr<platform::BluetoothLEDevice> bluetoothLeDevice;
    std::shared_ptr<platform::GattDeviceService> _lmService;
    std::shared_ptr<platform::GattDeviceService> _batteryService;
    std::shared_ptr<platform::GattCharacteristic> _wifiScannerApListCharacteristic;
    std::shared_ptr<platform::GattCharacteristic> _wifiScannerStateCharacteristic;
    std::shared_ptr<platform::GattCharacteristic> _wifiConfigCharacteristic;
    std::vector<Registration> registeredCharacteristics;

private:
    Session();

    QCoro::Task<> ConnectDevice(std::shared_ptr<platform::BluetoothLEDevice> device);
    QCoro::Task<> ConnectBatteryService();
    QCoro::Task<> ConnectLaunchMonitorService();
    QCoro::Task<> Subscribe(std::shared_ptr<platform::GattCharacteristic> characteristic,
                            std::uint64_t generation);
    QCoro::Task<> ReadBleWifApList();
    QCoro::Task<Outcome> WriteWithReport(
        std::shared_ptr<platform::GattCharacteristic> characteristic, QByteArray value, Step step);
    QCoro::Task<> CloseAfterDrop();
    QCoro::Task<> PollStatus();
    void PollTick();
    void JoinDeadlinePassed();
    void ScanDeadlinePassed();
    void StopFollowing();
    void WatchLink(const std::shared_ptr<platform::BluetoothLEDevice>& device);
    void OnLinkStatus(const std::shared_ptr<platform::BluetoothLEDevice>& device,
                      platform::BluetoothConnectionStatus status);
    void LoseLink();
    void Characteristic_ValueChanged(std::shared_ptr<platform::GattCharacteristic> sender,
                                     platform::GattValueChangedEventArgs args);
    // Routes the values that have arrived, in the order they arrived.
    void DeliverArrivals();
    void ParseLaunchMonitorConnectionStatus(const QByteArray& value, Step step);
    void ParseBatteryLevel(const QByteArray& value, Step step);
    // Where a notified value arrives: the join or the scan that waits, if any.
    Step NotifiedStep() const;
    void ParseWifiScannerState(const QByteArray& value);
    void CloseConnection();
    void StartDetached(std::function<QCoro::Task<>()> work);
    void Dropped(std::shared_ptr<Session> self);
    void EndJoin(Outcome outcome);
    void EndScan(Outcome outcome);
    void Report(const Outcome& outcome);
    // Reports an outcome that leaves the connection unable to scan or join.
    void Stop(const Outcome& outcome);
    void SetWaiting(bool busy, const QString& text);

    struct Owner;

    const QUuid _lmServiceUuid = protocol::profile::LaunchMonitorService;
    const QUuid _wifiStatusCharacteristicUuid = protocol::profile::WifiStatusCharacteristic;
    const QUuid _wifiScannerApListCharacteristicUuid =
        protocol::profile::WifiScannerApListCharacteristic;
    const QUuid _wifiScannerStateCharacteristicUuid =
        protocol::profile::WifiScannerStateCharacteristic;
    const QUuid _wifiConfigCharacteristicUuid = protocol::profile::WifiConfigCharacteristic;

    // Changed values, handed over from the platform's threads, waiting for the main thread. One
    // work item delivers all that have come by then: a device that notifies fast sends many.
    struct Arrival {
        std::shared_ptr<platform::GattCharacteristic> sender;
        QByteArray value;
    };
    std::mutex arrivalsMutex_;
    std::deque<Arrival> arrivals_;
    bool deliveryPosted_ = false;  // a work item will deliver arrivals_

    // Kept for reading the status when it is not notified.
    std::shared_ptr<platform::GattCharacteristic> wifiStatusCharacteristic_;
    platform::EventToken linkToken_ = 0;

    Timings timings_;
    Sequence sequence_;
    // scanFirst: the status characteristic, subscribed to once the scan request is written.
    std::shared_ptr<platform::GattCharacteristic> deferredStatus_;
    QTimer pollTimer_;
    QTimer joinDeadline_;
    QTimer scanDeadline_;
    QString deviceId_;
    // Counts connects and closes: work that started under an earlier count belongs to a
    // connection that has been left, and must not touch the current one.
    std::uint64_t generation_ = 0;
    bool closed_ = false;
    bool joining_ = false;    // between Join and its JoinFinished
    bool following_ = false;  // the status is read until it is final
    bool statusNotified_ = false;
    bool polling_ = false;
    bool linkLost_ = false;
    bool configurationSent_ = false;    // by the join under way
    bool statusUnfollowed_ = false;     // the status can only be polled, not followed
    std::optional<Outcome> stopped_;    // what stopped the connect sequence under way
    Step connectStep_ = Step::Opening;  // where a failure raised in the sequence came from
    std::optional<Outcome> lostLink_;   // how the link went
    enum class Subscription { None, Pending, On, Failed };
    Subscription scannerSubscription_ = Subscription::None;
    std::optional<protocol::BatteryLevel> battery_;
    std::optional<protocol::ConnectionStatus> wifiStatus_;
    QList<protocol::AccessPointRecord> networks_;
};

}  // namespace provisioning
