#pragma once

#include "models/NetworkListModel.h"
#include "pages/MainPage.h"
#include "pages/Page.h"
#include "protocol/WifiTypes.h"
#include "provisioning/Session.h"

#include <QComboBox>
#include <QCoro/QCoroTask>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QWidget>

#include <array>
#include <chrono>
#include <memory>
#include <optional>

namespace Ui {
class Configure;
}

namespace pages {

// The configuration page: a view of one provisioning session. It shows the session's messages
// on the status line, its values and its waits, and hands the operator's choices to it; the
// session owns the device, its services and subscriptions, and their teardown.
class Configure : public Page {
    Q_OBJECT
public:
    using WifiMode = protocol::WifiMode;

    Q_INVOKABLE Configure();
    ~Configure() override;

    void OnNavigatedTo(NavigationEventArgs& e) override;
    void OnNavigatedFrom(NavigationEventArgs& e) override;
    QCoro::Task<> CloseAsync() override;

    // Connects the session to the device the discovery page selected.
    QCoro::Task<> Connect();
    QCoro::Task<> ScanWifi();
    // Sends the selected network, in its own bytes, with the typed password.
    QCoro::Task<> SetClientConnectionConfiguration(WifiMode mode);
    // The network the mode button sends: a row picked in the list (kept as its record, never
    // read back from the "Network:" line that shows it), or one named under "Other network…".
    void SelectNetwork(protocol::AccessPointRecord network);
    std::optional<protocol::AccessPointRecord> SelectedNetwork() const { return selected_; }

    // Busy display and controls
    void SetWaiting(bool value, QString message);
    void ShowWifiClientControls();

    // Guarded: an operation that ends after the root page has gone reports nowhere instead of
    // touching a destroyed page.
    QPointer<MainPage> rootPage;
    const std::shared_ptr<provisioning::Session> session;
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
    QLabel* JoinedNetworkRun = nullptr;  // the network being joined, or last joined
    QPushButton* OtherNetworkButton = nullptr;
    QLineEdit* OtherNetworkTextBox = nullptr;  // a hidden network's name, typed
    QComboBox* OtherSecurityBox = nullptr;     // and its security
    QPushButton* BackButton = nullptr;
    QPushButton* ScanAgainButton = nullptr;

protected:
    void changeEvent(QEvent* event) override;

private:
    void InitializeComponent();
    void FitStatusLine();
    void MakeStatusColours();
    void StatusFrameEnded();
    void ShowStatus();
    void SetModeButton_Click();
    void BackButton_Click();
    void ResultsListView_SelectionChanged();
    void ScanAgainButton_Click();
    void OtherNetworkButton_Click();
    void OtherNetwork_Changed();
    void ShowOtherNetwork(bool shown);
    void UpdateConnectEnabled();
    void Session_WifiStatusChanged(const protocol::ConnectionStatus& status);
    void Session_BatteryLevelChanged(const protocol::BatteryLevel& level);
    void Session_JoinFinished(const provisioning::Outcome& outcome);
    void Session_Reported(const provisioning::Outcome& outcome);
    void OperatorActs();
    void Session_NetworksChanged(const QList<protocol::AccessPointRecord>& networks);

    QCoro::Task<> Arrive();
    QCoro::Task<> Depart();
    void Notify(const QString& message, NotifyType type);
    void ShowError(const QString& message);

    // The network to send; none before one is picked or typed, and then nothing is sent.
    std::optional<protocol::AccessPointRecord> selected_;
    std::optional<int> batteryAnnounced_;  // the level last spoken
    QString joining_;                      // the name of the network the last join was for
    // The operator has left: what the session still reports about the abandoned work is not
    // news to anyone, least of all an error on the page that is shown next.
    bool left_ = false;
    // The error the status line holds, until a report of its own step or the operator's next
    // action supersedes it.
    std::optional<provisioning::Outcome> held_;
    // The status line's colours: the page's text, green, red.
    static constexpr std::array<QPalette::ColorRole, 3> kStatusRoles = {
        QPalette::WindowText, QPalette::Link, QPalette::LinkVisited};
    // The status line's frame: 25 a second are more than anyone reads, and a repaint costs more
    // than the status it shows.
    static constexpr std::chrono::milliseconds kStatusFrame{40};
    QTimer statusFrame_;  // while active, the status line's colour, repaint and announcement wait
    std::array<QString, 6> statusTexts_;  // translated, by protocol::ConnectionState
    int statusShown_ = -1;                // index into statusTexts_, -1 before any status
    int statusAnnounced_ = -1;
    bool _contentLoaded = false;
    std::unique_ptr<Ui::Configure> ui_;
};

}  // namespace pages
