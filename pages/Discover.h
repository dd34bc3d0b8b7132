#pragma once

#include "models/BluetoothLEDeviceDisplay.h"
#include "models/DeviceListModel.h"
#include "models/IdIndexedList.h"
#include "pages/MainPage.h"
#include "pages/Page.h"
#include "platform/DeviceWatcher.h"

#include <QCoro/QCoroTask>
#include <QListView>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRecursiveMutex>

#include <array>
#include <memory>

namespace Ui {
class Discover;
}

namespace pages {

// The discovery page: finds launch monitors, pairs the chosen one and hands it on.
class Discover : public Page {
    Q_OBJECT
public:
    Q_INVOKABLE Discover();
    ~Discover() override;

    // The name mark every launch monitor carries in its advertised name.
    static inline const QString NameMark = QStringLiteral("QX");
    static bool IsLaunchMonitorName(const QString& name);

    void OnNavigatedTo(NavigationEventArgs& e) override;
    void OnNavigatedFrom(NavigationEventArgs& e) override;

    void EnumerateButton_Click();
    void ConfigureButton_Click();
    // Releases the GATT connection the platform still holds to the device.
    QCoro::Task<bool> ForceDisconnectAsync(QString id);

    void StartBleDeviceWatcher();
    void StopBleDeviceWatcher();

    std::shared_ptr<models::BluetoothLEDeviceDisplay> FindBluetoothLEDeviceDisplay(
        const QString& id) const;
    std::shared_ptr<platform::DeviceInformation> FindKnownDevices(const QString& id) const;
    std::shared_ptr<platform::DeviceInformation> FindUnknownDevices(const QString& id) const;

    const std::shared_ptr<platform::DeviceWatcher>& CurrentWatcher() const { return deviceWatcher; }
    bool IsBusy() const { return isBusy; }

    models::DeviceListModel ShownDevices;
    models::IdIndexedList<platform::DeviceInformation> KnownDevices;
    models::IdIndexedList<platform::DeviceInformation> UnknownDevices;

    QListView* ResultsListView = nullptr;
    QPushButton* EnumerateButton = nullptr;
    QPushButton* ConfigureButton = nullptr;
    // Shown while discovery runs and while a device is paired.
    QProgressBar* BusyIndicator = nullptr;

private:
    using Sender = platform::DeviceWatcher::Sender;
    using Record = std::shared_ptr<platform::DeviceInformation>;
    using RecordUpdate = std::shared_ptr<platform::DeviceInformationUpdate>;

    void InitializeComponent();
    void SetBusy(bool busy);
    void UpdateBusyIndicator();
    void UpdateConfigureButton();
    void NotifyUser(const QString& message, NotifyType type);

    // Called on the watcher's threads: they only hand the event to the user-interface thread.
    void DeviceWatcher_Added(Sender sender, Record deviceInfo);
    void DeviceWatcher_Updated(Sender sender, RecordUpdate deviceInfoUpdate);
    void DeviceWatcher_Removed(Sender sender, RecordUpdate deviceInfoUpdate);
    void DeviceWatcher_EnumerationCompleted(Sender sender);
    void DeviceWatcher_Stopped(Sender sender);

    // The same events on the user-interface thread.
    void OnAdded(const Sender& sender, const Record& deviceInfo);
    void OnUpdated(const Sender& sender, const RecordUpdate& deviceInfoUpdate);
    void OnRemoved(const Sender& sender, const RecordUpdate& deviceInfoUpdate);
    void OnEnumerationCompleted(const Sender& sender);
    void OnStopped(const Sender& sender);

    std::shared_ptr<models::BluetoothLEDeviceDisplay> SelectedEntry() const;
    QCoro::Task<> ConfigureDeviceAsync(std::shared_ptr<models::BluetoothLEDeviceDisplay> entry);
    void ShowConfiguration(std::shared_ptr<models::BluetoothLEDeviceDisplay> entry);

    QPointer<MainPage> rootPage;
    std::shared_ptr<platform::DeviceWatcher> deviceWatcher;
    std::array<platform::EventToken, 5> watcherTokens_{};
    bool isBusy = false;
    // The device the configure button takes on, published by the departure it causes.
    std::shared_ptr<models::BluetoothLEDeviceDisplay> handedOn_;
    // Guards the three lists in the work items of Added, Updated and Removed. All of them run on
    // the user-interface thread, so it never waits.
    QRecursiveMutex lock_;
    bool _contentLoaded = false;
    std::unique_ptr<Ui::Discover> ui_;
};

}  // namespace pages
