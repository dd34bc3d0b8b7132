// The venue page in the real root page, on a simulated venue where a few bays fail: the run to
// its end, Stop, Retry failed and the saved report, read through the page's elements.

#include "pages/Discover.h"
#include "pages/MainPage.h"
#include "pages/Venue.h"
#include "platform/Bluetooth.h"
#include "platform/simulated/SimulatedBluetooth.h"
#include "protocol/GattProfile.h"
#include "translations/Translations.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

using namespace pages;
using models::VenueListModel;
using provisioning::OutcomeKind;
using sim::SimulatedBluetooth;

namespace {

// One constant for typing and for searching: Prepare enters it in the page, and the report checks
// look for these same characters in the saved files.
const QString kPassword = QStringLiteral("birdie2024");

// Bays are numbered from 1, so Bay(3) is "QX-5003". Row, StateOf and ToneOf find a bay by this
// name, not by its place in a list.
QString Bay(int number) {
    return QStringLiteral("QX-%1").arg(5000 + number);
}

}  // namespace

// Each test calls Launch first, which fills root, page and sim; the helpers read through them, and
// cleanup empties them so that no test sees another's venue.
class TestVenuePage : public QObject {
    Q_OBJECT

    std::shared_ptr<MainPage> root;
    std::shared_ptr<Venue> page;
    std::shared_ptr<SimulatedBluetooth> sim;
    // QtTest runs all the tests on one object, so this directory lasts for the whole class and is
    // removed with it, unlike the pages and the simulator.
    QTemporaryDir dir;

    // The default timing is for tests that only need the end of a run. A test that has to act in
    // the middle of one passes slower timing, as the Stop test does.
    void Launch(int bays, sim::Timing timing = sim::Timing::Instant()) {
        sim = SimulatedBluetooth::WithVenueDemo(bays, timing);
        // The simulator has to be in place before any page is created, so that nothing a page does
        // from its creation on can reach another backend.
        platform::SetBluetoothBackend(sim);
        root = Page::Create<MainPage>();
        root->resize(800, 600);
        root->show();
        // The cast gives null when the frame shows some other page, so the check after it also
        // proves which page the program opens on.
        auto discover = std::dynamic_pointer_cast<Discover>(root->PageFrame->Content());
        QVERIFY(discover);
        discover->VenueButton->click();
        page = std::dynamic_pointer_cast<Venue>(root->PageFrame->Content());
        QVERIFY(page);
        // The page looks for launch monitors by itself.
        QTRY_COMPARE(page->Devices->Count(), bays);
    }

    // Every bay ticked, the networks of the first listed, RangeNet picked, the password typed.
    void Prepare() {
        // Checked before anything is filled in and again at the end, so the two together show that
        // it is the choices made here that enable the button.
        QVERIFY(!page->RunButton->isEnabled());
        page->SelectAllBox->click();
        QCOMPARE(page->Devices->CheckedCount(), page->Devices->Count());
        page->ScanButton->click();
        // The networks arrive some time after the click, so this waits for the list before
        // searching it; findText gives -1 for a name that is not there.
        QTRY_VERIFY(page->NetworkBox->count() > 0);
        const int rangeNet = page->NetworkBox->findText(QStringLiteral("RangeNet"));
        QVERIFY(rangeNet >= 0);
        page->NetworkBox->setCurrentIndex(rangeNet);
        // Sent as key presses, as a user would enter it, rather than set as text from code.
        QTest::keyClicks(page->PasswordTextBox, kPassword);
        QTRY_VERIFY(page->RunButton->isEnabled());
    }

    // Counts in the simulator's own log what really reached a bay, whatever the page says of it.
    // The log is as old as the simulator, so the count grows over a run and its retry: 1, then 2
    // for a bay written to in both.
    int ConfigurationWrites(int bay) const {
        const QString id = SimulatedBluetooth::VenueMonitor(bay).id;
        int writes = 0;
        for (const sim::OpRecord& op : sim->Operations()) {
            // A comparison adds 1 when it holds and 0 when not. Both the device and the
            // characteristic must match, as the log holds other operations too.
            writes += op.op == sim::Op::Write && op.deviceId == id &&
                      op.uuid == protocol::profile::WifiConfigCharacteristic;
        }
        return writes;
    }

    // Null when the report has no row for the bay.
    const provisioning::ReportRow* Row(int bay) const {
        for (const auto& row : page->Report()) {
            if (row.device == Bay(bay)) {
                return &row;
            }
        }
        return nullptr;
    }

    // Reads the state through the model's role, as a view does. A bay that is not listed gives an
    // empty text, which matches none of the expected ones.
    QString StateOf(int bay) const {
        for (qsizetype i = 0; i < page->Devices->Count(); ++i) {
            if (page->Devices->At(i)->Name() == Bay(bay)) {
                return page->Devices->index(int(i)).data(VenueListModel::StateRole).toString();
            }
        }
        return {};
    }
    // A bay that is not listed comes out Neutral, so it cannot pass for the Good or Bad that the
    // tests expect.
    VenueListModel::Tone ToneOf(int bay) const {
        for (qsizetype i = 0; i < page->Devices->Count(); ++i) {
            if (page->Devices->At(i)->Name() == Bay(bay)) {
                return VenueListModel::Tone(
                    page->Devices->index(int(i)).data(VenueListModel::ToneRole).toInt());
            }
        }
        return VenueListModel::Tone::Neutral;
    }

private Q_SLOTS:
    // The English plural forms, as the window has them.
    void initTestCase() { QVERIFY(i18n::Install(QLocale(QLocale::English))); }
    void init() { QVERIFY(dir.isValid()); }
    void cleanup() {
        // The order matters: the pages go first, while their backend still exists. Widgets handed
        // to deleteLater are destroyed only when their event is delivered, so those events are
        // sent here, before the simulator is taken away and released.
        page.reset();
        root.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        platform::SetBluetoothBackend(nullptr);
        sim.reset();
    }

    void reachedFromTheMenu() {
        Launch(2);
        // Launch has already reached the venue page by the button. Going back to Discover first
        // means that the page found at the end was opened by the menu action.
        root->Navigate(&Discover::staticMetaObject);
        root->VenueAction->trigger();
        QVERIFY(std::dynamic_pointer_cast<Venue>(root->PageFrame->Content()));
    }

    void selectionCountsAndNamesTheButton() {
        Launch(4);
        QCOMPARE(page->SelectedCountRun->text(), QStringLiteral("0 of 4 selected"));
        // Model rows count from 0, so rows 1 and 3 are the second and fourth monitors. Two of four
        // ticked is what makes the box above partially checked.
        page->Devices->setData(page->Devices->index(1), Qt::Checked, Qt::CheckStateRole);
        page->Devices->setData(page->Devices->index(3), Qt::Checked, Qt::CheckStateRole);
        QCOMPARE(page->SelectedCountRun->text(), QStringLiteral("2 of 4 selected"));
        QCOMPARE(page->SelectAllBox->checkState(), Qt::PartiallyChecked);
        // The ampersand is part of the button's text: it marks the letter after it as the keyboard
        // shortcut.
        QCOMPARE(page->RunButton->text(), QStringLiteral("Set &up 2 launch monitors"));
        page->SelectAllBox->click();  // some ticked: all
        QCOMPARE(page->Devices->CheckedCount(), 4);
        QCOMPARE(page->SelectAllBox->checkState(), Qt::Checked);
        QCOMPARE(page->RunButton->text(), QStringLiteral("Set &up 4 launch monitors"));
        page->SelectAllBox->click();  // all: none
        QCOMPARE(page->Devices->CheckedCount(), 0);
        // Space on the current row ticks it, as the keyboard user does.
        page->DevicesListView->setFocus();
        page->DevicesListView->setCurrentIndex(page->Devices->index(2));
        QTest::keyClick(page->DevicesListView, Qt::Key_Space);
        QCOMPARE(page->Devices->CheckedCount(), 1);
        QCOMPARE(page->Devices->Checked().first()->Name(), Bay(3));
        // The singular comes from the English plural forms installed in initTestCase; without them
        // the text would not change with the number.
        QCOMPARE(page->RunButton->text(), QStringLiteral("Set &up 1 launch monitor"));
    }

    // Twelve bays, four of which fail in their own way: every row ends in its own words and
    // colour, the summary counts them, and the saved report has one row per bay.
    void runOfMixedFaults() {
        Launch(12);
        Prepare();
        page->RunButton->click();
        // Waits for the run to begin. Without this, the later wait for it to end could pass before
        // it had started.
        QTRY_VERIFY(page->Running());
        QVERIFY(!page->RunButton->isEnabled());
        QVERIFY(page->StopButton->isEnabled());
        QVERIFY(page->RunProgress->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!page->Running(), 30000);

        QCOMPARE(page->Report().size(), 12);
        // The case labels are bay numbers as Bay takes them, from 1. Bays without a fault of their
        // own fall to the default: connected at the first attempt.
        for (int bay = 1; bay <= 12; ++bay) {
            const auto* row = Row(bay);
            QVERIFY2(row, qPrintable(Bay(bay)));
            switch (bay) {
                case SimulatedBluetooth::WrongPasswordBay:
                    QCOMPARE(row->outcome.kind, OutcomeKind::WrongPassword);
                    QCOMPARE(row->attempts, 1);
                    QVERIFY2(StateOf(bay).contains(QStringLiteral("Check the password.")),
                             qPrintable(StateOf(bay)));
                    QCOMPARE(ToneOf(bay), VenueListModel::Tone::Bad);
                    break;
                // The settings were delivered before the device went away, so sent is true though
                // no result came back. The busy bay below also uses three attempts, but its sent
                // stays false.
                case SimulatedBluetooth::LeavesRangeBay:
                    QCOMPARE(row->outcome.kind, OutcomeKind::SentNoResult);
                    QVERIFY(row->sent);
                    QCOMPARE(row->attempts, 3);
                    QVERIFY2(StateOf(bay).contains(QStringLiteral("got the settings, then disconnected")),
                             qPrintable(StateOf(bay)));
                    QVERIFY(StateOf(bay).contains(QStringLiteral("(attempt 3)")));
                    QCOMPARE(ToneOf(bay), VenueListModel::Tone::Bad);
                    break;
                case SimulatedBluetooth::BusyBay:
                    QCOMPARE(row->outcome.kind, OutcomeKind::Unreachable);
                    QVERIFY(!row->sent);
                    QCOMPARE(row->attempts, 3);
                    QCOMPARE(ToneOf(bay), VenueListModel::Tone::Bad);
                    break;
                // The first attempt fails and the second connects, so this bay counts as a
                // success, and its state text shows the attempt number.
                case SimulatedBluetooth::BusyOnceBay:
                    QCOMPARE(row->outcome.kind, OutcomeKind::Connected);
                    QCOMPARE(row->attempts, 2);
                    QCOMPARE(StateOf(bay), QStringLiteral("Connected (attempt 2)"));
                    QCOMPARE(ToneOf(bay), VenueListModel::Tone::Good);
                    break;
                default:
                    QCOMPARE(row->outcome.kind, OutcomeKind::Connected);
                    QCOMPARE(row->attempts, 1);
                    QCOMPARE(StateOf(bay), QStringLiteral("Connected"));
                    QCOMPARE(ToneOf(bay), VenueListModel::Tone::Good);
            }
        }
        // Eight bays without a fault and the one busy only once make 9; the wrong password, the
        // one leaving range and the busy one make 3.
        QCOMPARE(page->SummaryRun->text(), QStringLiteral("9 connected, 3 failed"));
        // Progress counts devices that are finished, however they ended, so the failed ones are in
        // the 12 too.
        QCOMPARE(page->RunProgress->value(), 12);
        // A wrong password is not tried again: it would fail again.
        QCOMPARE(ConfigurationWrites(SimulatedBluetooth::WrongPasswordBay), 1);
        QCOMPARE(ConfigurationWrites(1), 1);

        // The file name's ending picks the format: the same SaveReport call writes CSV here and
        // JSON further down.
        const QString csv = dir.filePath(QStringLiteral("venue.csv"));
        QVERIFY(page->SaveReport(csv));
        QFile csvFile(csv);
        QVERIFY(csvFile.open(QIODevice::ReadOnly));
        const QByteArray csvText = csvFile.readAll();
        QVERIFY(!csvText.contains(kPassword.toUtf8()));
        // Trimming drops the final line break, which would otherwise give an empty last line. The
        // 13 are the heading and twelve bays.
        const QList<QByteArray> lines = csvText.trimmed().split('\n');
        QCOMPARE(lines.size(), 13);
        QCOMPARE(lines.first(), QByteArray("device,id,ssid,result,attempts,seconds,message"));
        QVERIFY(lines[SimulatedBluetooth::WrongPasswordBay].startsWith(
            "\"QX-5003\",\"" + SimulatedBluetooth::VenueMonitor(3).id.toUtf8() +
            "\",\"RangeNet\",\"wrong-password\",1,"));

        const QString json = dir.filePath(QStringLiteral("venue.json"));
        QVERIFY(page->SaveReport(json));
        QFile jsonFile(json);
        QVERIFY(jsonFile.open(QIODevice::ReadOnly));
        const QByteArray jsonText = jsonFile.readAll();
        QVERIFY(!jsonText.contains(kPassword.toUtf8()));
        const QJsonObject report = QJsonDocument::fromJson(jsonText).object();
        QCOMPARE(report.value(QStringLiteral("connected")).toInt(), 9);
        QCOMPARE(report.value(QStringLiteral("failed")).toInt(), 3);
        const QJsonArray devices = report.value(QStringLiteral("devices")).toArray();
        QCOMPARE(devices.size(), 12);
        // The JSON array has no heading, so here a bay is found at its number less one.
        const QJsonObject away = devices[SimulatedBluetooth::LeavesRangeBay - 1].toObject();
        QCOMPARE(away.value(QStringLiteral("result")).toString(), QStringLiteral("sent-no-result"));
        QCOMPARE(away.value(QStringLiteral("sent")).toBool(), true);

        // Retry failed takes the three that failed, and only them.
        QVERIFY(page->RetryButton->isEnabled());
        page->RetryButton->click();
        QTRY_VERIFY(page->Running());
        QTRY_VERIFY_WITH_TIMEOUT(!page->Running(), 30000);
        // Still twelve rows: the nine that connected keep theirs while the three are run again.
        QCOMPARE(page->Report().size(), 12);
        // Bay 1 stays at one write, so it was left alone, while the wrong-password bay goes from 1
        // to 2. The faults are still there, so the summary comes out the same.
        QCOMPARE(ConfigurationWrites(1), 1);
        QCOMPARE(ConfigurationWrites(SimulatedBluetooth::WrongPasswordBay), 2);
        QCOMPARE(page->SummaryRun->text(), QStringLiteral("9 connected, 3 failed"));
    }

    // Stop during a run: no further device starts, those open are let go, and what every row
    // ends as says whether its device got the configuration.
    void stopEndsTheRunAsCtrlCDoes() {
        sim::Timing timing;
        // A slow join leaves time to press Stop after the configuration is written and before the
        // device reports a result.
        timing.joinMs = 400;
        Launch(6, timing);
        // With two at a time, bays 3 to 6 are still waiting when Stop is pressed, which gives both
        // kinds of stopped device in one run.
        page->ParallelBox->setValue(2);
        Prepare();
        page->RunButton->click();
        // Two devices joining: they have the configuration.
        QTRY_COMPARE(ConfigurationWrites(1) + ConfigurationWrites(2), 2);
        page->StopButton->click();
        // Disabled at once, before the run has wound down, so Stop cannot be pressed twice.
        QVERIFY(!page->StopButton->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!page->Running(), 10000);
        QCOMPARE(sim->OpenDevices(), 0);
        // Devices that never started get a row as well, so the report accounts for all six.
        QCOMPARE(page->Report().size(), 6);
        for (int bay = 3; bay <= 6; ++bay) {
            QCOMPARE(ConfigurationWrites(bay), 0);
            QCOMPARE(Row(bay)->outcome.kind, OutcomeKind::Cancelled);
            QCOMPARE(StateOf(bay), QStringLiteral("Stopped"));
        }
        for (int bay = 1; bay <= 2; ++bay) {
            QVERIFY(Row(bay)->sent);
            QCOMPARE(StateOf(bay), QStringLiteral("Stopped; it has the configuration"));
        }
        // Stopped devices are counted apart from failed ones, yet Retry is offered for them even
        // with 0 failed.
        QCOMPARE(page->SummaryRun->text(), QStringLiteral("0 connected, 0 failed, 6 stopped"));
        QVERIFY(page->RetryButton->isEnabled());
    }
};

// The pages are widgets, so this needs the main function that creates a full QApplication.
QTEST_MAIN(TestVenuePage)
#include "test_venue_page.moc"
