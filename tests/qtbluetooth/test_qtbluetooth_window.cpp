// The real window on the real Qt Bluetooth backend, offscreen: the operator's clicks from the
// discovery page to a launch monitor that reports "Connected", against the mock BlueZ. The same
// executable also runs without any bus (QXPROV_NO_BLUEZ), where the machine has no adapter.

#include "MockBluez.h"
#include "app/App.h"
#include "models/NetworkListModel.h"
#include "pages/Configure.h"
#include "pages/Discover.h"
#include "pages/MainPage.h"

#include <QApplication>
#include <QtTest>

#include <cstdlib>

using namespace pages;
using mockbluez::LaunchMonitor;

namespace {

const QColor kRed(255, 0, 0);

bool WithoutBluez() {
    return qEnvironmentVariableIsSet("QXPROV_NO_BLUEZ");
}

template <typename PageT>
PageT* Shown() {
    return MainPage::Current ? qobject_cast<PageT*>(MainPage::Current->PageFrame->Content().get())
                             : nullptr;
}

// Starts the application as the process does, with the backend the command line picks.
std::unique_ptr<app::App> Launch(const QString& notice) {
    auto application = std::make_unique<app::App>(notice);
    LaunchActivatedEventArgs launch{false, QStringLiteral("qxprov")};
    application->OnLaunched(launch);
    return application;
}

QColor StatusColour() {
    return MainPage::Current->StatusBorder->palette().color(QPalette::Window);
}

int RowOf(const QAbstractItemModel& model, const QString& text) {
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.index(row, 0).data(Qt::DisplayRole).toString() == text) {
            return row;
        }
    }
    return -1;
}

void ExpectAbortedDiscovery(const QString& reason) {
    auto* discover = Shown<Discover>();
    QVERIFY(discover);
    discover->EnumerateButton->click();
    QTRY_COMPARE_WITH_TIMEOUT(MainPage::Current->StatusBlock->text(),
                              QStringLiteral("No longer watching for devices. ") + reason, 5000);
    QCOMPARE(StatusColour(), kRed);
    // The ended watcher is let go: the button offers a new discovery.
    QVERIFY(!discover->CurrentWatcher());
    QCOMPARE(discover->EnumerateButton->text(), QStringLiteral("&Start discovery"));
}

void Select(QAbstractItemView* view, int row) {
    view->selectionModel()->select(view->model()->index(row, 0),
                                   QItemSelectionModel::ClearAndSelect);
}

}  // namespace

class QtBluetoothWindowTest : public QObject {
    Q_OBJECT

    mockbluez::Control mock_;
    qtbt::Options options_;

private Q_SLOTS:
    void initTestCase() {
        options_.discoveryTimeoutMs = 1500;
        options_.connectTimeoutMs = 5000;
        options_.gattTimeoutMs = 3000;
        options_.pairTimeoutMs = 5000;
    }

    void init() {
        if (!WithoutBluez()) {
            QVERIFY(mock_.Reset());
            // The backend follows the adapter by its signals: the reset reaches it through the
            // event loop.
            QTRY_COMPARE(qtbt::QtBluetooth::AdapterProblem(), QString());
        }
    }

    void cleanup() {
        Window::Current().Reset();
        platform::SetBluetoothBackend(nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void operatorReachesConnected() {
        if (WithoutBluez()) {
            QSKIP("needs the mock BlueZ");
        }
        const QString notice = app::StartupNotice(
            provisioning::SelectBluetoothBackend({false, 0, options_}, &qtbt::Open));
        QCOMPARE(notice, QString());
        auto application = Launch(notice);

        auto* discover = Shown<Discover>();
        QVERIFY(discover);
        discover->EnumerateButton->click();
        QTRY_VERIFY_WITH_TIMEOUT(RowOf(discover->ShownDevices, QStringLiteral("QX-1047")) >= 0,
                                 5000);
        // The watcher's one pass ends by itself; the speaker never made it into the list.
        QTRY_COMPARE_WITH_TIMEOUT(MainPage::Current->StatusBlock->text(),
                                  QStringLiteral("2 devices found. Enumeration completed."), 5000);
        QCOMPARE(RowOf(discover->ShownDevices, QStringLiteral("Kitchen Speaker")), -1);

        Select(discover->ResultsListView, RowOf(discover->ShownDevices, QStringLiteral("QX-1047")));
        discover->ConfigureButton->click();  // pairs, then shows the configuration page
        QTRY_VERIFY_WITH_TIMEOUT(Shown<Configure>(), 5000);
        QVERIFY(mock_.Calls().contains(QStringLiteral("Pair ") + LaunchMonitor));
        auto* configure = Shown<Configure>();

        // Connect sequence, subscriptions, scan request and the access-point list.
        QTRY_VERIFY_WITH_TIMEOUT(configure->ResultCollection->rowCount() > 0, 10000);
        QCOMPARE(configure->BatteryLevelRun->text().contains(QStringLiteral("87")), true);
        for (const QString& uuid :
             {mockbluez::BatteryLevel, mockbluez::WifiStatus, mockbluez::ScannerState}) {
            QVERIFY2(mock_.Notifying(LaunchMonitor, uuid), qPrintable(uuid));
        }
        const int home = RowOf(*configure->ResultCollection, QStringLiteral("HomeNet"));
        QVERIFY(home >= 0);
        Select(configure->ResultsListView, home);
        QVERIFY(configure->SetModeButton->isEnabled());
        configure->PasswordTextBox->setText(QStringLiteral("correct horse"));
        configure->SetModeButton->click();

        QTRY_COMPARE_WITH_TIMEOUT(configure->StatusRun->text(), QStringLiteral("Connected"), 5000);
        QTRY_VERIFY(configure->Progress->isHidden());  // the busy display ended
        QCOMPARE(mock_.Written(LaunchMonitor, mockbluez::WifiConfig),
                 QList<QByteArray>{QByteArray("\x01HomeNet\0correct horse\0", 23)});

        // Back: the page unsubscribes and closes the device.
        configure->BackButton->click();
        QTRY_VERIFY_WITH_TIMEOUT(Shown<Discover>(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!mock_.Connected(LaunchMonitor), 5000);
        QVERIFY(!mock_.Notifying(LaunchMonitor, mockbluez::WifiStatus));
    }

    // Two rows that show alike ("Café" in UTF-8 and in one byte per character): the picked
    // one is written in its own bytes.
    void lookAlikeRowIsSentAsListed_data() {
        QTest::addColumn<int>("picked");
        QTest::newRow("the UTF-8 one, first") << 0;
        QTest::newRow("the one byte per character, second") << 1;
    }
    void lookAlikeRowIsSentAsListed() {
        if (WithoutBluez()) {
            QSKIP("needs the mock BlueZ");
        }
        QFETCH(int, picked);
        const QList<QByteArray> listed{QByteArray::fromHex("436166c3a9"),
                                       QByteArray::fromHex("436166e9")};
        QVERIFY(mock_.SetNetworks(listed));
        const QString notice = app::StartupNotice(
            provisioning::SelectBluetoothBackend({false, 0, options_}, &qtbt::Open));
        auto application = Launch(notice);
        auto* discover = Shown<Discover>();
        QVERIFY(discover);
        discover->EnumerateButton->click();
        const QString paired = QStringLiteral("QX-2210");
        QTRY_VERIFY_WITH_TIMEOUT(RowOf(discover->ShownDevices, paired) >= 0, 5000);
        Select(discover->ResultsListView, RowOf(discover->ShownDevices, paired));
        discover->ConfigureButton->click();
        QTRY_VERIFY_WITH_TIMEOUT(Shown<Configure>(), 5000);
        auto* configure = Shown<Configure>();
        QTRY_COMPARE_WITH_TIMEOUT(configure->ResultCollection->rowCount(), 2, 10000);
        QTRY_VERIFY(configure->Progress->isHidden());
        const QString shown = configure->ResultCollection->index(0).data().toString();
        QCOMPARE(configure->ResultCollection->index(1).data().toString(), shown);
        Select(configure->ResultsListView, picked);
        QCOMPARE(configure->SelectedSsidRun->text(), shown);
        configure->PasswordTextBox->setText(QStringLiteral("correct horse"));
        configure->SetModeButton->click();
        // QX-2210 reports "Connected" from the start: wait for what it was sent.
        const QList<QByteArray> sent{'\x01' + listed[picked] + QByteArray("\0correct horse\0", 15)};
        QTRY_COMPARE_WITH_TIMEOUT(
            mock_.Written(mockbluez::PairedLaunchMonitor, mockbluez::WifiConfig), sent, 5000);
    }

    void radioOffIsShownInRedAtStart() {
        if (WithoutBluez()) {
            QSKIP("needs the mock BlueZ");
        }
        QVERIFY(mock_.SetPowered(false));
        QTRY_VERIFY(!qtbt::QtBluetooth::AdapterProblem().isEmpty());
        const QString notice = app::StartupNotice(
            provisioning::SelectBluetoothBackend({false, 0, options_}, &qtbt::Open));
        QCOMPARE(notice, QStringLiteral("Bluetooth radio is not on."));
        auto application = Launch(notice);
        QCOMPARE(MainPage::Current->StatusBlock->text(), notice);
        QCOMPARE(StatusColour(), kRed);

        // The watcher cannot run: the platform ends it and the page says why in red.
        ExpectAbortedDiscovery(notice);
    }

    void noAdapterStillOpensTheWindow() {
        if (!WithoutBluez()) {
            QSKIP("runs without any bus (QXPROV_NO_BLUEZ)");
        }
        const QString notice = app::StartupNotice(
            provisioning::SelectBluetoothBackend({false, 0, options_}, &qtbt::Open));
        QCOMPARE(notice, qtbt::QtBluetooth::NoAdapterProblem() +
                             QStringLiteral(" Start with --simulate to use the simulated launch "
                                            "monitors."));
        auto application = Launch(notice);
        QVERIFY(Window::Current().IsActivated());
        QCOMPARE(MainPage::Current->StatusBlock->text(), notice);
        QCOMPARE(StatusColour(), kRed);

        ExpectAbortedDiscovery(qtbt::QtBluetooth::NoAdapterProblem());
    }
};

int main(int argc, char** argv) {
    if (WithoutBluez()) {
        // No bus at all: what a machine without BlueZ gives Qt.
        setenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/qxprov-no-bus", 1);
    } else {
        mockbluez::RunUnderMock(argv);
    }
    QApplication application(argc, argv);
    QtBluetoothWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_qtbluetooth_window.moc"
