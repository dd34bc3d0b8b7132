#pragma once

#include "models/VenueListModel.h"
#include "pages/MainPage.h"
#include "pages/Page.h"
#include "provisioning/Discovery.h"
#include "provisioning/Fleet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <memory>
#include <optional>

namespace Ui {
class Venue;
}

namespace pages {

// The venue page: finds the launch monitors as the discovery page does, and puts the ticked ones
// on one network with one password, several at a time, through the fleet runner the command line
// uses. Each row follows its device; the run can be stopped, its failures tried again, and its
// report saved as the command line writes it.
class Venue : public Page {
    Q_OBJECT
public:
    Q_INVOKABLE Venue();
    ~Venue() override;

    void OnNavigatedTo(NavigationEventArgs& e) override;
    void OnNavigatedFrom(NavigationEventArgs& e) override;
    QCoro::Task<> CloseAsync() override;

    void EnumerateButton_Click();
    void ScanButton_Click();
    void RunButton_Click();
    void StopButton_Click();
    void RetryButton_Click();
    void SaveReportButton_Click();
    // Writes the last run's report to `path` (JSON for .json, CSV otherwise) and says how it
    // went on the status line.
    bool SaveReport(const QString& path);

    // Asks the first ticked launch monitor which networks it sees and offers them.
    QCoro::Task<> ListNetworks();
    // Sets up the ticked launch monitors; ends when every one of them has a result.
    QCoro::Task<> Run();
    bool Running() const { return bool(fleet_); }
    // One row per launch monitor of the runs so far, a retried one with its last result.
    const QList<provisioning::ReportRow>& Report() const { return report_; }

    // The list's rows; owned by the page.
    models::VenueListModel* Devices = nullptr;

    QPushButton* BackButton = nullptr;
    QPushButton* EnumerateButton = nullptr;
    QCheckBox* SelectAllBox = nullptr;
    QLabel* SelectedCountRun = nullptr;
    QListView* DevicesListView = nullptr;
    QComboBox* NetworkBox = nullptr;
    QPushButton* ScanButton = nullptr;
    QLineEdit* PasswordTextBox = nullptr;
    QSpinBox* ParallelBox = nullptr;
    QPushButton* RunButton = nullptr;
    QPushButton* StopButton = nullptr;
    QPushButton* RetryButton = nullptr;
    QPushButton* SaveReportButton = nullptr;
    QProgressBar* RunProgress = nullptr;
    QLabel* TimeLeftRun = nullptr;
    QLabel* SummaryRun = nullptr;

Q_SIGNALS:
    // A run has ended: every device it took has its result, the summary is shown.
    void RunFinished();

protected:
    void changeEvent(QEvent* event) override;

private:
    // Puts the launch monitors discovery shows into the list.
    class ShownRows final : public provisioning::ShownList {
    public:
        explicit ShownRows(models::VenueListModel*& model) : model_(model) {}
        bool Contains(const QString& id) const override { return bool(model_->Find(id)); }
        void Append(const std::shared_ptr<platform::DeviceInformation>& record) override {
            model_->Append(record);
        }
        bool Update(const platform::DeviceInformationUpdate& update) override {
            return model_->Update(update);
        }
        bool Remove(const QString& id) override { return model_->Remove(id); }
        void Clear() override { model_->Clear(); }
        qsizetype Count() const override { return model_->Count(); }

    private:
        models::VenueListModel*& model_;
    };

    void InitializeComponent();
    void MakeToneColours();
    void UpdateControls();
    void SelectAllBox_Clicked();
    void NetworkBox_Activated(int index);
    void NotifyUser(const QString& message, NotifyType type);

    // The targets of a run: the ticked devices, or the failed ones of the last run.
    QList<provisioning::Target> TargetsFor(
        const QList<std::shared_ptr<platform::DeviceInformation>>& records) const;
    QCoro::Task<> RunTargets(QList<provisioning::Target> targets);
    void Fleet_Progress(const provisioning::Target& target,
                        const provisioning::FleetProgress& progress);
    void Fleet_Result(const provisioning::ReportRow& row);
    // Shows the row's result in its row; gives the words shown.
    QString ShowRowResult(const provisioning::ReportRow& row);
    void UpdateProgress();
    void ShowSummary();

    QPointer<MainPage> rootPage;
    ShownRows shownRows_{Devices};
    std::shared_ptr<provisioning::Discovery> discovery_;
    std::shared_ptr<provisioning::Fleet> fleet_;
    bool listing_ = false;
    // The networks the first device listed, and the one picked of them; none for a typed name.
    QList<protocol::AccessPointRecord> networks_;
    std::optional<protocol::AccessPointRecord> picked_;
    // The network and password of the last run, for Retry failed.
    QString password_;
    std::optional<provisioning::WantedNetwork> network_;
    QList<provisioning::ReportRow> report_;
    // The run under way: its size, how many have a result, and the tenth last announced.
    int total_ = 0;
    int done_ = 0;
    int tenthAnnounced_ = 0;
    QElapsedTimer elapsed_;
    QTimer clock_;  // counts the time left down between results
    bool _contentLoaded = false;
    std::unique_ptr<Ui::Venue> ui_;
};

}  // namespace pages
