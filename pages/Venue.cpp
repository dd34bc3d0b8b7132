/*
 * Runs the page that sets up many launch monitors in one go. Discovery fills the Devices list, the
 * operator ticks rows and names a network, and TargetsFor turns both into targets for a Fleet,
 * whose callbacks update the rows, the progress bar and the time left. The rows a run returns are
 * merged into report_, which feeds the summary, Retry and the saved file. The long operations are
 * coroutines started through StartDetached, so the page outlives them even when it has been left.
 * UpdateControls derives what is enabled from the shared state and has to be called after a change
 * to that state which no connected signal reports.
 */
#include "pages/Venue.h"

#include "pages/Accessibility.h"
#include "pages/Discover.h"
#include "platform/PlatformException.h"
#include "provisioning/Monitor.h"
#include "provisioning/Report.h"
#include "ui_Venue.h"

#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QStandardPaths>

#include <algorithm>
#include <chrono>

namespace pages {

using models::VenueListModel;
using provisioning::FleetProgress;
using provisioning::FleetStage;
using provisioning::OutcomeKind;
using provisioning::ReportRow;
using provisioning::Target;
using Tone = models::VenueListModel::Tone;

namespace {

// Settings that follow the command line's: how often a device is tried again, and how long to
// wait before the first retry.
constexpr int kRetries = 2;
// In milliseconds, as the fleet's options take it.
constexpr int kBackoffMs = 500;

// A free coroutine with the fleet as a value parameter: the pointer is kept in the coroutine's own
// frame and lasts across the wait. A lambda that was itself a coroutine would lose its captures as
// soon as the lambda object went.
QCoro::Task<> Interrupt(std::shared_ptr<provisioning::Fleet> fleet) {
    co_await fleet->Interrupt();
}

// Formats a duration as minutes and two-digit seconds, rounding up to a whole second so that time
// still left does not show as 0:00. For example 61500 ms becomes 62 s and reads "1:02"; 1 ms reads
// "0:01".
QString Minutes(qint64 ms) {
    const qint64 seconds = (ms + 999) / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

// The discovery callbacks use EnumerateButton, which is null until InitializeComponent has run, so
// discovery must not be started from this constructor before its last line. The first start comes
// later, from OnNavigatedTo or the button.
Venue::Venue()
    : Devices(new VenueListModel(this)),
      rootPage(MainPage::Current),
      discovery_(provisioning::Discovery::Create(&shownRows_)) {
    discovery_->onEnumerationCompleted = [this] {
        EnumerateButton->setText(tr("&Start discovery"));
        NotifyUser(tr("%n launch monitors found.", nullptr, int(Devices->Count())),
                   NotifyType::StatusMessage);
    };
    discovery_->onStopped = [this](bool aborted, const QString& reason) {
        EnumerateButton->setText(tr("&Start discovery"));
        QString message = tr("No longer watching for devices.");
        if (!reason.isEmpty()) {
            message += QLatin1Char(' ') + reason;
        }
        NotifyUser(message, aborted ? NotifyType::ErrorMessage : NotifyType::StatusMessage);
    };
    InitializeComponent();
}

// Both callbacks capture this, so the watcher is stopped and they are cleared while the page's
// members still exist.
Venue::~Venue() {
    discovery_->Stop();
    discovery_->onEnumerationCompleted = nullptr;
    discovery_->onStopped = nullptr;
}

void Venue::InitializeComponent() {
    if (_contentLoaded) {
        return;
    }
    // Set before the work starts, so a second call returns at once and neither builds the widgets
    // nor connects the signals twice.
    _contentLoaded = true;
    ui_ = std::make_unique<Ui::Venue>();
    ui_->setupUi(this);
    BackButton = ui_->BackButton;
    EnumerateButton = ui_->EnumerateButton;
    SelectAllBox = ui_->SelectAllBox;
    SelectedCountRun = ui_->SelectedCountRun;
    DevicesListView = ui_->DevicesListView;
    NetworkBox = ui_->NetworkBox;
    ScanButton = ui_->ScanButton;
    PasswordTextBox = ui_->PasswordTextBox;
    ParallelBox = ui_->ParallelBox;
    RunButton = ui_->RunButton;
    StopButton = ui_->StopButton;
    RetryButton = ui_->RetryButton;
    SaveReportButton = ui_->SaveReportButton;
    RunProgress = ui_->RunProgress;
    TimeLeftRun = ui_->TimeLeftRun;
    SummaryRun = ui_->SummaryRun;

    DevicesListView->setModel(Devices);
    accessibility::ClearCurrentRowWhileUnfocused(DevicesListView);
    // changeEvent only reacts to a later palette change, so the first set of colours is made here.
    MakeToneColours();
    NetworkBox->lineEdit()->setPlaceholderText(tr("Type a network name or list the networks"));
    ParallelBox->setAccessibleName(tr("Launch monitors at once"));
    SelectAllBox->setTristate(true);
    RunProgress->setFormat(tr("%v of %m done"));
    // Ticks between results too, so that the time left keeps moving while a slow device is being
    // worked on. The timer runs only during a run.
    clock_.setInterval(std::chrono::seconds(1));
    connect(&clock_, &QTimer::timeout, this, &Venue::UpdateProgress);

    connect(BackButton, &QPushButton::clicked, this, [this] {
        if (rootPage) {
            rootPage->Navigate(&Discover::staticMetaObject);
        }
    });
    connect(EnumerateButton, &QPushButton::clicked, this, &Venue::EnumerateButton_Click);
    // clicked is emitted for the operator's action only. UpdateControls sets the box's state
    // itself, and with a state-change signal that would come back here as if the operator had
    // ticked it.
    connect(SelectAllBox, &QCheckBox::clicked, this, &Venue::SelectAllBox_Clicked);
    connect(ScanButton, &QPushButton::clicked, this, &Venue::ScanButton_Click);
    connect(RunButton, &QPushButton::clicked, this, &Venue::RunButton_Click);
    connect(StopButton, &QPushButton::clicked, this, &Venue::StopButton_Click);
    connect(RetryButton, &QPushButton::clicked, this, &Venue::RetryButton_Click);
    connect(SaveReportButton, &QPushButton::clicked, this, &Venue::SaveReportButton_Click);
    connect(NetworkBox, &QComboBox::activated, this, &Venue::NetworkBox_Activated);
    connect(NetworkBox, &QComboBox::editTextChanged, this, [this](const QString& text) {
        // A name typed over the picked one is a network of its own (a hidden one, say).
        if (picked_ && picked_->ssid != text) {
            // Drops the device's bytes for the old choice, so they are not sent along with a
            // different name.
            picked_.reset();
        }
        UpdateControls();
    });
    // click() does nothing on a disabled button, so Return in the password field obeys the same
    // conditions as the button itself.
    connect(PasswordTextBox, &QLineEdit::returnPressed, RunButton, &QPushButton::click);
    connect(Devices, &VenueListModel::CheckedCountChanged, this, &Venue::UpdateControls);
    connect(Devices, &QAbstractItemModel::rowsInserted, this, &Venue::UpdateControls);
    connect(Devices, &QAbstractItemModel::rowsRemoved, this, &Venue::UpdateControls);
    connect(Devices, &QAbstractItemModel::modelReset, this, &Venue::UpdateControls);
    UpdateControls();
}

void Venue::changeEvent(QEvent* event) {
    Page::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        MakeToneColours();
    }
}

// Chooses the tones by comparing lightness: a window darker than its text counts as a dark theme.
// With a window at 30 and text at 230, the light green and light red are used.
void Venue::MakeToneColours() {
    // The configuration page's green and red, for its theme.
    const QPalette& page = palette();
    const bool dark =
        page.color(QPalette::Window).lightness() < page.color(QPalette::WindowText).lightness();
    Devices->SetToneColours(QBrush(dark ? QColor(110, 220, 110) : QColor(0, 110, 0)),
                            QBrush(dark ? QColor(255, 120, 120) : QColor(176, 0, 0)));
}

// The work is queued, so it runs from the event loop after the navigation has returned, and Qt
// drops it if the page has been destroyed by then. A watcher that is already running or a list
// that has rows is left as it is.
void Venue::OnNavigatedTo(NavigationEventArgs&) {
    // The page is here to set up what is in range: it looks at once.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!discovery_->Watching() && Devices->Count() == 0) {
                EnumerateButton_Click();
            }
            DevicesListView->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}

// The detached task holds both the page and its own pointer to the fleet, so the interruption can
// finish after the frame has let the page go.
void Venue::OnNavigatedFrom(NavigationEventArgs&) {
    discovery_->Stop();
    if (fleet_) {
        // As Stop: no device starts anew, and those open are let go.
        StartDetached([fleet = fleet_] { return Interrupt(fleet); });
    }
}

// Unlike OnNavigatedFrom, this waits for the interruption to end, since the program is closing.
// The local copy of the pointer is needed because RunTargets may reset fleet_ during the wait.
QCoro::Task<> Venue::CloseAsync() {
    discovery_->Stop();
    if (const auto fleet = fleet_) {
        co_await fleet->Interrupt();
    }
}

void Venue::NotifyUser(const QString& message, NotifyType type) {
    if (rootPage) {
        rootPage->NotifyUser(message, type);
    }
}

// Works everything out anew from the current state instead of tracking changes, so it may be
// called at any time and as often as needed. Changes to listing_, fleet_ and report_ send no
// signal, so the code that makes them calls this afterwards.
void Venue::UpdateControls() {
    const bool running = Running();
    const int checked = int(Devices->CheckedCount());
    const int listed = int(Devices->Count());
    SelectedCountRun->setText(tr("%1 of %n selected", nullptr, listed).arg(checked));
    // The test for zero comes first, so an empty list shows an unticked box although checked and
    // listed are then equal. Three of five gives the partial state.
    SelectAllBox->setCheckState(checked == 0        ? Qt::Unchecked
                                : checked == listed ? Qt::Checked
                                                    : Qt::PartiallyChecked);
    SelectAllBox->setEnabled(!running && listed > 0);
    // A new discovery would empty the list the run follows.
    EnumerateButton->setEnabled(!running);
    RunButton->setText(tr("Set &up %n launch monitors", nullptr, checked));
    RunButton->setEnabled(!running && !listing_ && checked > 0 &&
                          !NetworkBox->currentText().isEmpty());
    ScanButton->setEnabled(!running && !listing_ && checked > 0);
    NetworkBox->setEnabled(!running);
    PasswordTextBox->setEnabled(!running);
    ParallelBox->setEnabled(!running);
    // The order matters: fleet_ is only dereferenced once running is known to be true.
    StopButton->setEnabled(running && !fleet_->Interrupted());
    // Looks at Ok() alone, so a device that was stopped is offered for another try just like one
    // that failed.
    const bool failed = std::any_of(report_.cbegin(), report_.cend(),
                                    [](const ReportRow& row) { return !row.Ok(); });
    RetryButton->setEnabled(!running && failed && !NetworkBox->currentText().isEmpty());
    SaveReportButton->setEnabled(!running && !report_.isEmpty());
}

// --- Finding and choosing ---------------------------------------------------------------------

void Venue::EnumerateButton_Click() {
    // One button for both directions: a click while watching stops the watcher and ends here.
    if (discovery_->Watching()) {
        discovery_->Stop();
        EnumerateButton->setText(tr("&Start discovery"));
        NotifyUser(tr("Device watcher stopped."), NotifyType::StatusMessage);
        return;
    }
    try {
        // Start may throw. The handler then stops the watcher again, leaves the button's text at
        // its start wording and shows the failure as an error.
        discovery_->Start();
    } catch (...) {
        discovery_->Stop();
        NotifyUser(platform::DescribeFailure(std::current_exception()), NotifyType::ErrorMessage);
        return;
    }
    EnumerateButton->setText(tr("&Stop discovery"));
    NotifyUser(tr("Device watcher started."), NotifyType::StatusMessage);
}

// With three of five ticked, 3 < 5 holds and all are ticked; with five of five it does not, and
// all are cleared.
void Venue::SelectAllBox_Clicked() {
    // Anything short of all becomes all; all becomes none.
    Devices->SetAllChecked(Devices->CheckedCount() < Devices->Count());
    // The click has already moved the three-state box on by itself, so its state is set again from
    // the real counts.
    UpdateControls();
}

void Venue::ScanButton_Click() {
    StartDetached([this] { return ListNetworks(); });
}

void Venue::NetworkBox_Activated(int index) {
    const int at = NetworkBox->itemData(index).toInt();
    if (at >= 0 && at < networks_.size()) {
        picked_ = networks_[at];
    }
    UpdateControls();
}

// Asks only the first ticked device for its networks: pair, open, scan, close. The conditions are
// tested again here because the work starts from a click and must not overlap another listing or a
// run. While listing_ is set, both the Scan and the Run button stay disabled.
QCoro::Task<> Venue::ListNetworks() {
    const QList<std::shared_ptr<platform::DeviceInformation>> checked = Devices->Checked();
    if (checked.isEmpty() || listing_ || Running()) {
        co_return;
    }
    const auto record = checked.first();
    listing_ = true;
    UpdateControls();
    NotifyUser(tr("Asking %1 which networks it sees…").arg(record->Name()),
               NotifyType::StatusMessage);
    // One outcome is carried through the steps. Each step runs only if the one before succeeded,
    // so at the end it tells of the first failure.
    provisioning::Outcome result = co_await provisioning::Fleet::Pair(record);
    QList<protocol::AccessPointRecord> networks;
    if (result.Ok()) {
        std::shared_ptr<provisioning::Monitor> monitor = provisioning::OpenMonitor(record->Id());
        result = co_await monitor->Open();
        if (result.Ok()) {
            result = co_await monitor->Scan(&networks);
        }
        // Awaited whether Open and Scan succeeded or not, so a failed scan still releases the
        // connection. The outcome reported is that of the earlier steps.
        co_await monitor->Close();
    }
    listing_ = false;
    if (!result.Ok()) {
        NotifyUser(record->Name() + QStringLiteral(": ") + provisioning::MessageFor(result),
                   NotifyType::ErrorMessage);
        UpdateControls();
        co_return;
    }
    // Each network once, by the bytes the device names it with; strongest first.
    std::stable_sort(networks.begin(), networks.end(),
                     [](const auto& a, const auto& b) { return a.quality > b.quality; });
    // The list is sorted by now, so keeping the first entry of each name keeps its strongest one:
    // A at 80, B at 60 and A at 40 leave A at 80 and B at 60.
    networks_.clear();
    for (const protocol::AccessPointRecord& network : networks) {
        if (std::none_of(networks_.cbegin(), networks_.cend(),
                         [&](const auto& listed) { return listed.name == network.name; })) {
            networks_.append(network);
        }
    }
    // Taken before clear(), which empties the edit line as well.
    const QString typed = NetworkBox->currentText();
    NetworkBox->clear();
    for (qsizetype i = 0; i < networks_.size(); ++i) {
        // The item's data is its index in networks_, which NetworkBox_Activated reads back, so the
        // box and the list have to be refilled together.
        NetworkBox->addItem(networks_[i].ssid, int(i));
    }
    // What was typed or picked stays, or the strongest network is offered.
    if (!typed.isEmpty()) {
        NetworkBox->setEditText(typed);
    } else if (!networks_.isEmpty()) {
        NetworkBox->setCurrentIndex(0);
        // Setting the index from code does not emit activated, so the choice is recorded by hand.
        picked_ = networks_.first();
    }
    NotifyUser(tr("%1 sees %n networks.", nullptr, int(networks_.size())).arg(record->Name()),
               NotifyType::StatusMessage);
    UpdateControls();
}

// --- The run ----------------------------------------------------------------------------------

void Venue::RunButton_Click() {
    StartDetached([this] { return Run(); });
}

// Reads the network and password from the controls once, at the time of the call, and gives every
// target the same values. Later edits do not reach targets already made.
QList<Target> Venue::TargetsFor(
    const QList<std::shared_ptr<platform::DeviceInformation>>& records) const {
    provisioning::WantedNetwork network;
    network.name = NetworkBox->currentText();
    if (picked_ && picked_->ssid == network.name) {
        // The device's own bytes go along only while the picked entry still matches the text in
        // the box; otherwise the typed name stands alone.
        network.bytes = picked_->name;
    }
    QList<Target> targets;
    for (const auto& record : records) {
        Target target;
        target.record = record;
        target.network = network;
        target.password = PasswordTextBox->text();
        // Set even when the field is empty, so an empty password counts as one the operator gave.
        target.passwordGiven = true;
        targets.append(target);
    }
    return targets;
}

// Starts afresh: earlier results and row states are cleared, whereas a retry keeps the report and
// replaces rows in it. The conditions are checked again before anything is cleared, so a refused
// start loses no report.
QCoro::Task<> Venue::Run() {
    const auto records = Devices->Checked();
    if (records.isEmpty() || Running() || NetworkBox->currentText().isEmpty()) {
        co_return;
    }
    report_.clear();
    Devices->ClearStates();
    co_await RunTargets(TargetsFor(records));
}

void Venue::RetryButton_Click() {
    QList<std::shared_ptr<platform::DeviceInformation>> failed;
    for (const ReportRow& row : report_) {
        if (!row.Ok()) {
            // A device that is no longer in the list cannot be retried and is passed over; its row
            // stays in the report.
            if (auto record = Devices->Find(row.id)) {
                failed.append(record);
            }
        }
    }
    if (failed.isEmpty() || Running()) {
        return;
    }
    // With the network and password as they are now: a mistyped password is put right first.
    auto targets = TargetsFor(failed);
    // The targets are copied into the lambda and then into the coroutine, since this function
    // returns long before the run ends.
    StartDetached([this, targets] { return RunTargets(targets); });
}

// Carries out one run for both Run and Retry: prepares the page, waits for the fleet, then merges
// the results. Both callers refuse an empty list, so total_ is at least 1 and the progress bar
// does not fall into the busy display Qt shows for a range of 0 to 0.
QCoro::Task<> Venue::RunTargets(QList<Target> targets) {
    discovery_->Stop();
    EnumerateButton->setText(tr("&Start discovery"));
    auto fleet = std::make_shared<provisioning::Fleet>(
        provisioning::FleetOptions{ParallelBox->value(), kRetries, kBackoffMs, false},
        &provisioning::OpenMonitor);
    fleet->onProgress = [this](const Target& target, const FleetProgress& progress) {
        Fleet_Progress(target, progress);
    };
    fleet->onResult = [this](const ReportRow& row) {
        Fleet_Result(row);
    };
    // From here until the reset after the wait, Stop, leaving the page and CloseAsync reach the
    // run through this pointer. It is set before the first wait so that none of them can miss it.
    fleet_ = fleet;
    total_ = int(targets.size());
    done_ = 0;
    tenthAnnounced_ = 0;
    for (const Target& target : targets) {
        Devices->SetState(target.record->Id(), tr("Waiting"), Tone::Neutral);
    }
    Devices->SetCheckable(false);
    SummaryRun->clear();
    RunProgress->setMaximum(total_);
    RunProgress->setValue(0);
    RunProgress->setVisible(true);
    elapsed_.start();
    clock_.start();
    UpdateProgress();
    UpdateControls();
    NotifyUser(tr("Setting up %n launch monitors…", nullptr, total_), NotifyType::StatusMessage);

    const QList<ReportRow> rows = co_await fleet->Run(targets);

    // The callbacks capture this and belong to this run only, so they are cleared before the fleet
    // is let go.
    fleet->onProgress = nullptr;
    fleet->onResult = nullptr;
    // Has to come before UpdateControls below, which would otherwise still see the finished fleet.
    fleet_.reset();
    clock_.stop();
    for (const ReportRow& row : rows) {
        // A device tried again keeps one row, with its last result.
        auto same = std::find_if(report_.begin(), report_.end(),
                                 [&](const ReportRow& kept) { return kept.id == row.id; });
        if (same != report_.end()) {
            *same = row;
        } else {
            report_.append(row);
        }
    }
    Devices->SetCheckable(true);
    TimeLeftRun->clear();
    // Counts report_, so it follows the merge. After a retry of two out of ten devices it still
    // speaks of all ten.
    ShowSummary();
    UpdateControls();
    // Sent last, when the report, the summary and the controls have all settled.
    Q_EMIT RunFinished();
}

// Interrupts the run without ending it here: RunTargets is still waiting and does its usual
// clean-up once the fleet returns. A second press is ignored.
void Venue::StopButton_Click() {
    if (!fleet_ || fleet_->Interrupted()) {
        return;
    }
    NotifyUser(tr("Stopping: no further launch monitor is started."), NotifyType::StatusMessage);
    StartDetached([fleet = fleet_] { return Interrupt(fleet); });
    UpdateControls();
}

// Shows a device's current step in its row. Only Retrying is coloured as bad, because it carries
// the failure of the attempt before.
void Venue::Fleet_Progress(const Target& target, const FleetProgress& progress) {
    QString state;
    switch (progress.stage) {
        case FleetStage::Waiting:
            state = tr("Waiting");
            break;
        case FleetStage::Pairing:
            state = tr("Pairing");
            break;
        case FleetStage::Connecting:
            state = tr("Connecting");
            break;
        case FleetStage::Scanning:
            state = tr("Scanning for networks");
            break;
        case FleetStage::Joining:
            state = tr("Joining %1").arg(target.network.Shown());
            break;
        case FleetStage::Retrying:
            // The wait is shown in seconds with one decimal: 500 ms reads "0.5 s".
            state = tr("%1 Trying again in %2 s.")
                        .arg(provisioning::MessageFor(progress.outcome))
                        .arg(double(progress.retryInMs) / 1000.0, 0, 'f', 1);
            break;
    }
    if (progress.attempt > 1) {
        state = tr("%1 (attempt %2)").arg(state).arg(progress.attempt);
    }
    Devices->SetState(target.record->Id(), state,
                      progress.stage == FleetStage::Retrying ? Tone::Bad : Tone::Neutral);
}

// Writes the final state into the row and returns the same text, so that what is announced cannot
// differ from what is shown. The attempt number is added only from the second attempt on.
QString Venue::ShowRowResult(const ReportRow& row) {
    QString state;
    Tone tone = Tone::Bad;
    if (row.Ok()) {
        state = tr("Connected");
        tone = Tone::Good;
    } else if (row.outcome.kind == OutcomeKind::Cancelled) {
        // A stopped device may already have received its configuration, and the operator has to
        // know which ones did.
        state = row.sent ? tr("Stopped; it has the configuration") : tr("Stopped");
        tone = Tone::Neutral;
    } else {
        // The configuration page's sentence for the same outcome, so both pages say alike.
        state = provisioning::OutcomeSentence(row.outcome, row.ssid);
    }
    if (row.attempts > 1) {
        state = tr("%1 (attempt %2)").arg(state).arg(row.attempts);
    }
    Devices->SetState(row.id, state, tone);
    return state;
}

void Venue::Fleet_Result(const ReportRow& row) {
    // Counted first, since both the progress bar and the tenths below depend on the new value.
    ++done_;
    // Every device's result is said once; the rows' steps are seen, not heard, or a venue of
    // sixty would talk for minutes.
    const QString state = ShowRowResult(row);
    // Those Stop kept from starting are told by the summary, not one by one.
    if (row.outcome.kind != OutcomeKind::Cancelled || row.sent) {
        accessibility::Announce(DevicesListView, tr("%1: %2").arg(row.device, state));
    }
    UpdateProgress();
    // Limits the spoken progress to ten announcements a run. With 60 devices the sixth gives 6 *
    // 10 / 60 = 1 and is announced, and the next one is the twelfth; with 3 devices the steps are
    // 3, 6 and 10, so each is announced.
    const int tenth = total_ > 0 ? done_ * 10 / total_ : 10;
    if (tenth > tenthAnnounced_) {
        tenthAnnounced_ = tenth;
        accessibility::Announce(RunProgress, tr("%1 of %2 done").arg(done_).arg(total_));
    }
}

// Called for each result and on each tick of the clock.
void Venue::UpdateProgress() {
    RunProgress->setValue(done_);
    if (done_ >= total_) {
        TimeLeftRun->clear();
        return;
    }
    // No average exists before the first result, and the division below would be by zero.
    if (done_ == 0) {
        TimeLeftRun->setText(tr("Time left: working it out"));
        return;
    }
    const qint64 spent = elapsed_.elapsed();
    // Assumes the remaining devices take as long on average as those done. With 4 of 10 done after
    // 60000 ms the whole is put at 150000 ms, leaving 90000 ms, shown as "1:30". Between results
    // the figure grows, because time passes while done_ stays the same.
    const qint64 left = std::max<qint64>(0, spent * total_ / done_ - spent);
    TimeLeftRun->setText(tr("Time left: about %1").arg(Minutes(left)));
}

void Venue::ShowSummary() {
    int connected = 0;
    int stopped = 0;
    for (const ReportRow& row : report_) {
        connected += row.Ok() ? 1 : 0;
        stopped += row.outcome.kind == OutcomeKind::Cancelled ? 1 : 0;
    }
    // Whatever is neither connected nor stopped has failed: of ten rows with seven connected and
    // one stopped, two failed. Stopped devices alone do not turn the status line into an error.
    const int failed = int(report_.size()) - connected - stopped;
    const QString summary =
        stopped > 0
            ? tr("%1 connected, %2 failed, %3 stopped").arg(connected).arg(failed).arg(stopped)
            : tr("%1 connected, %2 failed").arg(connected).arg(failed);
    SummaryRun->setText(summary);
    // On the status line as well, where it replaces "Setting up…" and is announced.
    NotifyUser(summary, failed > 0 ? NotifyType::ErrorMessage : NotifyType::StatusMessage);
}

// --- Report -----------------------------------------------------------------------------------

void Venue::SaveReportButton_Click() {
    const QString suggested =
        QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
            .filePath(
                QStringLiteral("qxprov-venue-%1.csv")
                    .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
    // The path is empty when the operator cancels, and then nothing is written or said. The filter
    // chosen in the dialog is not passed on, only the path.
    const QString path = QFileDialog::getSaveFileName(this, tr("Save report"), suggested,
                                                      tr("CSV files (*.csv);;JSON files (*.json)"));
    if (!path.isEmpty()) {
        SaveReport(path);
    }
}

// An empty error text means success. The outcome goes to the status line either way, and the
// return value tells a caller the same.
bool Venue::SaveReport(const QString& path) {
    const QString error = provisioning::SaveReport(path, report_);
    if (!error.isEmpty()) {
        NotifyUser(error, NotifyType::ErrorMessage);
        return false;
    }
    NotifyUser(tr("Report saved to %1.").arg(QDir::toNativeSeparators(path)),
               NotifyType::StatusMessage);
    return true;
}

}  // namespace pages
