#pragma once

#include "models/NetworkListModel.h"
#include "pages/MainPage.h"
#include "pages/Page.h"
#include "platform/Gatt.h"
#include "protocol/GattProfile.h"
#include "protocol/WifiTypes.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QUuid>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

namespace Ui {
class Configure;
}

namespace pages {

// The configuration page: connects to the chosen launch monitor, follows its status and battery,
// lets it scan for Wi-Fi networks and writes the network the operator picks.
//
// The page owns the opened device and its two services until the next teardown, which runs at
// the start of every connect and when the page is left. Everything here runs on the
// user-interface thread except Characteristic_ValueChanged, which only posts.
class Configure : public Page {
    Q_OBJECT
public:
    using WifiMode = protocol::WifiMode;

    Q_INVOKABLE Configure();
    ~Configure() override;

    void OnNavigatedTo(NavigationEventArgs& e) override;
    void OnNavigatedFrom(NavigationEventArgs& e) override;

    // Connection
    QCoro::Task<> Connect();
    QCoro::Task<bool> ClearBluetoothLEDeviceAsync();

    // Notifications
    void RegisterForNotifications(std::shared_ptr<platform::GattCharacteristic> characteristic);
    void AddValueChangedHandler(std::shared_ptr<platform::GattCharacteristic> characteristic);
    void RemoveValueChangedHandler(std::shared_ptr<platform::GattCharacteristic> characteristic);
    void Characteristic_ValueChanged(std::shared_ptr<platform::GattCharacteristic> sender,
                                     platform::GattValueChangedEventArgs args);
    void RouteCharacteristicValue(std::shared_ptr<platform::GattCharacteristic> sender,
                                  QByteArray value);

    // Device values
    void ParseLaunchMonitorConnectionStatus(QByteArray value);
    void ParseBatteryLevel(QByteArray value);
    void ParseLaunchMonitorConnectionConfiguration(QByteArray value);
    void ParseWifiScannerState(QByteArray value);
    void ParseWifiScannerApList(QByteArray value);
    QCoro::Task<> ReadBleWifApList();
    QCoro::Task<> ScanBleWifi();
    QCoro::Task<> ScanWifi();
    QCoro::Task<> SetClientConnectionConfiguration(WifiMode mode);

    // Busy display and controls
    void SetWaiting(bool value, QString message);
    void ShowWifiClientControls();

    // One subscribed characteristic and the token of the handler attached to it.
    struct Registration {
        std::shared_ptr<platform::GattCharacteristic> characteristic;
        platform::EventToken token = 0;
    };

    // Guarded: an operation that ends after the root page has gone reports nowhere instead of
    // touching a destroyed page.
    QPointer<MainPage> rootPage;
    std::shared_ptr<platform::BluetoothLEDevice> bluetoothLeDevice;
    const std::int32_t E_BLUETOOTH_ATT_WRITE_NOT_PERMITTED = std::int32_t(0x80650003);
    const std::int32_t E_BLUETOOTH_ATT_INVALID_PDU = std::int32_t(0x80650004);
    const std::int32_t E_ACCESSDENIED = std::int32_t(0x80070005);
    const std::int32_t E_DEVICE_NOT_AVAILABLE = std::int32_t(0x800710DF);
    const QUuid _lmServiceUuid = protocol::profile::LaunchMonitorService;
    std::shared_ptr<platform::GattDeviceService> _lmService;
    const QUuid _wifiStatusCharacteristicUuid = protocol::profile::WifiStatusCharacteristic;
    const QUuid _wifiScannerApListCharacteristicUuid =
        protocol::profile::WifiScannerApListCharacteristic;
    std::shared_ptr<platform::GattCharacteristic> _wifiScannerApListCharacteristic;
    const QUuid _wifiScannerStateCharacteristicUuid =
        protocol::profile::WifiScannerStateCharacteristic;
    std::shared_ptr<platform::GattCharacteristic> _wifiScannerStateCharacteristic;
    const QUuid _wifiConfigCharacteristicUuid = protocol::profile::WifiConfigCharacteristic;
    std::shared_ptr<platform::GattCharacteristic> _wifiConfigCharacteristic;
    std::shared_ptr<platform::GattDeviceService> _batteryService;
    std::vector<Registration> registeredCharacteristics;
    // The rows the network list shows; owned by the page.
    models::NetworkListModel* ResultCollection = nullptr;

    // View elements
    QWidget* Progress = nullptr;
    QProgressBar* ProgressIndicator = nullptr;
    QLabel* ProgressText = nullptr;
    QScrollArea* WifiList = nullptr;
    QListView* ResultsListView = nullptr;
    QWidget* SetWifiControls = nullptr;
    QLineEdit* PasswordTextBox = nullptr;
    QLabel* SelectedSsidRun = nullptr;
    QPushButton* SetModeButton = nullptr;
    QLabel* StatusRun = nullptr;
    QLabel* BatteryLevelRun = nullptr;
    QLabel* SelectedDeviceRun = nullptr;
    QPushButton* BackButton = nullptr;

private:
    void InitializeComponent();
    void SetModeButton_Click();
    void BackButton_Click();
    void ResultsListView_SelectionChanged();

    QCoro::Task<> Arrive();
    QCoro::Task<> Depart();
    QCoro::Task<> ConnectDevice();
    QCoro::Task<> ConnectBatteryService();
    QCoro::Task<> ConnectLaunchMonitorService();
    QCoro::Task<> Subscribe(std::shared_ptr<platform::GattCharacteristic> characteristic);
    QCoro::Task<bool> WriteWithReport(std::shared_ptr<platform::GattCharacteristic> characteristic,
                                      QByteArray value, QString succeeded, QString failed);
    void CloseConnection();
    void Notify(const QString& message, NotifyType type);
    void ShowError(const QString& message);

    // Set once the page has been left: a device that finishes opening afterwards is closed at
    // once instead of being kept by a page nobody sees.
    bool departed_ = false;
    bool _contentLoaded = false;
    std::unique_ptr<Ui::Configure> ui_;
};

}  // namespace pages
