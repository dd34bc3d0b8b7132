// The window in German: the pages' texts and the status line's messages come from the
// translation, while what devices report stays as they report it.
#include "app/App.h"
#include "pages/Configure.h"
#include "pages/Discover.h"
#include "pages/MainPage.h"
#include "platform/Bluetooth.h"
#include "platform/simulated/SimulatedBluetooth.h"
#include "protocol/Codecs.h"

#include <QLabel>
#include <QtTest>

using namespace pages;

class TestLanguage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() {
        // Work the pages posted runs (and lets them go) before the simulator does.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        app::InstallTranslation(QLocale(QLocale::English));
        platform::SetBluetoothBackend(nullptr);
    }

    void englishHasNoTranslationToInstall() {
        QVERIFY(!app::InstallTranslation(QLocale(QLocale::English)));
        auto root = Page::Create<MainPage>();
        auto* discover = qobject_cast<Discover*>(root->PageFrame->Content().get());
        QCOMPARE(discover->EnumerateButton->text(), QStringLiteral("&Start discovery"));
    }

    void discoveryPageInGerman() {
        QVERIFY(app::InstallTranslation(QLocale(QLocale::German, QLocale::Austria)));
        auto root = Page::Create<MainPage>();
        auto* discover = qobject_cast<Discover*>(root->PageFrame->Content().get());
        QVERIFY(discover);
        QCOMPARE(discover->findChild<QLabel*>(QStringLiteral("titleLabel"))->text(),
                 QStringLiteral("Launch-Monitor suchen"));
        QCOMPARE(discover->EnumerateButton->text(), QStringLiteral("&Suche starten"));
        QCOMPARE(discover->ConfigureButton->text(), QStringLiteral("&Koppeln und einrichten"));
    }

    // The status line speaks German too; the device's name stays as the device gave it.
    void statusMessagesInGerman() {
        QVERIFY(app::InstallTranslation(QLocale(QLocale::German)));
        auto sim = std::make_shared<sim::SimulatedBluetooth>(sim::Timing::Instant());
        sim::DeviceSpec spec;
        spec.id = QStringLiteral("sim-01");
        spec.name = QStringLiteral("QX-1047");
        sim->AddDevice(spec);
        platform::SetBluetoothBackend(sim);
        auto root = Page::Create<MainPage>();
        auto* discover = qobject_cast<Discover*>(root->PageFrame->Content().get());
        discover->EnumerateButton->click();
        QCOMPARE(root->StatusBlock->text(), QStringLiteral("Gerätesuche gestartet."));
        QCOMPARE(discover->EnumerateButton->text(), QStringLiteral("Suche &beenden"));
        QTRY_COMPARE(root->StatusBlock->text(),
                     QStringLiteral("1 Geräte gefunden. Suche abgeschlossen."));
        QCOMPARE(discover->ShownDevices.index(0).data().toString(), spec.name);
    }

    // The device's Wi-Fi status in German, whole on its line: the line is as wide as the
    // longest translated status, not the longest English one.
    void wifiStatusInGerman() {
        QVERIFY(app::InstallTranslation(QLocale(QLocale::German)));
        auto page = Page::Create<Configure>();
        Q_EMIT page->session->WifiStatusChanged(
            *protocol::DecodeConnectionStatus(QByteArray::fromHex("030000")));
        QCOMPARE(page->StatusRun->text(), QStringLiteral("Verbindung fehlgeschlagen"));
        QVERIFY(page->StatusRun->width() >= page->StatusRun->sizeHint().width());
    }
};

QTEST_MAIN(TestLanguage)
#include "test_language.moc"
