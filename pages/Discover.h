#pragma once

#include "models/BluetoothLEDeviceDisplay.h"
#include "models/DeviceListModel.h"
#include "pages/MainPage.h"
#include "pages/Page.h"
#include "platform/DeviceWatcher.h"
#include "platform/IdIndexedList.h"
#include "provisioning/Discovery.h"

#include <QCoro/QCoroTask>
#include <QListView>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

#include <memory>

namespace Ui {
class Discover;
}

namespace pages {

// The discovery page: shows what discovery finds (provisioning::Discovery), pairs the chosen
// launch monitor and hands it on.
class Discover : public Page {
    Q_OBJECT
public:
    Q_INVOKABLE Discover();
    ~Discover() override;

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

    const std::shared_ptr<platform::DeviceWatcher>& CurrentWatcher() const {
        return discovery_->CurrentWatcher();
    }
    bool IsBusy() const { return isBusy; }

    // The entries of what discovery shows, for the list view.
    models::DeviceListModel ShownDevices;

private:
    // Puts the devices discovery shows into ShownDevices as entries.
    class ShownEntries final : public provisioning::ShownList {
    public:
        explicit ShownEntries(models::DeviceListModel& model) : model_(model) {}
        bool Contains(const QString& id) const override { return bool(model_.Find(id)); }
        void Append(const std::shared_ptr<platform::DeviceInformation>& record) override;
        bool Update(const platform::DeviceInformationUpdate& update) override;
        bool Remove(const QString& id) override;
        void Clear() override { model_.Clear(); }
        qsizetype Count() const override { return model_.Count(); }

    private:
        models::DeviceListModel& model_;
    };
    ShownEntries shownEntries_{ShownDevices};
    std::shared_ptr<provisioning::Discovery> discovery_;

public:
    // The discovery object's record lists (declared after it: they refer to it).
    const platform::IdIndexedList<platform::DeviceInformation>& KnownDevices;
    const platform::IdIndexedList<platform::DeviceInformation>& UnknownDevices;

    QListView* ResultsListView = nullptr;
    QPushButton* EnumerateButton = nullptr;
    QPushButton* ConfigureButton = nullptr;
    // To the venue page, for many launch monitors at once.
    QPushButton* VenueButton = nullptr;
    // Shown while discovery runs and while a device is paired.
    QProgressBar* BusyIndicator = nullptr;

private:
    void InitializeComponent();
    void SetBusy(bool busy);
    void UpdateBusyIndicator();
    void UpdateConfigureButton();
    void NotifyUser(const QString& message, NotifyType type, const QString& spoken = {});

    // What discovery reports on the user-interface thread.
    void DeviceWatcher_EnumerationCompleted();
    void DeviceWatcher_Stopped(bool aborted, const QString& reason);

    std::shared_ptr<models::BluetoothLEDeviceDisplay> SelectedEntry() const;
    QCoro::Task<> ConfigureDeviceAsync(std::shared_ptr<models::BluetoothLEDeviceDisplay> entry);
    void ShowConfiguration(std::shared_ptr<models::BluetoothLEDeviceDisplay> entry);

    QPointer<MainPage> rootPage;
    bool isBusy = false;
    // The device the configure button takes on, published by the departure it causes.
    std::shared_ptr<models::BluetoothLEDeviceDisplay> handedOn_;
    bool _contentLoaded = false;
    std::unique_ptr<Ui::Discover> ui_;
};

}  // namespace pages
