#include "pages/Configure.h"

#include "models/BleWiFiNetworkDisplay.h"
#include "pages/Discover.h"
#include "pages/MainPage.h"
#include "platform/CoreDispatcher.h"
#include "platform/PlatformException.h"
#include "protocol/Codecs.h"
#include "protocol/Routing.h"
#include "ui_Configure.h"

#include <QItemSelectionModel>
#include <QStyledItemDelegate>

#include <exception>

namespace pages {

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

// A network row in two lines: the name, then its security and signal figure beside the
// signal-bar picture.
class NetworkRowDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->text = index.data(Qt::DisplayRole).toString() + QChar::LineSeparator +
                       index.data(models::NetworkListModel::SecurityRole).toString() +
                       QStringLiteral("    ") +
                       index.data(models::NetworkListModel::SignalRole).toString();
    }
};

}  // namespace

Configure::Configure()
    : rootPage(MainPage::Current), ResultCollection(new models::NetworkListModel(this)) {
    InitializeComponent();
    ResultsListView->setModel(ResultCollection);
    ResultsListView->setItemDelegate(new NetworkRowDelegate(ResultsListView));
    connect(ResultsListView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &Configure::ResultsListView_SelectionChanged);
    SetModeButton->setEnabled(true);
}

Configure::~Configure() {
    // Normally the departure's teardown has released everything. Whatever an operation that
    // finished after it left behind is released here, so a page that is gone never keeps a
    // device open or a handler attached.
    for (const Registration& entry : registeredCharacteristics) {
        entry.characteristic->ValueChanged.Remove(entry.token);
    }
    if (bluetoothLeDevice) {
        CloseConnection();
    }
}

void Configure::InitializeComponent() {
    if (_contentLoaded) {
        return;
    }
    _contentLoaded = true;
    ui_ = std::make_unique<Ui::Configure>();
    ui_->setupUi(this);
    Progress = ui_->Progress;
    ProgressIndicator = ui_->ProgressIndicator;
    ProgressText = ui_->ProgressText;
    WifiList = ui_->WifiList;
    ResultsListView = ui_->ResultsListView;
    SetWifiControls = ui_->SetWifiControls;
    PasswordTextBox = ui_->PasswordTextBox;
    SelectedSsidRun = ui_->SelectedSsidRun;
    SetModeButton = ui_->SetModeButton;
    StatusRun = ui_->StatusRun;
    BatteryLevelRun = ui_->BatteryLevelRun;
    SelectedDeviceRun = ui_->SelectedDeviceRun;
    BackButton = ui_->BackButton;
    // The busy display keeps its place while hidden, so the controls below never jump under
    // the operator's pointer when it comes and goes.
    QSizePolicy busyPolicy = Progress->sizePolicy();
    busyPolicy.setRetainSizeWhenHidden(true);
    Progress->setSizePolicy(busyPolicy);
    connect(SetModeButton, &QPushButton::clicked, this, &Configure::SetModeButton_Click);
    connect(BackButton, &QPushButton::clicked, this, &Configure::BackButton_Click);
}

void Configure::Notify(const QString& message, NotifyType type) {
    if (rootPage) {
        rootPage->NotifyUser(message, type);
    }
}

void Configure::ShowError(const QString& message) {
    Notify(message, NotifyType::ErrorMessage);
}

// ---- Lifecycle --------------------------------------------------------------------------------

void Configure::OnNavigatedTo(NavigationEventArgs&) {
    StartDetached([this] { return Arrive(); });
}

void Configure::OnNavigatedFrom(NavigationEventArgs&) {
    departed_ = true;
    StartDetached([this] { return Depart(); });
}

QCoro::Task<> Configure::Arrive() {
    SetWaiting(true, QStringLiteral("Connecting to Bluetooth..."));
    ResultCollection->Clear();
    SelectedDeviceRun->setText(rootPage ? rootPage->SelectedBleDeviceName : QString());

    bool connected = false;
    QString failure;
    try {
        co_await Connect();
        connected = true;
    } catch (...) {
        failure = CurrentFailureText();
    }
    if (!connected) {
        // The two failures the connect sequence does not report itself: report them here and
        // end the wait, so the operator is not left looking at a spinner.
        SetWaiting(false, QString());
        ShowError(failure);
        co_return;
    }
    ShowWifiClientControls();
    if (!departed_) {
        // A scan on a page that has been left would only report the closed device.
        StartDetached([this] { return ScanWifi(); });
    }
}

QCoro::Task<> Configure::Depart() {
    const bool reset = co_await ClearBluetoothLEDeviceAsync();
    if (!reset) {
        ShowError(QStringLiteral("Error: Unable to reset app state"));
    }
}

void Configure::BackButton_Click() {
    if (rootPage) {
        rootPage->Navigate(&Discover::staticMetaObject);
    }
}

void Configure::ResultsListView_SelectionChanged() {
    const QModelIndexList selected = ResultsListView->selectionModel()->selectedIndexes();
    if (selected.isEmpty()) {
        return;
    }
    const auto row = selected.first()
                         .data(models::NetworkListModel::RowRole)
                         .value<models::NetworkListModel::Row>();
    if (row) {
        SelectedSsidRun->setText(row->Ssid());
        SetModeButton->setEnabled(true);
    }
}

void Configure::SetModeButton_Click() {
    Progress->setVisible(true);
    ProgressText->setText(QStringLiteral("Connecting to WIFI..."));
    StartDetached([this] { return SetClientConnectionConfiguration(WifiMode::Client); });
}

QCoro::Task<> Configure::ScanWifi() {
    co_await ScanBleWifi();
}

// ---- Busy display -----------------------------------------------------------------------------

void Configure::SetWaiting(bool value, QString message) {
    if (value) {
        Progress->setVisible(true);
        ProgressText->setText(message);
    } else {
        Progress->setVisible(false);
    }
}

void Configure::ShowWifiClientControls() {
    WifiList->setVisible(true);
    SetWifiControls->setVisible(true);
}

// ---- Connect sequence -------------------------------------------------------------------------

QCoro::Task<> Configure::Connect() {
    const bool reset = co_await ClearBluetoothLEDeviceAsync();
    if (!reset) {
        ShowError(QStringLiteral("Error: Unable to reset state, try again."));
        co_return;
    }

    try {
        // Named first: GCC 12 destroys the temporary of a conditional inside co_await twice.
        const QString deviceId = rootPage ? rootPage->SelectedBleDeviceId : QString();
        bluetoothLeDevice = co_await platform::BluetoothLEDevice::FromIdAsync(deviceId);
        if (!bluetoothLeDevice) {
            ShowError(QStringLiteral("Failed to connect to device."));
        }
    } catch (const platform::PlatformException& e) {
        if (e.HResult() != E_DEVICE_NOT_AVAILABLE) {
            throw;
        }
        ShowError(QStringLiteral("Bluetooth radio is not on."));
    }
    if (departed_ && bluetoothLeDevice) {
        // The page was left while the device was opening; its teardown found nothing to close.
        CloseConnection();
    }

    try {
        co_await ConnectDevice();
    } catch (...) {
        ShowError(QStringLiteral("Device unreachable: ") + CurrentFailureText());
    }
    SetWaiting(false, QString());
}

QCoro::Task<> Configure::ConnectDevice() {
    // Held locally: a teardown that runs while this waits clears the field, and the remaining
    // steps must then meet the closed device rather than nothing.
    const std::shared_ptr<platform::BluetoothLEDevice> device = bluetoothLeDevice;
    if (!device) {
        co_return;
    }
    const DeviceAccessStatus access = co_await device->RequestAccessAsync();
    if (access != DeviceAccessStatus::Allowed) {
        ShowError(QStringLiteral("Device unreachable"));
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
                ShowError(QStringLiteral("Restricted service. Can't read characteristics: ") +
                          CurrentFailureText());
            }
        }
    }

    const auto launchMonitor =
        co_await device->GetGattServicesForUuidAsync(_lmServiceUuid, BluetoothCacheMode::Uncached);
    if (launchMonitor.Status != GattCommunicationStatus::Success) {
        ShowError(QStringLiteral("Device unreachable"));
        co_return;
    }
    _lmService = launchMonitor.Services.value(0);
    if (!_lmService) {
        co_return;
    }
    try {
        co_await ConnectLaunchMonitorService();
    } catch (...) {
        ShowError(QStringLiteral("Restricted service. Can't read characteristics: ") +
                  CurrentFailureText());
    }
}

QCoro::Task<> Configure::ConnectBatteryService() {
    const std::shared_ptr<platform::GattDeviceService> service = _batteryService;
    const DeviceAccessStatus access = co_await service->RequestAccessAsync();
    if (access != DeviceAccessStatus::Allowed) {
        ShowError(QStringLiteral("Error accessing service."));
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
        ShowError(QStringLiteral("Could not get characteristis"));
        co_return;
    }
    const auto read = co_await batteryLevel->ReadValueAsync(BluetoothCacheMode::Uncached);
    if (read.Status == GattCommunicationStatus::Success) {
        ParseBatteryLevel(read.Value);
        RegisterForNotifications(batteryLevel);
    } else {
        ShowError(QStringLiteral("Read failed: %1").arg(platform::EnumName(read.Status)));
    }
}

QCoro::Task<> Configure::ConnectLaunchMonitorService() {
    const std::shared_ptr<platform::GattDeviceService> service = _lmService;
    const DeviceAccessStatus access = co_await service->RequestAccessAsync();
    if (access != DeviceAccessStatus::Allowed) {
        ShowError(QStringLiteral("Error accessing service."));
        co_return;
    }
    const QString unreachable = QStringLiteral("Device unreachable");

    const auto status = co_await service->GetCharacteristicsForUuidAsync(
        _wifiStatusCharacteristicUuid, BluetoothCacheMode::Uncached);
    if (status.Status != GattCommunicationStatus::Success) {
        ShowError(unreachable);
    } else if (const auto wifiStatusCharacteristic = status.Characteristics.value(0);
               !wifiStatusCharacteristic) {
        ShowError(QStringLiteral("Cannot get WIFI Status characteristic"));
    } else {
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
            ShowError(QStringLiteral("Cannot get WIFI Scanner AP List characteristic"));
        }
    }

    const auto scannerState = co_await service->GetCharacteristicsForUuidAsync(
        _wifiScannerStateCharacteristicUuid, BluetoothCacheMode::Uncached);
    if (scannerState.Status != GattCommunicationStatus::Success) {
        ShowError(unreachable);
    } else {
        _wifiScannerStateCharacteristic = scannerState.Characteristics.value(0);
        if (!_wifiScannerStateCharacteristic) {
            ShowError(QStringLiteral("Cannot get WIFI Scanner State characteristic"));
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
        ShowError(QStringLiteral("Cannot get WIFI Config characteristic"));
        co_return;
    }
    const auto read =
        co_await _wifiConfigCharacteristic->ReadValueAsync(BluetoothCacheMode::Uncached);
    if (read.Status == GattCommunicationStatus::Success) {
        ParseLaunchMonitorConnectionConfiguration(read.Value);
    }
}

// ---- Notifications ----------------------------------------------------------------------------

void Configure::RegisterForNotifications(std::shared_ptr<GattCharacteristic> characteristic) {
    StartDetached([this, characteristic] { return Subscribe(characteristic); });
}

QCoro::Task<> Configure::Subscribe(std::shared_ptr<GattCharacteristic> characteristic) {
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
        if (status == GattCommunicationStatus::Success && departed_) {
            // The page has been left and its teardown will not come again: switch the
            // subscription off now rather than leave the device notifying nobody.
            co_await characteristic->WriteClientCharacteristicConfigurationDescriptorAsync(
                Cccd::None);
        } else if (status == GattCommunicationStatus::Success) {
            AddValueChangedHandler(characteristic);
            Notify(QStringLiteral("Successfully subscribed for value changes"),
                   NotifyType::StatusMessage);
        } else {
            ShowError(QStringLiteral("Error registering for value changes: %1")
                          .arg(platform::EnumName(status)));
        }
    } catch (const platform::PlatformException&) {
        ShowError(CurrentFailureText());
    }
}

void Configure::AddValueChangedHandler(std::shared_ptr<GattCharacteristic> characteristic) {
    // Weak: a handler left attached after a failed unsubscription must not keep the page alive.
    const platform::EventToken token = characteristic->ValueChanged.Add(
        [page = weak_from_this()](std::shared_ptr<GattCharacteristic> sender,
                                  platform::GattValueChangedEventArgs args) {
            if (const auto self = page.lock()) {
                static_cast<Configure*>(self.get())
                    ->Characteristic_ValueChanged(std::move(sender), std::move(args));
            }
        });
    registeredCharacteristics.push_back({std::move(characteristic), token});
}

void Configure::RemoveValueChangedHandler(std::shared_ptr<GattCharacteristic> characteristic) {
    for (auto it = registeredCharacteristics.begin(); it != registeredCharacteristics.end(); ++it) {
        if (it->characteristic == characteristic) {
            characteristic->ValueChanged.Remove(it->token);
            registeredCharacteristics.erase(it);
            return;
        }
    }
}

void Configure::Characteristic_ValueChanged(std::shared_ptr<GattCharacteristic> sender,
                                            platform::GattValueChangedEventArgs args) {
    // On a platform thread: nothing is read here, each value gets its own work item.
    Post([this, sender = std::move(sender), value = std::move(args.CharacteristicValue)] {
        RouteCharacteristicValue(sender, value);
    });
}

QCoro::Task<bool> Configure::ClearBluetoothLEDeviceAsync() {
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
    registeredCharacteristics.clear();
    CloseConnection();
    co_return result;
}

void Configure::CloseConnection() {
    if (_lmService) {
        _lmService->Close();
    }
    if (_batteryService) {
        _batteryService->Close();
    }
    if (bluetoothLeDevice) {
        bluetoothLeDevice->Close();
    }
    bluetoothLeDevice.reset();
}

// ---- Device values ----------------------------------------------------------------------------

void Configure::RouteCharacteristicValue(std::shared_ptr<GattCharacteristic> sender,
                                         QByteArray value) {
    switch (protocol::RouteForCharacteristic(sender->Uuid())) {
        case protocol::ValueRoute::BatteryLevel:
            ParseBatteryLevel(value);
            break;
        case protocol::ValueRoute::ConnectionStatus:
            ParseLaunchMonitorConnectionStatus(value);
            break;
        case protocol::ValueRoute::ScannerState:
            ParseWifiScannerState(value);
            break;
        case protocol::ValueRoute::Drop:
            break;
    }
}

void Configure::ParseLaunchMonitorConnectionStatus(QByteArray value) {
    const auto status = protocol::DecodeConnectionStatus(value);
    if (!status) {
        ShowError(QStringLiteral("Could not parse launch monitor connection status"));
        return;
    }
    StatusRun->setText(status->text);
    if (status->endsWait) {
        SetWaiting(false, QString());
    }
}

void Configure::ParseBatteryLevel(QByteArray value) {
    const auto level = protocol::DecodeBatteryLevel(value);
    if (!level) {
        ShowError(QStringLiteral("Could not parse battery level"));
        return;
    }
    BatteryLevelRun->setText(level->text);
}

void Configure::ParseLaunchMonitorConnectionConfiguration(QByteArray value) {
    protocol::ParseConnectionConfiguration(value);
}

void Configure::ParseWifiScannerState(QByteArray value) {
    const auto state = protocol::DecodeScannerState(value);
    if (!state) {
        return;
    }
    switch (state->event) {
        case protocol::ScannerEvent::Scanning:
            SetWaiting(true, QStringLiteral("Device scanning WIFI..."));
            Notify(QStringLiteral("Device scanning WIFI..."), NotifyType::StatusMessage);
            break;
        case protocol::ScannerEvent::ScanFinished:
            Notify(QStringLiteral("Device scanned WIFI..."), NotifyType::StatusMessage);
            StartDetached([this] { return ReadBleWifApList(); });
            break;
        case protocol::ScannerEvent::ScanFailed:
            ShowError(QStringLiteral("Device failed to scan WIFI..."));
            break;
        case protocol::ScannerEvent::None:
            break;
    }
}

QCoro::Task<> Configure::ReadBleWifApList() {
    const std::shared_ptr<GattCharacteristic> characteristic = _wifiScannerApListCharacteristic;
    if (!characteristic) {
        // A device that reports a finished scan without offering the list: just end the wait.
        SetWaiting(false, QString());
        co_return;
    }
    platform::GattReadResult read;
    QString failure;
    try {
        read = co_await characteristic->ReadValueAsync(BluetoothCacheMode::Uncached);
    } catch (const platform::PlatformException&) {
        failure = CurrentFailureText();
    }
    SetWaiting(false, QString());
    if (!failure.isEmpty()) {
        ShowError(failure);
    } else if (read.Status == GattCommunicationStatus::Success) {
        ParseWifiScannerApList(read.Value);
    }
}

void Configure::ParseWifiScannerApList(QByteArray value) {
    const QList<protocol::AccessPointRecord> records = protocol::DecodeAccessPointList(value);
    ResultCollection->Clear();
    for (const protocol::AccessPointRecord& record : records) {
        auto row = std::make_shared<models::BleWiFiNetworkDisplay>(
            record.ssid, record.quality, protocol::BleWifiSecurityType(record.security));
        ResultCollection->Append(row);
        row->Update();
    }
}

QCoro::Task<> Configure::ScanBleWifi() {
    const std::shared_ptr<GattCharacteristic> characteristic = _wifiScannerStateCharacteristic;
    if (!characteristic) {
        co_return;
    }
    co_await WriteWithReport(characteristic, protocol::ScanRequest(),
                             QStringLiteral("Write WIFI Scan State succeeded"),
                             QStringLiteral("Write WIFI Scan State failed: %1"));
}

QCoro::Task<> Configure::SetClientConnectionConfiguration(WifiMode mode) {
    const std::shared_ptr<GattCharacteristic> characteristic = _wifiConfigCharacteristic;
    if (!characteristic) {
        // Nothing will ever end the wait the mode button started: end it here.
        SetWaiting(false, QString());
        ShowError(QStringLiteral("The launch monitor is not connected."));
        co_return;
    }
    const bool written = co_await WriteWithReport(
        characteristic,
        protocol::EncodeConnectionConfiguration(mode, SelectedSsidRun->text(),
                                                PasswordTextBox->text()),
        QStringLiteral("Successfully wrote value to device"), QStringLiteral("Write failed: %1"));
    if (!written) {
        // The launch monitor never saw the configuration, so no status will end the wait.
        SetWaiting(false, QString());
    }
}

QCoro::Task<bool> Configure::WriteWithReport(std::shared_ptr<GattCharacteristic> characteristic,
                                             QByteArray value, QString succeeded, QString failed) {
    bool written = false;
    try {
        const platform::GattWriteResult result =
            co_await characteristic->WriteValueWithResultAsync(std::move(value));
        if (result.Status == GattCommunicationStatus::Success) {
            written = true;
            Notify(succeeded, NotifyType::StatusMessage);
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

}  // namespace pages
