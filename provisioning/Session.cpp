#include "provisioning/Session.h"

#include "platform/CoreDispatcher.h"
#include "platform/Detached.h"
#include "platform/PlatformException.h"
#include "protocol/Routing.h"

#include <exception>

namespace provisioning {

using platform::BluetoothCacheMode;
using platform::DeviceAccessStatus;
using platform::GattCharacteristic;
using platform::GattCharacteristicProperties;
using platform::GattClientCharacteristicConfigurationDescriptorValue;
using platform::GattCommunicationStatus;
using protocol::Utilities;

namespace {

QString CurrentFailureText() {
    return platform::DescribeFailure(std::current_exception());
}

JoinResult ResultOf(const protocol::ConnectionStatus& status) {
    switch (status.code) {
        case 2:
            return JoinResult::Connected;
        case 3:
            return JoinResult::Refused;
        default:
            return JoinResult::Failed;
    }
}

}  // namespace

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

void Session::Inform(const QString& text) {
    Q_EMIT Message(text, MessageKind::Information);
}

void Session::ShowError(const QString& text) {
    Q_EMIT Message(text, MessageKind::Error);
}

void Session::SetWaiting(bool busy, const QString& text) {
    Q_EMIT BusyChanged(busy, busy ? text : QString());
}

void Session::EndJoin(JoinResult result) {
    if (!joining_) {
        return;
    }
    joining_ = false;
    joinDeadline_.stop();
    Q_EMIT JoinFinished(result);
}

void Session::StopFollowing() {
    following_ = false;
    pollTimer_.stop();
}

// ---- Connect sequence -------------------------------------------------------------------------

QCoro::Task<> Session::Connect(QString deviceId) {
    // Each operation holds the session while it runs: the caller may drop its pointer at any
    // await, and the teardown that starts then must not free the session under this frame.
    const auto self = shared_from_this();
    SetWaiting(true, tr("Connecting to Bluetooth..."));
    const std::uint64_t generation = ++generation_;
    closed_ = false;
    linkLost_ = false;
    deviceId_ = deviceId;

    const bool reset = co_await ClearBluetoothLEDeviceAsync();
    if (!reset) {
        ShowError(tr("Error: Unable to reset state, try again."));
        co_return;
    }

    std::shared_ptr<platform::BluetoothLEDevice> device;
    try {
        device = co_await platform::BluetoothLEDevice::FromIdAsync(deviceId);
        if (!device) {
            ShowError(tr("Failed to connect to device."));
        }
    } catch (const platform::PlatformException& e) {
        if (e.HResult() != platform::hresult::DeviceNotAvailable) {
            throw;
        }
        ShowError(tr("Bluetooth radio is not on."));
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
        ShowError(tr("Device unreachable: %1").arg(CurrentFailureText()));
    }
    SetWaiting(false, QString());
}

QCoro::Task<> Session::ConnectDevice(std::shared_ptr<platform::BluetoothLEDevice> device) {
    // Held locally: a teardown that runs while this waits clears the field, and the remaining
    // steps must then meet the closed device rather than nothing.
    if (!device) {
        co_return;
    }
    const DeviceAccessStatus access = co_await device->RequestAccessAsync();
    if (access != DeviceAccessStatus::Allowed) {
        ShowError(tr("Device unreachable"));
        co_return;
    }

    const auto battery = co_await device->GetGattServicesForUuidAsync(
        Utilities::ConvertShortToUuid(protocol::profile::BatteryService),
        BluetoothCacheMode::Uncached);
    if (battery.Status == GattCommunicationStatus::Success) {
        _batteryService = battery.Services.value(0);
        if (_batteryService) {
            try {
                co_await ConnectBatteryService();
            } catch (...) {
                ShowError(tr("Restricted service. Can't read characteristics: %1")
                              .arg(CurrentFailureText()));
            }
        }
    }

    const auto launchMonitor =
        co_await device->GetGattServicesForUuidAsync(_lmServiceUuid, BluetoothCacheMode::Uncached);
    if (launchMonitor.Status != GattCommunicationStatus::Success) {
        ShowError(tr("Device unreachable"));
        co_return;
    }
    _lmService = launchMonitor.Services.value(0);
    if (!_lmService) {
        // A "QX" device without the service: nothing here could ever be provisioned.
        ShowError(tr("This device is not a launch monitor."));
        co_return;
    }
    try {
        co_await ConnectLaunchMonitorService();
    } catch (...) {
        ShowError(
            tr("Restricted service. Can't read characteristics: %1").arg(CurrentFailureText()));
    }
}

QCoro::Task<> Session::ConnectBatteryService() {
    const std::shared_ptr<platform::GattDeviceService> service = _batteryService;
    const DeviceAccessStatus access = co_await service->RequestAccessAsync();
    if (access != DeviceAccessStatus::Allowed) {
        ShowError(tr("Error accessing service."));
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
        ShowError(tr("Could not get characteristis"));
        co_return;
    }
    const auto read = co_await batteryLevel->ReadValueAsync(BluetoothCacheMode::Uncached);
    if (read.Status == GattCommunicationStatus::Success) {
        ParseBatteryLevel(read.Value);
        RegisterForNotifications(batteryLevel);
    } else {
        ShowError(tr("Read failed: %1").arg(platform::EnumName(read.Status)));
    }
}

QCoro::Task<> Session::ConnectLaunchMonitorService() {
    const std::shared_ptr<platform::GattDeviceService> service = _lmService;
    const DeviceAccessStatus access = co_await service->RequestAccessAsync();
    if (access != DeviceAccessStatus::Allowed) {
        ShowError(tr("Error accessing service."));
        co_return;
    }
    const QString unreachable = tr("Device unreachable");

    const auto status = co_await service->GetCharacteristicsForUuidAsync(
        _wifiStatusCharacteristicUuid, BluetoothCacheMode::Uncached);
    if (status.Status != GattCommunicationStatus::Success) {
        ShowError(unreachable);
    } else if (const auto wifiStatusCharacteristic = status.Characteristics.value(0);
               !wifiStatusCharacteristic) {
        ShowError(tr("Cannot get WIFI Status characteristic"));
    } else {
        wifiStatusCharacteristic_ = wifiStatusCharacteristic;
        const auto read =
            co_await wifiStatusCharacteristic->ReadValueAsync(BluetoothCacheMode::Uncached);
        if (read.Status == GattCommunicationStatus::Success) {
            ParseLaunchMonitorConnectionStatus(read.Value);
            RegisterForNotifications(wifiStatusCharacteristic);
        }
    }

    const auto apList = co_await service->GetCharacteristicsForUuidAsync(
        _wifiScannerApListCharacteristicUuid, BluetoothCacheMode::Uncached);
    if (apList.Status != GattCommunicationStatus::Success) {
        ShowError(unreachable);
    } else {
        _wifiScannerApListCharacteristic = apList.Characteristics.value(0);
        if (!_wifiScannerApListCharacteristic) {
            ShowError(tr("Cannot get WIFI Scanner AP List characteristic"));
        }
    }

    const auto scannerState = co_await service->GetCharacteristicsForUuidAsync(
        _wifiScannerStateCharacteristicUuid, BluetoothCacheMode::Uncached);
    if (scannerState.Status != GattCommunicationStatus::Success) {
        ShowError(unreachable);
    } else {
        _wifiScannerStateCharacteristic = scannerState.Characteristics.value(0);
        if (!_wifiScannerStateCharacteristic) {
            ShowError(tr("Cannot get WIFI Scanner State characteristic"));
        } else {
            RegisterForNotifications(_wifiScannerStateCharacteristic);
        }
    }

    const auto config = co_await service->GetCharacteristicsForUuidAsync(
        _wifiConfigCharacteristicUuid, BluetoothCacheMode::Uncached);
    if (config.Status != GattCommunicationStatus::Success) {
        ShowError(unreachable);
        co_return;
    }
    _wifiConfigCharacteristic = config.Characteristics.value(0);
    if (!_wifiConfigCharacteristic) {
        ShowError(tr("Cannot get WIFI Config characteristic"));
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
    StartDetached([this, characteristic, generation = generation_] {
        return Subscribe(characteristic, generation);
    });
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
    try {
        const GattCommunicationStatus status =
            co_await characteristic->WriteClientCharacteristicConfigurationDescriptorAsync(value);
        if (status == GattCommunicationStatus::Success && generation != generation_) {
            // The connection it belongs to has been left and its teardown will not come again:
            // switch the subscription off now rather than leave the device notifying nobody.
            co_await characteristic->WriteClientCharacteristicConfigurationDescriptorAsync(
                Cccd::None);
        } else if (status == GattCommunicationStatus::Success) {
            AddValueChangedHandler(characteristic);
            Inform(tr("Successfully subscribed for value changes"));
        } else {
            ShowError(
                tr("Error registering for value changes: %1").arg(platform::EnumName(status)));
        }
    } catch (const platform::PlatformException&) {
        ShowError(CurrentFailureText());
    }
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
    // On a platform thread: nothing is read here, each value gets its own work item.
    platform::CoreDispatcher::Main()->RunAsync(
        platform::CoreDispatcherPriority::Normal,
        [self = shared_from_this(), sender = std::move(sender),
         value = std::move(args.CharacteristicValue)] {
            self->RouteCharacteristicValue(sender, value);
        });
}

QCoro::Task<bool> Session::ClearBluetoothLEDeviceAsync() {
    bool result = true;
    // By index, re-reading the size each time: a subscription that completes while a write
    // below is pending appends its entry, and this teardown unsubscribes it too.
    for (std::size_t i = 0; i < registeredCharacteristics.size(); ++i) {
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
    // Nothing can be switched off over a link that is gone: forget the subscriptions and close
    // the device, so that leaving afterwards has nothing left to fail on.
    for (const Registration& entry : registeredCharacteristics) {
        entry.characteristic->ValueChanged.Remove(entry.token);
    }
    registeredCharacteristics.clear();
    _wifiConfigCharacteristic.reset();
    wifiStatusCharacteristic_.reset();
    CloseConnection();
    StopFollowing();
    const bool scanning = scanDeadline_.isActive();
    scanDeadline_.stop();

    SetWaiting(false, QString());
    ShowError(tr("The launch monitor disconnected."));
    EndJoin(JoinResult::LinkLost);
    if (scanning) {
        Q_EMIT ScanFinished(false);
    }
    Q_EMIT Disconnected();
}

// ---- Device values ----------------------------------------------------------------------------

void Session::RouteCharacteristicValue(std::shared_ptr<GattCharacteristic> sender,
                                       QByteArray value) {
    switch (protocol::RouteForCharacteristic(sender->Uuid())) {
        case protocol::ValueRoute::BatteryLevel:
            ParseBatteryLevel(value);
            break;
        case protocol::ValueRoute::ConnectionStatus:
            statusNotified_ = true;
            ParseLaunchMonitorConnectionStatus(value);
            break;
        case protocol::ValueRoute::ScannerState:
            ParseWifiScannerState(value);
            break;
        case protocol::ValueRoute::Drop:
            break;
    }
}

void Session::ParseLaunchMonitorConnectionStatus(const QByteArray& value) {
    const auto status = protocol::DecodeConnectionStatus(value);
    if (!status) {
        ShowError(tr("Could not parse launch monitor connection status"));
        return;
    }
    wifiStatus_ = status;
    Q_EMIT WifiStatusChanged(*status);
    if (status->endsWait) {
        SetWaiting(false, QString());
        StopFollowing();
        EndJoin(ResultOf(*status));
    }
}

void Session::ParseBatteryLevel(const QByteArray& value) {
    const auto level = protocol::DecodeBatteryLevel(value);
    if (!level) {
        ShowError(tr("Could not parse battery level"));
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
        case protocol::ScannerEvent::Scanning:
            SetWaiting(true, tr("Device scanning WIFI..."));
            Inform(tr("Device scanning WIFI..."));
            break;
        case protocol::ScannerEvent::ScanFinished:
            scanDeadline_.stop();
            Inform(tr("Device scanned WIFI..."));
            StartDetached([this] { return ReadBleWifApList(); });
            break;
        case protocol::ScannerEvent::ScanFailed:
            // The scan is over: nothing else would end its wait.
            scanDeadline_.stop();
            SetWaiting(false, QString());
            ShowError(tr("Device failed to scan WIFI..."));
            Q_EMIT ScanFinished(false);
            break;
        case protocol::ScannerEvent::None:
            break;
    }
}

QCoro::Task<> Session::ReadBleWifApList() {
    const std::shared_ptr<GattCharacteristic> characteristic = _wifiScannerApListCharacteristic;
    if (!characteristic) {
        // A device that reports a finished scan without offering the list.
        SetWaiting(false, QString());
        ShowError(tr("Could not read the network list: the launch monitor has none."));
        Q_EMIT ScanFinished(false);
        co_return;
    }
    const std::uint64_t generation = generation_;
    platform::GattReadResult read;
    QString failure;
    try {
        read = co_await characteristic->ReadValueAsync(BluetoothCacheMode::Uncached);
    } catch (const platform::PlatformException&) {
        failure = CurrentFailureText();
    }
    if (generation != generation_) {
        co_return;  // left meanwhile
    }
    if (linkLost_) {
        Q_EMIT ScanFinished(false);  // the lost link has been reported
        co_return;
    }
    SetWaiting(false, QString());
    bool listed = false;
    if (!failure.isEmpty()) {
        ShowError(failure);
    } else if (read.Status != GattCommunicationStatus::Success) {
        ShowError(tr("Could not read the network list: %1").arg(platform::EnumName(read.Status)));
    } else {
        ParseWifiScannerApList(read.Value);
        listed = !networks_.isEmpty();
        if (!listed) {
            // An empty list is no result either: say so rather than show nothing.
            ShowError(tr("The launch monitor found no networks."));
        }
    }
    Q_EMIT ScanFinished(listed);
}

void Session::ParseWifiScannerApList(QByteArray value) {
    networks_ = protocol::DecodeAccessPointList(value);
    Q_EMIT NetworksChanged(networks_);
}

QCoro::Task<> Session::Scan() {
    const auto self = shared_from_this();
    const std::shared_ptr<GattCharacteristic> characteristic = _wifiScannerStateCharacteristic;
    if (!characteristic || closed_ || linkLost_) {
        co_return;
    }
    const std::uint64_t generation = generation_;
    const bool written = co_await WriteWithReport(characteristic, protocol::ScanRequest(),
                                                  tr("Write WIFI Scan State succeeded"),
                                                  tr("Write WIFI Scan State failed: %1"));
    if (written && generation == generation_ && !linkLost_) {
        // From here the device must report a finished or a failed scan.
        scanDeadline_.start(timings_.scanResult);
    }
}

void Session::ScanDeadlinePassed() {
    SetWaiting(false, QString());
    ShowError(tr("The launch monitor did not report a scan result."));
    Q_EMIT ScanFinished(false);
}

QCoro::Task<> Session::Join(QString ssid, QString password, WifiMode mode) {
    const auto self = shared_from_this();
    SetWaiting(true, tr("Connecting to WIFI..."));
    joining_ = true;
    if (bluetoothLeDevice && bluetoothLeDevice->ConnectionStatus() ==
                                 platform::BluetoothConnectionStatus::Disconnected) {
        LoseLink();  // gone without a word: say so rather than write into nothing
        co_return;
    }
    const std::shared_ptr<GattCharacteristic> characteristic = _wifiConfigCharacteristic;
    if (!characteristic) {
        // Nothing will ever end the wait: end it here.
        SetWaiting(false, QString());
        ShowError(tr("The launch monitor is not connected."));
        EndJoin(JoinResult::NotSent);
        co_return;
    }
    // A network picked from the list goes back in the exact bytes the device listed it with;
    // a name typed in (a hidden network) goes as UTF-8.
    QByteArray name = ssid.toUtf8();
    for (const protocol::AccessPointRecord& network : networks_) {
        if (network.ssid == ssid) {
            name = network.name;
            break;
        }
    }
    QByteArray configuration = protocol::EncodeConnectionConfigurationForName(mode, name, password);
    const bool written =
        co_await WriteWithReport(characteristic, std::move(configuration),
                                 tr("Successfully wrote value to device"), tr("Write failed: %1"));
    if (!written) {
        // The launch monitor never saw the configuration, so no status will end the wait.
        SetWaiting(false, QString());
        EndJoin(JoinResult::NotSent);
    } else if (joining_) {
        // Follow the status by reading it whenever it is not notified, until it is final.
        following_ = true;
        statusNotified_ = false;
        pollTimer_.start(timings_.statusPoll);
        joinDeadline_.start(timings_.joinResult);
    }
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
    if (status->code != 0 && status->code != 1) {
        SetWaiting(false, QString());
        StopFollowing();
        EndJoin(ResultOf(*status));
    } else if (status->code == 0 && !joining_) {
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
    SetWaiting(false, QString());
    ShowError(tr("The launch monitor did not report a result."));
    EndJoin(JoinResult::NoResult);
}

QCoro::Task<bool> Session::WriteWithReport(std::shared_ptr<GattCharacteristic> characteristic,
                                           QByteArray value, QString succeeded, QString failed) {
    bool written = false;
    try {
        const platform::GattWriteResult result =
            co_await characteristic->WriteValueWithResultAsync(std::move(value));
        if (result.Status == GattCommunicationStatus::Success) {
            written = true;
            Inform(succeeded);
        } else {
            ShowError(failed.arg(platform::EnumName(result.Status)));
        }
    } catch (const platform::PlatformException&) {
        // The ATT write and access codes carry the platform's own explanation; any other
        // platform code is reported the same way rather than lost.
        ShowError(CurrentFailureText());
    }
    co_return written;
}

}  // namespace provisioning
