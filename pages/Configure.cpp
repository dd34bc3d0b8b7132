#include "pages/Configure.h"

#include "models/BleWiFiNetworkDisplay.h"
#include "pages/Accessibility.h"
#include "pages/Discover.h"
#include "pages/MainPage.h"
#include "platform/PlatformException.h"
#include "ui_Configure.h"

#include <QAccessible>
#include <QCheckBox>
#include <QColor>
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QPalette>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <utility>

namespace pages {

using provisioning::MessageKind;
using provisioning::Session;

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

// Index into kStatusRoles: the page's text, green for joined, red for a failed join.
std::size_t StatusColour(protocol::ConnectionState state) {
    switch (state) {
        case protocol::ConnectionState::Connected:
            return 1;
        case protocol::ConnectionState::FailedToConnect:
        case protocol::ConnectionState::Error:
            return 2;
        default:
            return 0;
    }
}

}  // namespace

Configure::Configure()
    : rootPage(MainPage::Current),
      session(Session::Create()),
      ResultCollection(new models::NetworkListModel(this)) {
    InitializeComponent();
    ResultsListView->setModel(ResultCollection);
    ResultsListView->setItemDelegate(new NetworkRowDelegate(ResultsListView));
    connect(ResultsListView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &Configure::ResultsListView_SelectionChanged);
    // Connecting needs a network: without one an empty name would be sent.
    SetModeButton->setEnabled(false);
    statusFrame_.setSingleShot(true);
    statusFrame_.setInterval(kStatusFrame);
    connect(&statusFrame_, &QTimer::timeout, this, &Configure::StatusFrameEnded);

    Session* s = session.get();
    connect(s, &Session::Reported, this, &Configure::Session_Reported);
    connect(s, &Session::BusyChanged, this, &Configure::SetWaiting);
    connect(s, &Session::BatteryLevelChanged, this, &Configure::Session_BatteryLevelChanged);
    connect(s, &Session::WifiStatusChanged, this, &Configure::Session_WifiStatusChanged);
    connect(s, &Session::NetworksChanged, this, &Configure::Session_NetworksChanged);
    connect(s, &Session::JoinFinished, this, &Configure::Session_JoinFinished);
    connect(s, &Session::Disconnected, ScanAgainButton,
            [this] { ScanAgainButton->setEnabled(false); });
}

// The session goes with the page: dropping it tears down whatever is still open.
Configure::~Configure() = default;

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
    FitStatusLine();
    MakeStatusColours();
    BatteryLevelRun = ui_->BatteryLevelRun;
    SelectedDeviceRun = ui_->SelectedDeviceRun;
    JoinedNetworkRun = ui_->JoinedNetworkRun;
    OtherNetworkButton = ui_->OtherNetworkButton;
    OtherNetworkTextBox = ui_->OtherNetworkTextBox;
    OtherSecurityBox = ui_->OtherSecurityBox;
    using protocol::BleWifiSecurityType;
    for (const auto& [text, security] : {std::pair{tr("WPA2"), BleWifiSecurityType::WPA2},
                                         {tr("WPA3"), BleWifiSecurityType::WPA3},
                                         {tr("WPA"), BleWifiSecurityType::WPA1},
                                         {tr("WEP"), BleWifiSecurityType::WEP},
                                         {tr("None (open network)"), BleWifiSecurityType::None}}) {
        OtherSecurityBox->addItem(text, int(security));
    }
    ShowOtherNetwork(false);
    connect(OtherNetworkButton, &QPushButton::clicked, this, &Configure::OtherNetworkButton_Click);
    connect(OtherNetworkTextBox, &QLineEdit::textChanged, this, &Configure::OtherNetwork_Changed);
    connect(OtherSecurityBox, &QComboBox::currentIndexChanged, this,
            &Configure::OtherNetwork_Changed);
    BackButton = ui_->BackButton;
    ScanAgainButton = ui_->ScanAgainButton;
    // The busy display keeps its place while hidden, so the controls below never jump under
    // the operator's pointer when it comes and goes.
    QSizePolicy busyPolicy = Progress->sizePolicy();
    busyPolicy.setRetainSizeWhenHidden(true);
    Progress->setSizePolicy(busyPolicy);
    // The operator may check what was typed; the field starts and comes back masked.
    connect(ui_->ShowPasswordCheckBox, &QCheckBox::toggled, PasswordTextBox, [this](bool shown) {
        PasswordTextBox->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
        // The field names itself "Password shown" while shown; a screen reader hears the change.
        QAccessibleEvent renamed(PasswordTextBox, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&renamed);
        accessibility::Announce(PasswordTextBox,
                                shown ? tr("Password shown") : tr("Password hidden"));
    });
    connect(SetModeButton, &QPushButton::clicked, this, &Configure::SetModeButton_Click);
    connect(BackButton, &QPushButton::clicked, this, &Configure::BackButton_Click);
    connect(ScanAgainButton, &QPushButton::clicked, this, &Configure::ScanAgainButton_Click);
    accessibility::ClearCurrentRowWhileUnfocused(ResultsListView);
    // The keys do what the buttons do.
    connect(PasswordTextBox, &QLineEdit::returnPressed, SetModeButton, &QPushButton::click);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, BackButton, &QPushButton::click);
}

void Configure::Notify(const QString& message, NotifyType type) {
    if (rootPage) {
        rootPage->NotifyUser(message, type);
    }
    held_.reset();
    if (type == NotifyType::ErrorMessage) {
        held_ = provisioning::Outcome{};  // the page's own: held until the operator acts
    }
}

void Configure::OperatorActs() {
    held_.reset();  // what the operator starts now is news, whatever failed before
}

void Configure::ShowError(const QString& message) {
    Notify(message, NotifyType::ErrorMessage);
}

void Configure::Session_Reported(const provisioning::Outcome& outcome) {
    if (left_) {
        return;
    }
    if (outcome.step == provisioning::Step::BatteryLevel && !outcome.Ok()) {
        // Where the level would stand, rather than an empty space.
        BatteryLevelRun->setText(tr("could not be read"));
    }
    const QString text = provisioning::MessageFor(outcome);
    if (text.isEmpty()) {
        return;
    }
    const bool error = provisioning::MessageKindOf(outcome) == MessageKind::Error;
    // An error stays on the line until a later report of its own step (and characteristic)
    // replaces it, or the operator starts something: a success of an unrelated step that comes
    // a few milliseconds later only goes to the Details list.
    if (!error && held_ &&
        (held_->step != outcome.step || held_->characteristic != outcome.characteristic)) {
        if (rootPage) {
            rootPage->AddDetail(text, NotifyType::StatusMessage);
        }
        return;
    }
    Notify(text, error ? NotifyType::ErrorMessage : NotifyType::StatusMessage);
    if (error) {
        held_ = outcome;
    }
}

void Configure::changeEvent(QEvent* event) {
    const QEvent::Type type = event->type();
    if (StatusRun && (type == QEvent::FontChange || type == QEvent::StyleChange ||
                      type == QEvent::LanguageChange)) {
        FitStatusLine();
    }
    // A theme switched while the line shows an outcome: its green or red must still read.
    if (StatusRun && (type == QEvent::PaletteChange || type == QEvent::StyleChange)) {
        MakeStatusColours();
    }
    Page::changeEvent(event);
}

void Configure::FitStatusLine() {
    // A device may report its status many times a second: at a size that holds every status
    // text, a new one repaints the line alone instead of laying the page out again. The texts are
    // translated here once, not per status.
    StatusRun->setMinimumSize(0, 0);
    StatusRun->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    QSize fits;
    for (int code = 0; code < int(statusTexts_.size()); ++code) {
        statusTexts_[std::size_t(code)] = QCoreApplication::translate(
            "protocol",
            protocol::ConnectionStateText(protocol::ConnectionState(code)).toUtf8().constData());
        StatusRun->setText(statusTexts_[std::size_t(code)]);
        fits = fits.expandedTo(StatusRun->sizeHint());
    }
    StatusRun->setText(statusShown_ < 0 ? QString() : statusTexts_[std::size_t(statusShown_)]);
    StatusRun->setFixedSize(fits);
}

void Configure::MakeStatusColours() {
    // The label draws its text in its foreground role, so green and red wait in two roles a
    // plain-text label never draws with, and a change of colour is a change of role: setting a
    // palette per status would resolve it against the page's each time. Only these two roles are
    // the label's own; the rest follows the page's theme.
    const QPalette& page = palette();
    const bool dark =
        page.color(QPalette::Window).lightness() < page.color(QPalette::WindowText).lightness();
    QPalette colours;
    colours.setColor(kStatusRoles[1], dark ? QColor(110, 220, 110) : QColor(0, 110, 0));
    colours.setColor(kStatusRoles[2], dark ? QColor(255, 120, 120) : QColor(176, 0, 0));
    StatusRun->setPalette(colours);
}

void Configure::Session_WifiStatusChanged(const protocol::ConnectionStatus& status) {
    const int shown = int(status.state);
    if (shown == statusShown_) {
        return;  // a device may repeat its status many times a second
    }
    statusShown_ = shown;
    StatusRun->setText(statusTexts_[std::size_t(shown)]);
    // A device may report far faster than anyone reads: a status after a quiet spell shows at
    // once, and during a burst the line repaints and is announced at most once a frame, with the
    // newest status. Its text is always current.
    if (!statusFrame_.isActive()) {
        ShowStatus();
        StatusRun->setUpdatesEnabled(false);
        statusFrame_.start();
    }
}

void Configure::StatusFrameEnded() {
    ShowStatus();
    StatusRun->setUpdatesEnabled(true);  // repaints the line
}

void Configure::ShowStatus() {
    // A failure must not read like the green "written" line below it: the outcome in colour.
    const int code = statusShown_;
    StatusRun->setForegroundRole(kStatusRoles[StatusColour(protocol::ConnectionState(code))]);
    // "Connecting", "Connected", "Failed to Connect": the outcome the operator waits for.
    if (code != statusAnnounced_) {
        statusAnnounced_ = code;
        if (QAccessible::isActive()) {
            accessibility::Announce(StatusRun, accessibility::CaptionOf(StatusRun) + u' ' +
                                                   statusTexts_[std::size_t(code)]);
        }
    }
}

void Configure::Session_JoinFinished(const provisioning::Outcome& outcome) {
    if (left_) {
        return;
    }
    // After the device's own messages, what became of the join, in its colour: a green
    // "written" must never be the last word on a join that failed.
    Notify(provisioning::OutcomeSentence(outcome, joining_),
           provisioning::SentenceKindOf(outcome) == MessageKind::Error ? NotifyType::ErrorMessage
                                                                       : NotifyType::StatusMessage);
}

void Configure::SelectNetwork(protocol::AccessPointRecord network) {
    SelectedSsidRun->setText(network.ssid);
    selected_ = std::move(network);
    UpdateConnectEnabled();
}

void Configure::UpdateConnectEnabled() {
    SetModeButton->setEnabled(selected_.has_value());
}

void Configure::ShowOtherNetwork(bool shown) {
    for (QWidget* widget :
         {static_cast<QWidget*>(ui_->otherNameLabel), static_cast<QWidget*>(OtherNetworkTextBox),
          static_cast<QWidget*>(ui_->otherSecurityLabel),
          static_cast<QWidget*>(OtherSecurityBox)}) {
        widget->setVisible(shown);
    }
    PasswordTextBox->setEnabled(true);
}

void Configure::OtherNetworkButton_Click() {
    ResultsListView->clearSelection();
    ShowOtherNetwork(true);
    OtherNetworkTextBox->setFocus(Qt::OtherFocusReason);
    OtherNetwork_Changed();
}

void Configure::OtherNetwork_Changed() {
    if (OtherNetworkTextBox->isHidden()) {
        return;
    }
    const QString name = OtherNetworkTextBox->text();
    const int security = OtherSecurityBox->currentData().toInt();
    // An open network takes no password: nothing typed earlier is sent to it.
    PasswordTextBox->setEnabled(security != int(protocol::BleWifiSecurityType::None));
    if (name.isEmpty()) {
        selected_.reset();
        SelectedSsidRun->clear();
        UpdateConnectEnabled();
        return;
    }
    protocol::AccessPointRecord network = protocol::TypedNetwork(name);  // sent as UTF-8
    network.security = security;
    SelectNetwork(std::move(network));
}

void Configure::Session_BatteryLevelChanged(const protocol::BatteryLevel& level) {
    BatteryLevelRun->setText(level.text);
    // Spoken as it arrives and again once it has moved by ten points: a level that drifts a
    // point at a time would interrupt the operator over and over.
    if (!batteryAnnounced_ || std::abs(level.percent - *batteryAnnounced_) >= 10) {
        batteryAnnounced_ = level.percent;
        accessibility::Announce(BatteryLevelRun,
                                accessibility::CaptionOf(BatteryLevelRun) + u' ' + level.text);
    }
}

void Configure::Session_NetworksChanged(const QList<protocol::AccessPointRecord>& networks) {
    ResultCollection->Clear();
    // A row picked from the list that is gone is no pick any more; a typed name stays.
    if (OtherNetworkTextBox->isHidden()) {
        selected_.reset();
        SelectedSsidRun->clear();
        UpdateConnectEnabled();
    }
    for (const protocol::AccessPointRecord& record : networks) {
        auto row = std::make_shared<models::BleWiFiNetworkDisplay>(
            record.ssid, record.quality, protocol::BleWifiSecurityType(record.security),
            record.name);
        ResultCollection->Append(row);
        row->Update();
    }
    accessibility::Announce(ResultsListView,
                            tr("%n networks found.", nullptr, int(ResultCollection->Count())));
    // The list is where the operator goes next; focus that is still on Back follows it there.
    if (ResultCollection->Count() > 0 && BackButton->hasFocus()) {
        ResultsListView->setFocus(Qt::OtherFocusReason);
    }
}

// ---- Lifecycle --------------------------------------------------------------------------------

void Configure::OnNavigatedTo(NavigationEventArgs&) {
    // Once the page is in its window: keyboard and screen-reader users start at Back until the
    // network list has rows.
    QMetaObject::invokeMethod(
        BackButton, [this] { BackButton->setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
    StartDetached([this] { return Arrive(); });
}

void Configure::OnNavigatedFrom(NavigationEventArgs&) {
    StartDetached([this] { return Depart(); });
}

QCoro::Task<> Configure::CloseAsync() {
    co_await Depart();
}

QCoro::Task<> Configure::Arrive() {
    SetWaiting(true, tr("Connecting to Bluetooth..."));
    ResultCollection->Clear();
    batteryAnnounced_.reset();  // a new device: its level is spoken as it arrives
    SelectedDeviceRun->setText(rootPage ? rootPage->SelectedBleDeviceName : QString());
    if (!rootPage || rootPage->SelectedBleDeviceId.isEmpty()) {
        // Nothing was handed on: opening no device would only fail with a vaguer message.
        SetWaiting(false, QString());
        ShowError(tr("No launch monitor was chosen. Go back and pick one."));
        co_return;
    }

    bool connected = false;
    QString failure;
    try {
        co_await Connect();
        connected = true;
    } catch (...) {
        failure = CurrentFailureText();
    }
    if (left_) {
        co_return;  // the operator's own cancel: nothing to report
    }
    if (!connected) {
        // The two failures the connect sequence does not report itself: report them here and
        // end the wait, so the operator is not left looking at a spinner.
        SetWaiting(false, QString());
        ShowError(failure);
        co_return;
    }
    ShowWifiClientControls();
    ScanAgainButton->setEnabled(session->CanScan());
    // A session that has been left starts no scan.
    StartDetached([this] { return ScanWifi(); });
}

QCoro::Task<> Configure::Depart() {
    left_ = true;
    const bool reset = co_await session->Close();
    if (!reset) {
        ShowError(tr("Error: Unable to reset app state"));
    }
}

QCoro::Task<> Configure::Connect() {
    // Named first: GCC 12 destroys the temporary of a conditional inside co_await twice.
    const QString deviceId = rootPage ? rootPage->SelectedBleDeviceId : QString();
    co_await session->Connect(deviceId);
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
    if (!row) {
        return;
    }
    // A row picked in the list replaces a name typed under "Other network…".
    if (!OtherNetworkTextBox->isHidden()) {
        const QSignalBlocker blocker(OtherNetworkTextBox);
        OtherNetworkTextBox->clear();
        ShowOtherNetwork(false);
    }
    // The row's own bytes: rows that show alike are still told apart.
    SelectNetwork({row->Ssid(), 0, 0, row->SsidBytes()});
}

void Configure::ScanAgainButton_Click() {
    OperatorActs();
    StartDetached([this] { return ScanWifi(); });
}

void Configure::SetModeButton_Click() {
    OperatorActs();
    // The session shows "Connecting to WIFI..." as the write starts.
    StartDetached([this] { return SetClientConnectionConfiguration(WifiMode::Client); });
}

QCoro::Task<> Configure::ScanWifi() {
    co_await session->Scan();
}

QCoro::Task<> Configure::SetClientConnectionConfiguration(WifiMode mode) {
    if (!selected_) {
        co_return;  // no network: an empty name would only make the device report "Error"
    }
    const protocol::AccessPointRecord network = *selected_;
    const QString password = PasswordTextBox->isEnabled() ? PasswordTextBox->text() : QString();
    joining_ = network.ssid;
    JoinedNetworkRun->setText(joining_);
    co_await session->Join(network, password, mode);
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

}  // namespace pages
