// The operator's whole job in the real window: the application object, root page and frame as
// qxprov --simulate starts them, on the demo fleet with zero delays, driven by clicks and typing
// on the widgets the operator sees.

#include "CoTest.h"
#include "app/App.h"
#include "pages/Configure.h"
#include "pages/Discover.h"
#include "pages/MainPage.h"
#include "platform/Bluetooth.h"
#include "platform/simulated/SimulatedBluetooth.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

using namespace pages;

namespace {

const QString kMonitor = QStringLiteral("QX-2210");  // not paired yet in the demo fleet

template <typename T>
T* Child(QObject* parent, const char* name) {
    return parent ? parent->findChild<T*>(QString::fromLatin1(name)) : nullptr;
}

// The row of `view` whose text starts with `text`, or an invalid index.
QModelIndex RowNamed(const QAbstractItemView* view, const QString& text) {
    const QAbstractItemModel* model = view->model();
    for (int row = 0; model && row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        if (index.data(Qt::DisplayRole).toString().startsWith(text)) {
            return index;
        }
    }
    return {};
}

void ClickRow(QAbstractItemView* view, const QModelIndex& index) {
    view->scrollTo(index);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
}

bool Shown(const QWidget* widget) {
    return widget && widget->isVisibleTo(widget->window());
}

}  // namespace

class TestEndToEnd : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() {
        Window::Current().Reset();
        platform::SetBluetoothBackend(nullptr);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void discoverPairConfigureRetryAndLeave() {
        auto sim = sim::SimulatedBluetooth::WithDemoFleet(sim::Timing::Instant());
        // Slow only the opening, so the first busy text can be seen.
        sim::Fault slowOpen;
        slowOpen.delayMs = 150;
        sim->Inject(sim::Op::FromId, slowOpen);
        platform::SetBluetoothBackend(sim);

        app::App application;
        LaunchActivatedEventArgs launch;
        application.OnLaunched(launch);
        MainPage* root = MainPage::Current;
        QVERIFY(root);
        QStringList log;
        connect(root, &MainPage::StatusUpdated, this,
                [&log](const QString& text, NotifyType) { log << text; });

        // Discovery: start the watcher, pick the launch monitor, press configure.
        auto discover = std::dynamic_pointer_cast<Discover>(root->PageFrame->Content());
        QVERIFY(discover);
        QTest::mouseClick(Child<QPushButton>(discover.get(), "EnumerateButton"), Qt::LeftButton);
        auto* devices = Child<QAbstractItemView>(discover.get(), "ResultsListView");
        QVERIFY(devices);
        QTRY_VERIFY(RowNamed(devices, kMonitor).isValid());
        ClickRow(devices, RowNamed(devices, kMonitor));
        QTest::mouseClick(Child<QPushButton>(discover.get(), "ConfigureButton"), Qt::LeftButton);
        discover.reset();

        // Pairing hands over to the configuration page, which connects.
        QTRY_VERIFY(std::dynamic_pointer_cast<Configure>(root->PageFrame->Content()));
        std::weak_ptr<Configure> weak =
            std::dynamic_pointer_cast<Configure>(root->PageFrame->Content());
        QWidget* page = weak.lock().get();
        QVERIFY(log.contains(QStringLiteral("Pairing result = Paired")));
        auto* busy = Child<QWidget>(page, "Progress");
        auto* busyText = Child<QLabel>(page, "ProgressText");
        QVERIFY(Shown(busy));
        QCOMPARE(busyText->text(), QStringLiteral("Connecting to Bluetooth..."));
        QCOMPARE(Child<QLabel>(page, "SelectedDeviceRun")->text(), kMonitor);

        // Battery and status, then the device scans and the list fills.
        auto* networks = Child<QAbstractItemView>(page, "ResultsListView");
        QTRY_VERIFY(RowNamed(networks, QStringLiteral("Parking Lot")).isValid());
        QTRY_VERIFY(!Shown(busy));
        QCOMPARE(Child<QLabel>(page, "BatteryLevelRun")->text(), QStringLiteral("64%"));
        QCOMPARE(Child<QLabel>(page, "StatusRun")->text(), QStringLiteral("Idle"));
        QVERIFY(log.contains(QStringLiteral("Device scanning WIFI...")));
        QVERIFY(log.contains(QStringLiteral("Device scanned WIFI...")));
        QCOMPARE(networks->model()->rowCount(), 7);  // the second RangeNet record is not listed
        QVERIFY(Shown(Child<QWidget>(page, "SetWifiControls")));

        auto* password = Child<QLineEdit>(page, "PasswordTextBox");
        auto* modeButton = Child<QPushButton>(page, "SetModeButton");
        auto* status = Child<QLabel>(page, "StatusRun");
        const auto join = [&](const QString& network, const QString& typed) {
            ClickRow(networks, RowNamed(networks, network));
            QCOMPARE(Child<QLabel>(page, "SelectedSsidRun")->text(), network);
            password->clear();
            QTest::keyClicks(password, typed);
            QTest::mouseClick(modeButton, Qt::LeftButton);
            QVERIFY(Shown(busy));
            QCOMPARE(busyText->text(), QStringLiteral("Connecting to WIFI..."));
        };

        // A wrong password fails, and the operator can try again with the right one.
        join(QStringLiteral("ProShop-5G"), QStringLiteral("bogey"));
        QTRY_COMPARE(status->text(), QStringLiteral("Failed to Connect"));
        QVERIFY(!Shown(busy));
        join(QStringLiteral("RangeNet"), QStringLiteral("birdie2024"));
        QTRY_COMPARE(status->text(), QStringLiteral("Connected"));
        QVERIFY(!Shown(busy));
        for (const QString& line : log) {
            QVERIFY2(!line.contains(QStringLiteral("birdie2024")) && !line.contains("bogey"),
                     "a password reached the status line");
        }

        // Back to discovery; the device is closed and the page goes.
        QTest::mouseClick(Child<QPushButton>(page, "BackButton"), Qt::LeftButton);
        page = nullptr;
        QVERIFY(std::dynamic_pointer_cast<Discover>(root->PageFrame->Content()));
        QTRY_COMPARE(sim->OpenDevices(), 0);
        QTRY_VERIFY(
            (QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete), weak.expired()));
        QVERIFY(!log.contains(QStringLiteral("Error: Unable to reset app state")));
    }
};

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    TestEndToEnd test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_e2e.moc"
