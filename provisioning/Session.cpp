#include "provisioning/Session.h"

#include "platform/Bluetooth.h"
#include "platform/CoreDispatcher.h"
#include "platform/Detached.h"
#include "platform/PlatformException.h"
#include "protocol/Routing.h"

#include <QCoro/QCoroSignal>

#include <exception>
#include <utility>

namespace provisioning {

using platform::BluetoothCacheMode;
using platform::DeviceAccessStatus;
using platform::GattCharacteristic;
using platform::GattCharacteristicProperties;
using platform::GattClientCharacteristicConfigurationDescriptorValue;
using platform::GattCommunicationStatus;
using protocol::Utilities;

namespace {

using protocol::profile::WifiConfigCharacteristic;

// A failed request at `step`, with its status.
Outcome Failed(Step step, OutcomeKind kind, GattCommunicationStatus status,
               const QUuid& characteristic = {}) {
    Outcome outcome = At(step, kind);
    outcome.gattStatus = status;
    outcome.characteristic = characteristic;
    return outcome;
}

// An outcome about one characteristic: by default, a part of the launch monitor that is missing.
Outcome About(Step step, const QUuid& characteristic,
              OutcomeKind kind = OutcomeKind::NotLaunchMonitor) {
    Outcome outcome = At(step, kind);
    outcome.characteristic = characteristic;
    return outcome;
}

// How a join ends with the device in `state`.
Outcome JoinEnd(protocol::ConnectionState state) {
    Outcome outcome = At(Step::JoinResult, KindForJoinState(state));
    outcome.wifiStatus = state;
    outcome.configurationSent = true;
    return outcome;
}

Outcome RaisedHere(Step step, OutcomeKind kind = OutcomeKind::Unreachable) {
    return Raised(step, std::current_exception(), kind);
}

}  // namespace

Sequence Sequence::ResultOnly() {
    Sequence sequence;
    sequence.battery = false;
    sequence.readStatus = false;
    sequence.readConfiguration = false;
    sequence.scanFirst = true;
    return sequence;
}

// What the caller holds: when it goes, the session tears itself down, while its own work
// (which holds the session itself) may still be running.
struct Session::Owner {
    std::shared_ptr<Session> session;
    Owner() = default;
    Owner(const Owner&) = delete;
    Owner& operator=(const Owner&) = delete;
    ~Owner() {
        if (Session* s = session.get()) {
            s->Dropped(std::move(session));
        }
    }
};

Session::Session() {
    for (QTimer* timer : {&joinDeadline_, &scanDeadline_}) {
        timer->setSingleShot(true);
    }
    connect(&pollTimer_, &QTimer::timeout, this, &Session::PollTick);
    connect(&joinDeadline_, &QTimer::timeout, this, &Session::JoinDeadlinePassed);
    connect(&scanDeadline_, &QTimer::timeout, this, &Session::ScanDeadlinePassed);
}

std::shared_ptr<Session> Session::Create() {
    // deleteLater: the last reference may go on a platform thread, inside a raised event.
    std::shared_ptr<Session> session(new Session(), [](Session* s) { s->deleteLater(); });
    auto owner = std::make_shared<Owner>();
    owner->session = session;
    return std::shared_ptr<Session>(owner, session.get());
}

Session::~Session() {
    // Normally a teardown has released everything. What an operation that finished after it
    // left behind is released here, so a session that is gone never keeps a device open or a
    // handler attached.
    for (const Registration& entry : registeredCharacteristics) {
        entry.characteristic->ValueChanged.Remove(entry.token);
    }
    if (bluetoothLeDevice) {
        CloseConnection();
    }
}

void Session::Dropped(std::shared_ptr<Session> self) {
    auto* dispatcher = platform::CoreDispatcher::Main();
    if (dispatcher->HasThreadAccess()) {
        platform::StartDetached(self, [s = self.get()] { return s->CloseAfterDrop(); });
        return;
    }
    dispatcher->RunAsync(platform::CoreDispatcherPriority::Normal, [self] {
        platform::StartDetached(self, [s = self.get()] { return s->CloseAfterDrop(); });
    });
}

QCoro::Task<> Session::CloseAfterDrop() {
    if (!bluetoothLeDevice && registeredCharacteristics.empty()) {
        closed_ = true;
        ++generation_;
        Q_EMIT ScannerSubscriptionSettled();
        co_return;
    }
    try {
        (void)co_await Close();
    } catch (...) {
        // Nobody is left to tell; the device is closed all the same.
        CloseConnection();
    }
}

void Session::StartDetached(std::function<QCoro::Task<>()> work) {
    platform::StartDetached(shared_from_this(), std::move(work));
}

void Session::Report(const Outcome& outcome) {
    Q_EMIT Reported(outcome);
    const QString text = MessageFor(outcome);
    if (!text.isEmpty()) {
        Q_EMIT Message(text, MessageKindOf(outcome));
    }
}

void Session::Stop(const Outcome& outcome) {
    if (!stopped_) {
        stopped_ = outcome;
    }
    Report(outcome);
}

void Session::SetWaiting(bool busy, const QString& text) {
    Q_EMIT BusyChanged(busy, busy ? text : QString());
}

void Session::EndJoin(Outcome outcome) {
    if (!joining_) {
        return;
    }
    joining_ = false;
    joinDeadline_.stop();
    outcome.configurationSent = outcome.configurationSent || configurationSent_;
    Q_EMIT JoinFinished(outcome);
}

void Session::EndScan(Outcome outcome) {
    scanDeadline_.stop();
    Q_EMIT ScanFinished(outcome);
}

Step Session::NotifiedStep() const {
    if (joining_) {
        return Step::JoinResult;
    }
    return scanDeadline_.isActive() ? Step::Scanning : Step::None;
}

void Session::StopFollowing() {
    following_ = false;
    pollTimer_.stop();
}

// ---- Connect sequence -------------------------------------------------------------------------

QCoro::Task<Outcome> Session::Connect(QString deviceId) {
    // Each operation holds the session while it runs: the caller may drop its pointer at any
    // await, and the teardown that starts then must not free the session under this frame.
    const auto self = shared_from_this();
    SetWaiting(true, tr("Connecting to Bluetooth..."));
    const std::uint64_t generation = ++generation_;
    Q_EMIT ScannerSubscriptionSettled();  // a scan still waiting belongs to the last connection
    closed_ = false;
    linkLost_ = false;
    lostLink_.reset();
    stopped_.reset();
    scannerSubscription_ = Subscription::None;
    statusUnfollowed_ = false;
    deviceId_ = deviceId;

    const bool reset = co_await ClearBluetoothLEDeviceAsync();
    if (!reset) {
        const Outcome failed = At(Step::Reset, OutcomeKind::ResetFailed);
        Report(failed);
        co_return failed;
    }

    std::shared_ptr<platform::BluetoothLEDevice> device;
    try {
        device = co_await platform::BluetoothLEDevice::FromIdAsync(deviceId);
        if (!device) {
            Stop(At(Step::Opening, OutcomeKind::Unreachable));
        }
    } catch (const platform::PlatformException& e) {
        if (e.HResult() != platform::hresult::DeviceNotAvailable) {
            throw;
        }
        Stop(At(Step::Opening, OutcomeKind::RadioOff));
    }
    if (device && generation != generation_) {
        // Left (or connected anew) while the device was opening; the teardown found nothing
        // to close, so close it here instead of keeping it for nobody.
        device->Close();
        device.reset();
    }
    if (device) {
        bluetoothLeDevice = device;
        WatchLink(device);
    }

    try {
        co_await ConnectDevice(device);
    } catch (...) {
        // Raised by the device's access request or a service lookup.
        Stop(RaisedHere(connectStep_));
    }
    SetWaiting(false, QString());
    if (generation != generation_) {
        co_return At(Step::Opening, OutcomeKind::Cancelled);
    }
    if (linkLost_ && lostLink_) {
        co_return *lostLink_;
    }
    if (stopped_) {
        co_return *stopped_;
    }
    if (CanScan() && CanJoin()) {
        co_return At(Step::Characteristics);
    }
    co_return At(Step::Characteristics, OutcomeKind::NotLaunchMonitor);
}

QCoro::Task<> Session::ConnectDevice(std::shared_ptr<platform::BluetoothLEDevice> device) {
    // Held locally: a teardown that runs while this waits clears the field, and the remaining
    // steps must then meet the closed device rather than nothing.
    if (!device) {
        co_return;
    }
    connectStep_ = Step::DeviceAccess;
    const DeviceAccessStatus access = co_await device->RequestAccessAsync();
    if (access != DeviceAccessStatus::Allowed) {
        Stop(At(Step::DeviceAccess, OutcomeKind::Unreachable));
        co_return;
    }

    connectStep_ = Step::BatteryService;
    platform::GattDeviceServicesResult battery;
    if (sequence_.battery) {
        battery = co_await device->GetGattServicesForUuidAsync(
            Utilities::ConvertShortToUuid(protocol::profile::BatteryService),
            BluetoothCacheMode::Uncached);
    }
    if (sequence_.battery && battery.Status == GattCommunicationStatus::Success) {
        _batteryService = battery.Services.value(0);
        if (_batteryService) {
            try {
                co_await ConnectBatteryService();
            } catch (...) {
                Report(RaisedHere(Step::BatteryLevel, OutcomeKind::Restricted));
            }
        }
    }

    connectStep_ = Step::LaunchMonitorService;
    const auto launchMonitor =
        co_await device->GetGattServicesForUuidAsync(_lmServiceUuid, BluetoothCacheMode::Uncached);
    if (launchMonitor.Status != GattCommunicationStatus::Success) {
        Stop(Failed(Step::LaunchMonitorService, OutcomeKind::Unreachable, launchMonitor.Status));
        co_return;
    }
    _lmService = launchMonitor.Services.value(0);
    if (!_lmService) {
        // A "QX" device without the service: nothing here could ever be provisioned.
        Stop(At(Step::LaunchMonitorService, OutcomeKind::NotLaunchMonitor));
        co_return;
    }
    try {
        co_await ConnectLaunchMonitorService();
    } catch (...) {
        Stop(RaisedHere(Step::Characteristics, OutcomeKind::Restricted));
    }
}

QCoro::Task<> Session::ConnectBatteryService() {
    const std::shared_ptr<platform::GattDeviceService> service = _batteryService;
    const DeviceAccessStatus access = co_await service->RequestAccessAsync();
    if (access != DeviceAccessStatus::Allowed) {
        Report(At(Step::BatteryLevel, OutcomeKind::AccessRefused));
        co_return;
    }
    const auto lookup = co_await service->GetCharacteristicsForUuidAsync(
        Utilities::ConvertShortToUuid(protocol::profile::BatteryLevelCharacteristic),
        BluetoothCacheMode::Uncached);
    if (lookup.Status != GattCommunicationStatus::Success) {
        co_return;
    }
    const std::shared_ptr<GattCharacteristic> batteryLevel = lookup.Characteristics.value(0);
    if (!batteryLevel) {
        Report(About(Step::BatteryLevel,
                     Utilities::ConvertShortToUuid(protocol::profile::BatteryLevelCharacteristic),
                     OutcomeKind::MissingCharacteristic));
        co_return;
    }
    const auto read = co_await batteryLevel->ReadValueAsync(BluetoothCacheMode::Uncached);
    if (read.Status == GattCommunicationStatus::Success) {
        ParseBatteryLevel(read.Value, Step::BatteryLevel);
        RegisterForNotifications(batteryLevel);
    } else {
        Report(
            Failed(Step::BatteryLevel, OutcomeKind::ReadFailed, read.Status, batteryLevel->Uuid()));
    }
}

QCoro::Task<> Session::ConnectLaunchMonitorService() {
    const std::shared_ptr<platform::GattDeviceService> service = _lmService;
    const DeviceAccessStatus access = co_await service->RequestAccessAsync();
    if (access != DeviceAccessStatus::Allowed) {
        Stop(At(Step::Characteristics, OutcomeKind::AccessRefused));
        co_return;
    }
    const auto unreachable = [](const platform::GattCharacteristicsResult& lookup,
                                const QUuid& uuid) {
        return Failed(Step::Characteristics, OutcomeKind::Unreachable, lookup.Status, uuid);
    };

    const auto status = co_await service->GetCharacteristicsForUuidAsync(
        _wifiStatusCharacteristicUuid, BluetoothCacheMode::Uncached);
    if (status.Status != GattCommunicationStatus::Success) {
        Report(unreachable(status, _wifiStatusCharacteristicUuid));
        StatusUnfollowed(status.Status, {});
    } else if (const auto wifiStatusCharacteristic = status.Characteristics.value(0);
               !wifiStatusCharacteristic) {
        Report(About(Step::Characteristics, _wifiStatusCharacteristicUuid));
        StatusUnfollowed({}, tr("the launch monitor has no such characteristic"));
    } else {
        wifiStatusCharacteristic_ = wifiStatusCharacteristic;
        std::optional<GattCommunicationStatus> unread;
        if (sequence_.readStatus) {
            const auto read =
                co_await wifiStatusCharacteristic->ReadValueAsync(BluetoothCacheMode::Uncached);
            if (read.Status == GattCommunicationStatus::Success) {
                ParseLaunchMonitorConnectionStatus(read.Value, Step::Characteristics);
            } else {
                unread = read.Status;
            }
        }
        if (unread) {
            StatusUnfollowed(*unread, {});
        } else if (sequence_.scanFirst) {
            deferredStatus_ = wifiStatusCharacteristic;
        } else {
            RegisterForNotifications(wifiStatusCharacteristic);
        }
    }

    const auto apList = co_await service->GetCharacteristicsForUuidAsync(
        _wifiScannerApListCharacteristicUuid, BluetoothCacheMode::Uncached);
    if (apList.Status != GattCommunicationStatus::Success) {
        Report(unreachable(apList, _wifiScannerApListCharacteristicUuid));
    } else {
        _wifiScannerApListCharacteristic = apList.Characteristics.value(0);
        if (!_wifiScannerApListCharacteristic) {
            Report(About(Step::Characteristics, _wifiScannerApListCharacteristicUuid));
        }
    }

    const auto scannerState = co_await service->GetCharacteristicsForUuidAsync(
        _wifiScannerStateCharacteristicUuid, BluetoothCacheMode::Uncached);
    if (scannerState.Status != GattCommunicationStatus::Success) {
        Stop(unreachable(scannerState, _wifiScannerStateCharacteristicUuid));
    } else {
        _wifiScannerStateCharacteristic = scannerState.Characteristics.value(0);
        if (!_wifiScannerStateCharacteristic) {
            Stop(About(Step::Characteristics, _wifiScannerStateCharacteristicUuid));
        } else if (sequence_.scanFirst && sequence_.follow) {
            // Nothing else is asked before it: the scan request follows it at once.
            scannerSubscription_ = Subscription::Pending;
            co_await Subscribe(_wifiScannerStateCharacteristic, generation_);
        } else {
            scannerSubscription_ = Subscription::Pending;
            RegisterForNotifications(_wifiScannerStateCharacteristic);
        }
    }

    const auto config = co_await service->GetCharacteristicsForUuidAsync(
        _wifiConfigCharacteristicUuid, BluetoothCacheMode::Uncached);
    if (config.Status != GattCommunicationStatus::Success) {
        Stop(unreachable(config, _wifiConfigCharacteristicUuid));
        co_return;
    }
    _wifiConfigCharacteristic = config.Characteristics.value(0);
    if (!_wifiConfigCharacteristic) {
        Stop(About(Step::Characteristics, _wifiConfigCharacteristicUuid));
        co_return;
    }
    if (!sequence_.readConfiguration) {
        co_return;
    }
    const auto read =
        co_await _wifiConfigCharacteristic->ReadValueAsync(BluetoothCacheMode::Uncached);
    if (read.Status == GattCommunicationStatus::Success) {
        protocol::ParseConnectionConfiguration(read.Value);
    }
}

// ---- Notifications ----------------------------------------------------------------------------

void Session::RegisterForNotifications(std::shared_ptr<GattCharacteristic> characteristic) {
    if (!sequence_.follow) {
        if (characteristic->Uuid() == _wifiScannerStateCharacteristicUuid) {
            scannerSubscription_ = Subscription::Failed;
        }
        return;
    }
    StartDetached([this, characteristic, generation = generation_] {
        return Subscribe(characteristic, generation);
    });
}

void Session::RegisterDeferredStatus() {
    if (auto characteristic = std::exchange(deferredStatus_, nullptr)) {
        RegisterForNotifications(std::move(characteristic));
    }
}

QCoro::Task<> Session::Subscribe(std::shared_ptr<GattCharacteristic> characteristic,
                                 std::uint64_t generation) {
    using Cccd = GattClientCharacteristicConfigurationDescriptorValue;
    const GattCharacteristicProperties properties = characteristic->CharacteristicProperties();
    Cccd value = Cccd::None;
    if (platform::HasFlag(properties, GattCharacteristicProperties::Indicate)) {
        value = Cccd::Indicate;
    } else if (platform::HasFlag(properties, GattCharacteristicProperties::Notify)) {
        value = Cccd::Notify;
    }
    const bool scanner = characteristic->Uuid() == _wifiScannerStateCharacteristicUuid;
    bool subscribed = false;
    try {
        const GattCommunicationStatus status =
            co_await characteristic->WriteClientCharacteristicConfigurationDescriptorAsync(value);
        if (status == GattCommunicationStatus::Success && generation != generation_) {
            // The connection it belongs to has been left and its teardown will not come again:
            // switch the subscription off now rather than leave the device notifying nobody.
            co_await characteristic->WriteClientCharacteristicConfigurationDescriptorAsync(
                Cccd::None);
            co_return;
        }
        if (status == GattCommunicationStatus::Success) {
            subscribed = true;
            AddValueChangedHandler(characteristic);
            Report(About(Step::Subscription, characteristic->Uuid(), OutcomeKind::Done));
            if (value == Cccd::None && characteristic->Uuid() == _wifiStatusCharacteristicUuid) {
                // Switched on to nothing: this characteristic never tells of a change.
                StatusUnfollowed({}, tr("it does not report changes"));
            }
        } else if (generation == generation_) {
            // (One that fails once its connection was left, its link closed under it, is
            // nobody's concern.)
            Report(Failed(Step::Subscription, OutcomeKind::SubscriptionFailed, status,
                          characteristic->Uuid()));
            if (characteristic->Uuid() == _wifiStatusCharacteristicUuid) {
                StatusUnfollowed(status, {});
            }
        }
    } catch (const platform::PlatformException&) {
        if (generation != generation_) {
            co_return;
        }
        Outcome failed = RaisedHere(Step::Subscription, OutcomeKind::SubscriptionFailed);
        failed.characteristic = characteristic->Uuid();
        Report(failed);
        if (characteristic->Uuid() == _wifiStatusCharacteristicUuid) {
            StatusUnfollowed({}, failed.detail);
        }
    }
    if (scanner && generation == generation_) {
        scannerSubscription_ = subscribed ? Subscription::On : Subscription::Failed;
        Q_EMIT ScannerSubscriptionSettled();
        if (!subscribed && scanDeadline_.isActive()) {
            // No end of the scan will ever be told: end it now rather than at its deadline.
            const Outcome unfollowed = At(Step::Scanning, OutcomeKind::SubscriptionFailed);
            SetWaiting(false, QString());
            Report(unfollowed);
            EndScan(unfollowed);
        }
    }
}

void Session::StatusUnfollowed(std::optional<GattCommunicationStatus> status, QString reason) {
    // Said at once: a join would otherwise wait in silence until its deadline. It is still
    // sent, and its result read about once a second.
    statusUnfollowed_ = true;
    Outcome outcome = At(Step::StatusFollowing, OutcomeKind::SubscriptionFailed);
    outcome.gattStatus = status;
    outcome.characteristic = _wifiStatusCharacteristicUuid;
    outcome.detail = std::move(reason);
    Report(outcome);
}

void Session::AddValueChangedHandler(std::shared_ptr<GattCharacteristic> characteristic) {
    // Weak: a handler left attached after a failed unsubscription must not keep the session.
    const platform::EventToken token = characteristic->ValueChanged.Add(
        [session = weak_from_this()](std::shared_ptr<GattCharacteristic> sender,
                                     platform::GattValueChangedEventArgs args) {
            if (const auto self = session.lock()) {
                self->Characteristic_ValueChanged(std::move(sender), std::move(args));
            }
        });
    registeredCharacteristics.push_back({std::move(characteristic), token});
}

void Session::RemoveValueChangedHandler(std::shared_ptr<GattCharacteristic> characteristic) {
    for (auto it = registeredCharacteristics.begin(); it != registeredCharacteristics.end(); ++it) {
        if (it->characteristic == characteristic) {
            characteristic->ValueChanged.Remove(it->token);
            registeredCharacteristics.erase(it);
            return;
        }
    }
}

void Session::Characteristic_ValueChanged(std::shared_ptr<GattCharacteristic> sender,
                                          platform::GattValueChangedEventArgs args) {
    // On a platform thread: nothing is read here, the value is queued for the main thread.
    {
        std::lock_guard lock(arrivalsMutex_);
        arrivals_.push_back({std::move(sender), std::move(args.CharacteristicValue)});
        if (std::exchange(deliveryPosted_, true)) {
            return;
        }
    }
    platform::CoreDispatcher::Main()->RunAsync(
        platform::CoreDispatcherPriority::Normal,
        [self = shared_from_this()] { self->DeliverArrivals(); });
}

void Session::DeliverArrivals() {
    // Those that come meanwhile wait for a work item of their own, so a device that never stops
    // notifying does not hold the main thread.
    std::size_t left = 0;
    {
        std::lock_guard lock(arrivalsMutex_);
        left = arrivals_.size();
    }
    for (; left > 0; --left) {
        Arrival next;
        {
            std::lock_guard lock(arrivalsMutex_);
            next = std::move(arrivals_.front());
            arrivals_.pop_front();
        }
        // A characteristic whose unsubscription failed still notifies: a session that was left
        // keeps what it last knew instead of changing behind its caller's back.
        if (!closed_) {
            RouteCharacteristicValue(std::move(next.sender), std::move(next.value));
        }
    }
    {
        std::lock_guard lock(arrivalsMutex_);
        if (arrivals_.empty()) {
            deliveryPosted_ = false;
            return;
        }
    }
    platform::CoreDispatcher::Main()->RunAsync(
        platform::CoreDispatcherPriority::Normal,
        [self = shared_from_this()] { self->DeliverArrivals(); });
}

QCoro::Task<bool> Session::ClearBluetoothLEDeviceAsync() {
    bool result = true;
    deferredStatus_.reset();
    // By index, re-reading the size each time: a subscription that completes while a write
    // below is pending appends its entry, and this teardown unsubscribes it too.
    for (std::size_t i = 0; sequence_.unsubscribe && i < registeredCharacteristics.size(); ++i) {
        const Registration entry = registeredCharacteristics[i];
        const GattCommunicationStatus status =
            co_await entry.characteristic->WriteClientCharacteristicConfigurationDescriptorAsync(
                GattClientCharacteristicConfigurationDescriptorValue::None);
        if (status == GattCommunicationStatus::Success) {
            entry.characteristic->ValueChanged.Remove(entry.token);
        } else {
            result = false;
        }
    }
    if (!sequence_.unsubscribe) {
        for (const Registration& entry : registeredCharacteristics) {
            entry.characteristic->ValueChanged.Remove(entry.token);
        }
    }
    _wifiConfigCharacteristic.reset();
    wifiStatusCharacteristic_.reset();
    registeredCharacteristics.clear();
    CloseConnection();
    co_return result;
}

QCoro::Task<bool> Session::Close() {
    const auto self = shared_from_this();
    closed_ = true;
    ++generation_;
    Q_EMIT ScannerSubscriptionSettled();  // a scan waiting for it has nothing to wait for
    joining_ = false;
    StopFollowing();
    joinDeadline_.stop();
    scanDeadline_.stop();
    co_return co_await ClearBluetoothLEDeviceAsync();
}

void Session::CloseConnection() {
    if (_lmService) {
        _lmService->Close();
    }
    if (_batteryService) {
        _batteryService->Close();
    }
    if (bluetoothLeDevice) {
        bluetoothLeDevice->ConnectionStatusChanged.Remove(linkToken_);
        bluetoothLeDevice->Close();
    }
    bluetoothLeDevice.reset();
}

// ---- The link ---------------------------------------------------------------------------------

void Session::WatchLink(const std::shared_ptr<platform::BluetoothLEDevice>& device) {
    // Weak both ways: the handler lives in the device, which the session owns.
    linkToken_ = device->ConnectionStatusChanged.Add(
        [session = weak_from_this(), weakDevice = std::weak_ptr<platform::BluetoothLEDevice>(
                                         device)](platform::BluetoothConnectionStatus status) {
            // On a platform thread: only hand it over.
            if (const auto self = session.lock()) {
                platform::CoreDispatcher::Main()->RunAsync(
                    platform::CoreDispatcherPriority::Normal,
                    [self, weakDevice, status] { self->OnLinkStatus(weakDevice.lock(), status); });
            }
        });
}

void Session::OnLinkStatus(const std::shared_ptr<platform::BluetoothLEDevice>& device,
                           platform::BluetoothConnectionStatus status) {
    if (status == platform::BluetoothConnectionStatus::Disconnected && device &&
        device == bluetoothLeDevice && !closed_) {
        LoseLink();
    }
}

void Session::LoseLink() {
    if (linkLost_) {
        return;
    }
    linkLost_ = true;
    Q_EMIT ScannerSubscriptionSettled();
    // Nothing can be switched off over a link that is gone: forget the subscriptions and close
    // the device, so that leaving afterwards has nothing left to fail on.
    for (const Registration& entry : registeredCharacteristics) {
        entry.characteristic->ValueChanged.Remove(entry.token);
    }
    registeredCharacteristics.clear();
    _wifiConfigCharacteristic.reset();
    wifiStatusCharacteristic_.reset();
    deferredStatus_.reset();
    CloseConnection();
    StopFollowing();
    const bool scanning = scanDeadline_.isActive();
    scanDeadline_.stop();

    // A radio switched off takes every link with it: that is what the operator must mend.
    const bool sent = joining_ && configurationSent_;
    Outcome lost = At(joining_   ? (sent ? Step::JoinResult : Step::ConfigurationWrite)
                      : scanning ? Step::Scanning
                                 : Step::None,
                      !platform::RadioIsOn() ? OutcomeKind::RadioOff
                      : sent                 ? OutcomeKind::SentNoResult
                                             : OutcomeKind::LinkLost);
    lost.configurationSent = sent;
    lostLink_ = lost;
    SetWaiting(false, QString());
    Report(lost);
    EndJoin(lost);
    if (scanning) {
        EndScan(lost);
    }
    Q_EMIT Disconnected();
}

// ---- Device values ----------------------------------------------------------------------------

void Session::RouteCharacteristicValue(std::shared_ptr<GattCharacteristic> sender,
                                       QByteArray value) {
    switch (protocol::RouteForCharacteristic(sender->Uuid())) {
        case protocol::ValueRoute::BatteryLevel:
            ParseBatteryLevel(value, NotifiedStep());
            break;
        case protocol::ValueRoute::ConnectionStatus:
            statusNotified_ = true;
            ParseLaunchMonitorConnectionStatus(value, NotifiedStep());
            break;
        case protocol::ValueRoute::ScannerState:
            ParseWifiScannerState(value);
            break;
        case protocol::ValueRoute::Drop:
            break;
    }
}

void Session::ParseLaunchMonitorConnectionStatus(const QByteArray& value, Step step) {
    const auto status = protocol::DecodeConnectionStatus(value);
    if (!status) {
        Report(About(step, _wifiStatusCharacteristicUuid, OutcomeKind::Malformed));
        return;
    }
    wifiStatus_ = status;
    Q_EMIT WifiStatusChanged(*status);
    if (status->Final()) {
        SetWaiting(false, QString());
        StopFollowing();
        EndJoin(JoinEnd(status->state));
    }
}

void Session::ParseBatteryLevel(const QByteArray& value, Step step) {
    const auto level = protocol::DecodeBatteryLevel(value);
    if (!level) {
        Report(About(step,
                     Utilities::ConvertShortToUuid(protocol::profile::BatteryLevelCharacteristic),
                     OutcomeKind::Malformed));
        return;
    }
    battery_ = level;
    Q_EMIT BatteryLevelChanged(*level);
}

void Session::ParseWifiScannerState(const QByteArray& value) {
    const auto state = protocol::DecodeScannerState(value);
    if (!state) {
        return;
    }
    switch (state->event) {
        case protocol::ScannerEvent::Scanning: {
            const Outcome underway = At(Step::Scanning, OutcomeKind::Underway);
            SetWaiting(true, MessageFor(underway));
            Report(underway);
            break;
        }
        case protocol::ScannerEvent::ScanFinished:
            scanDeadline_.stop();
            Report(At(Step::Scanning));
            StartDetached([this] { return ReadBleWifApList(); });
            break;
        case protocol::ScannerEvent::ScanFailed: {
            // The scan is over: nothing else would end its wait.
            const Outcome failed = At(Step::Scanning, OutcomeKind::ScanFailed);
            SetWaiting(false, QString());
            Report(failed);
            EndScan(failed);
            break;
        }
        case protocol::ScannerEvent::None:
            break;
    }
}

QCoro::Task<> Session::ReadBleWifApList() {
    const std::shared_ptr<GattCharacteristic> characteristic = _wifiScannerApListCharacteristic;
    if (!characteristic) {
        // A device that reports a finished scan without offering the list.
        const Outcome missing = About(Step::NetworkList, _wifiScannerApListCharacteristicUuid);
        SetWaiting(false, QString());
        Report(missing);
        EndScan(missing);
        co_return;
    }
    const std::uint64_t generation = generation_;
    platform::GattReadResult read;
    std::optional<Outcome> failure;
    try {
        read = co_await characteristic->ReadValueAsync(BluetoothCacheMode::Uncached);
    } catch (const platform::PlatformException&) {
        failure = RaisedHere(Step::NetworkList, OutcomeKind::ReadFailed);
    }
    if (generation != generation_) {
        co_return;  // left meanwhile
    }
    if (linkLost_) {
        EndScan(lostLink_.value_or(At(Step::NetworkList, OutcomeKind::LinkLost)));  // reported
        co_return;
    }
    SetWaiting(false, QString());
    Outcome end = At(Step::NetworkList);
    if (failure) {
        end = *failure;
    } else if (read.Status != GattCommunicationStatus::Success) {
        end = Failed(Step::NetworkList, OutcomeKind::ReadFailed, read.Status,
                     _wifiScannerApListCharacteristicUuid);
    } else {
        ParseWifiScannerApList(read.Value);
        if (networks_.isEmpty()) {
            // An empty list is no result either: say so rather than show nothing.
            end = At(Step::NetworkList, OutcomeKind::NoNetworks);
        }
    }
    if (!end.Ok()) {
        Report(end);
    }
    EndScan(end);
}

void Session::ParseWifiScannerApList(QByteArray value) {
    networks_ = protocol::DecodeAccessPointList(value);
    Q_EMIT NetworksChanged(networks_);
}

QCoro::Task<Outcome> Session::Scan() {
    const auto self = shared_from_this();
    const std::shared_ptr<GattCharacteristic> characteristic = _wifiScannerStateCharacteristic;
    if (closed_) {
        co_return At(Step::ScanRequest, OutcomeKind::Cancelled);
    }
    if (linkLost_) {
        co_return lostLink_.value_or(At(Step::ScanRequest, OutcomeKind::LinkLost));
    }
    if (!characteristic) {
        co_return About(Step::ScanRequest, _wifiScannerStateCharacteristicUuid);
    }
    // A request written before the device can notify its state would have its answer lost: the
    // scan would wait for its deadline although it has long finished.
    const std::uint64_t generation = generation_;
    while (scannerSubscription_ == Subscription::Pending && generation == generation_ &&
           !linkLost_) {
        co_await qCoro(this, &Session::ScannerSubscriptionSettled);
    }
    if (generation != generation_) {
        co_return At(Step::ScanRequest, OutcomeKind::Cancelled);
    }
    if (linkLost_) {
        co_return lostLink_.value_or(At(Step::ScanRequest, OutcomeKind::LinkLost));
    }
    if (scannerSubscription_ == Subscription::Failed) {
        const Outcome unfollowed = At(Step::Scanning, OutcomeKind::SubscriptionFailed);
        Report(unfollowed);
        co_return unfollowed;
    }
    Outcome written =
        co_await WriteWithReport(characteristic, protocol::ScanRequest(), Step::ScanRequest);
    if (generation != generation_) {
        co_return At(Step::ScanRequest, OutcomeKind::Cancelled);
    }
    RegisterDeferredStatus();  // served while the device scans
    if (written.Ok() && linkLost_) {
        written = lostLink_.value_or(At(Step::ScanRequest, OutcomeKind::LinkLost));
    }
    if (written.Ok()) {
        // From here the device must report a finished or a failed scan.
        scanDeadline_.start(timings_.scanResult);
    }
    co_return written;
}

void Session::ScanDeadlinePassed() {
    const Outcome late = At(Step::Scanning, OutcomeKind::Timeout);
    SetWaiting(false, QString());
    Report(late);
    EndScan(late);
}

QCoro::Task<Outcome> Session::Join(protocol::AccessPointRecord network, QString password,
                                   WifiMode mode) {
    const auto self = shared_from_this();
    SetWaiting(true, statusUnfollowed_
                         ? tr("Connecting to WIFI... (the launch monitor is asked every second)")
                         : tr("Connecting to WIFI..."));
    joining_ = true;
    configurationSent_ = false;
    if (bluetoothLeDevice && bluetoothLeDevice->ConnectionStatus() ==
                                 platform::BluetoothConnectionStatus::Disconnected) {
        LoseLink();  // gone without a word: say so rather than write into nothing
        co_return lostLink_.value_or(At(Step::ConfigurationWrite, OutcomeKind::LinkLost));
    }
    const std::shared_ptr<GattCharacteristic> characteristic = _wifiConfigCharacteristic;
    if (!characteristic) {
        // Nothing will ever end the wait: end it here.
        const Outcome notConnected = At(Step::ConfigurationWrite, OutcomeKind::NotConnected);
        SetWaiting(false, QString());
        Report(notConnected);
        EndJoin(notConnected);
        co_return notConnected;
    }
    RegisterDeferredStatus();  // the join's result comes by it
    // The network goes back in the exact bytes of its record: those the device listed it with,
    // whatever their encoding, or the UTF-8 of a name typed in.
    QByteArray configuration =
        protocol::EncodeConnectionConfigurationForName(mode, network.name, password);
    const Outcome written = co_await WriteWithReport(characteristic, std::move(configuration),
                                                     Step::ConfigurationWrite);
    configurationSent_ = written.Ok();
    if (!written.Ok()) {
        // The launch monitor never saw the configuration, so no status will end the wait.
        SetWaiting(false, QString());
        EndJoin(written);
    } else if (joining_) {
        // Follow the status by reading it whenever it is not notified, until it is final.
        following_ = true;
        statusNotified_ = false;
        pollTimer_.start(timings_.statusPoll);
        joinDeadline_.start(timings_.joinResult);
    }
    co_return written;
}

void Session::PollTick() {
    if (!following_) {
        pollTimer_.stop();
        return;
    }
    if (statusNotified_) {
        statusNotified_ = false;  // notified within the last interval: no need to ask
        return;
    }
    StartDetached([this] { return PollStatus(); });
}

QCoro::Task<> Session::PollStatus() {
    if (polling_) {
        co_return;
    }
    polling_ = true;
    const std::uint64_t generation = generation_;
    std::optional<QByteArray> value;
    try {
        std::shared_ptr<GattCharacteristic> characteristic = wifiStatusCharacteristic_;
        const std::shared_ptr<platform::GattDeviceService> service = _lmService;
        if (!characteristic && service) {
            // Its lookup failed at connect: it may answer now.
            const auto lookup = co_await service->GetCharacteristicsForUuidAsync(
                _wifiStatusCharacteristicUuid, BluetoothCacheMode::Uncached);
            if (lookup.Status == GattCommunicationStatus::Success) {
                characteristic = lookup.Characteristics.value(0);
            }
            if (generation == generation_) {
                wifiStatusCharacteristic_ = characteristic;
            }
        }
        if (characteristic) {
            const auto read = co_await characteristic->ReadValueAsync(BluetoothCacheMode::Uncached);
            if (read.Status == GattCommunicationStatus::Success) {
                value = read.Value;
            }
        }
    } catch (const platform::PlatformException&) {
        // Asked again at the next tick; the deadline ends the wait.
    }
    polling_ = false;
    const auto status = value ? protocol::DecodeConnectionStatus(*value) : std::nullopt;
    if (!status || generation != generation_ || !following_) {
        co_return;
    }
    if (!wifiStatus_ || wifiStatus_->code != status->code) {
        wifiStatus_ = status;
        Q_EMIT WifiStatusChanged(*status);
    }
    // "Idle" read back is the device not having started yet, not an answer; once the deadline
    // has passed it means nothing is under way any more.
    using protocol::ConnectionState;
    if (status->state != ConnectionState::Idle && status->Final()) {
        SetWaiting(false, QString());
        StopFollowing();
        EndJoin(JoinEnd(status->state));
    } else if (status->state == ConnectionState::Idle && !joining_) {
        StopFollowing();
    }
}

void Session::JoinDeadlinePassed() {
    if (!joining_) {
        return;
    }
    if (!wifiStatusCharacteristic_) {
        StopFollowing();  // nothing to read: only a notification could still tell
    }
    Outcome late = At(Step::JoinResult, OutcomeKind::NoResult);
    late.configurationSent = true;
    SetWaiting(false, QString());
    Report(late);
    EndJoin(late);
}

QCoro::Task<Outcome> Session::WriteWithReport(std::shared_ptr<GattCharacteristic> characteristic,
                                              QByteArray value, Step step) {
    Outcome outcome = At(step);
    outcome.characteristic = characteristic->Uuid();
    try {
        const platform::GattWriteResult result =
            co_await characteristic->WriteValueWithResultAsync(std::move(value));
        if (result.Status != GattCommunicationStatus::Success) {
            outcome.kind = OutcomeKind::WriteFailed;
            outcome.gattStatus = result.Status;
        }
    } catch (const platform::PlatformException&) {
        // The ATT write and access codes carry the platform's own explanation; any other
        // platform code is reported the same way rather than lost.
        const QUuid uuid = outcome.characteristic;
        outcome = RaisedHere(step, OutcomeKind::WriteFailed);
        outcome.characteristic = uuid;
    }
    Report(outcome);
    co_return outcome;
}

}  // namespace provisioning
