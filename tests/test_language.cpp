// The window in German: the pages' texts and the status line's messages come from the
// translation, while what devices report stays as they report it.
#include "app/App.h"
#include "pages/Discover.h"
#include "pages/MainPage.h"
#include "platform/Bluetooth.h"
#include "platform/simulated/SimulatedBluetooth.h"

#include <QLabel>
#include <QtTest>

using namespace pages;

class TestLanguage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() {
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
};

QTEST_MAIN(TestLanguage)
#include "test_language.moc"
