// The window in German: the pages' texts and the status line's messages come from the
// translation, while what devices report stays as they report it.
#include "app/App.h"
#include "pages/Configure.h"
#include "pages/Discover.h"
#include "pages/MainPage.h"
#include "platform/Bluetooth.h"
#include "platform/simulated/SimulatedBluetooth.h"
#include "protocol/Codecs.h"
#include "support/SimFaults.h"

#include <QLabel>
#include <QMetaEnum>
#include <QtTest>

#include <optional>

using namespace pages;
using platform::DevicePairingResultStatus;

// Lets an optional pairing result be a column of test data: addColumn and QFETCH carry values by
// their registered meta type.
Q_DECLARE_METATYPE(std::optional<DevicePairingResultStatus>)

namespace {

// Builds one simulated device whose id and name both come from `number`, so devices added with
// different numbers stay distinct: 1 gives "sim-1" and "QX-1001", 2 gives "sim-2" and "QX-1002".
sim::DeviceSpec Monitor(int number, bool paired) {
    sim::DeviceSpec spec;
    spec.id = QStringLiteral("sim-%1").arg(number);
    spec.name = QStringLiteral("QX-%1").arg(1000 + number);
    spec.paired = paired;
    return spec;
}

}  // namespace

// The installed translation and the Bluetooth backend are global to the process, so the tests
// share them and cleanup() puts both back. A test that checks the pages installs its language
// before it creates them, and sets its simulator before it starts discovery.
class TestLanguage : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() {
        // Work the pages posted runs (and lets them go) before the simulator does.
        QCoreApplication::processEvents();
        // processEvents() leaves objects given to deleteLater() pending when no event loop is
        // running, so their deletion has to be asked for explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Back to English whatever the test installed: outcomeSentencesInGerman collects its
        // English sentences without installing a language first.
        app::InstallTranslation(QLocale(QLocale::English));
        platform::SetBluetoothBackend(nullptr);
    }

    // English is the sources' language; its translation only gives the plural forms.
    void englishTextsStayTheSources() {
        QVERIFY(app::InstallTranslation(QLocale(QLocale::English)));
        auto root = Page::Create<MainPage>();
        auto* discover = qobject_cast<Discover*>(root->PageFrame->Content().get());
        // text() keeps the ampersand that marks the shortcut letter, so the expected text carries
        // it too.
        QCOMPARE(discover->EnumerateButton->text(), QStringLiteral("&Start discovery"));
    }

    // What the discovery page tells, shown and spoken, in the operator's language: counts in
    // their plural forms, the pairing result in words (the English line keeps its name).
    void wordsOfTheDiscoveryPage_data() {
        // An empty `pairing` means the row only counts devices; otherwise the test goes on to pair
        // the first one. `shown` is the exact status line and also the key under which the test
        // finds what was spoken, so a different spelling there shows up as a timeout, not as a
        // comparison failure.
        QTest::addColumn<QLocale>("language");
        QTest::addColumn<int>("devices");
        QTest::addColumn<std::optional<DevicePairingResultStatus>>("pairing");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("spoken");
        const QLocale english(QLocale::English);
        const QLocale german(QLocale::German);
        const std::optional<DevicePairingResultStatus> none;
        QTest::newRow("one device")
            << english << 1 << none << "1 device found. Enumeration completed."
            << "1 device found. Enumeration completed.";
        QTest::newRow("two devices")
            << english << 2 << none << "2 devices found. Enumeration completed."
            << "2 devices found. Enumeration completed.";
        // French has no translation here, so the English one must stay in force: without its
        // plural forms the count of 1 would not read "1 device".
        QTest::newRow("one device, a language without a translation")
            << QLocale(QLocale::French) << 1 << none << "1 device found. Enumeration completed."
            << "1 device found. Enumeration completed.";
        QTest::newRow("one device, German")
            << german << 1 << none << "1 Gerät gefunden. Suche abgeschlossen."
            << "1 Gerät gefunden. Suche abgeschlossen.";
        QTest::newRow("three devices, German")
            << german << 3 << none << "3 Geräte gefunden. Suche abgeschlossen."
            << "3 Geräte gefunden. Suche abgeschlossen.";
        // Only the English rows with a pairing result differ in wording between the two columns:
        // the line shows the enumerator's name after "=", while the spoken text uses plain words.
        QTest::newRow("paired") << english << 1 << std::optional{DevicePairingResultStatus::Paired}
                                << "Pairing result = Paired"
                                << "Pairing result: paired.";
        QTest::newRow("already paired")
            << english << 1 << std::optional{DevicePairingResultStatus::AlreadyPaired}
            << "Pairing result = AlreadyPaired"
            << "Pairing result: already paired.";
        // In German both forms use words, and the spoken one differs only by its closing full
        // stop.
        QTest::newRow("already paired, German")
            << german << 1 << std::optional{DevicePairingResultStatus::AlreadyPaired}
            << "Ergebnis der Kopplung: bereits gekoppelt"
            << "Ergebnis der Kopplung: bereits gekoppelt.";
        QTest::newRow("timed out, German")
            << german << 1 << std::optional{DevicePairingResultStatus::AuthenticationTimeout}
            << "Ergebnis der Kopplung: Zeitüberschreitung bei der Authentifizierung"
            << "Ergebnis der Kopplung: Zeitüberschreitung bei der Authentifizierung.";
    }
    // Runs discovery, and pairing where the row asks for it, through the page's own buttons. Each
    // status message is collected together with its spoken form as it appears, and the expected
    // pair is looked up afterwards, because later messages replace earlier ones on the line.
    void wordsOfTheDiscoveryPage() {
        QFETCH(QLocale, language);
        QFETCH(int, devices);
        QFETCH(std::optional<DevicePairingResultStatus>, pairing);
        QFETCH(QString, shown);
        QFETCH(QString, spoken);
        // A language without a translation is shown in English, plural forms included.
        QCOMPARE(app::InstallTranslation(language), language.language() != QLocale::French);
        auto sim = std::make_shared<sim::SimulatedBluetooth>(sim::Timing::Instant());
        for (int i = 1; i <= devices; ++i) {
            // `!pairing` is true when the optional is empty. Rows that only count devices get
            // paired ones; rows with a result get an unpaired device, so that pressing configure
            // has a pairing to do.
            sim->AddDevice(Monitor(i, !pairing));
        }
        if (pairing) {
            // The injected answer decides the result, which is how "already paired" can come from
            // a device that was added as unpaired.
            sim->Inject(sim::Op::Pair, simfaults::PairingAnswer(*pairing));
        }
        platform::SetBluetoothBackend(sim);
        auto root = Page::Create<MainPage>();
        auto* discover = qobject_cast<Discover*>(root->PageFrame->Content().get());
        // What a screen reader is given for each message: the announcement, and the line read
        // again later.
        QHash<QString, QString> heard;
        const QMetaObject::Connection listening =
            connect(root.get(), &MainPage::StatusUpdated, this, [&](const QString& text) {
                // Read while the signal is handled, since the name belongs to the message on the
                // line at that moment. An empty name means the label's own text is what gets read,
                // so the text stands in for it.
                const QString name = root->StatusBlock->accessibleName();
                heard.insert(text, name.isEmpty() ? text : name);
            });
        // The handler holds references to `heard` and `root`. The guard is declared after both, so
        // it disconnects before either is destroyed, also when a failed check returns early;
        // otherwise a message sent while the pages close could write to a map that is gone.
        const auto stopListening = qScopeGuard([&] { disconnect(listening); });
        discover->EnumerateButton->click();
        // The watcher is let go once enumeration is over, so the list is filled before its first
        // row is selected below.
        QTRY_VERIFY(!discover->CurrentWatcher());
        if (pairing) {
            discover->ResultsListView->setCurrentIndex(discover->ShownDevices.index(0));
            discover->ConfigureButton->click();
        }
        // The page may move on (a paired device goes to its configuration) and the line with
        // it, so each message is taken as it is shown.
        QTRY_VERIFY(heard.contains(shown));
        QCOMPARE(heard.value(shown), spoken);
        // Guards the spoken form on its own: an equals sign, as in "Pairing result = Paired", must
        // not reach the screen reader.
        QVERIFY(!heard.value(shown).contains(u'='));
    }

    // Texts a fluent reader flagged, and one ellipsis throughout.
    void germanWording_data() {
        // `context` and `source` together are the lookup key and must match the translation file
        // exactly. A key that is not found yields the English source, so a renamed context or an
        // edited source text fails the comparison.
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("german");
        QTest::newRow("scan failed") << "provisioning::Session"
                                     << "Device failed to scan WIFI..."
                                     << "Das Gerät konnte nicht nach WLANs suchen …";
        // "Discover" and "pages::Discover" further down are separate contexts; a text filed under
        // one is not found through the other.
        QTest::newRow("busy bar") << "Discover"
                                  << "Busy"
                                  << "Bitte warten";
        QTest::newRow("connectable") << "models::DeviceListModel"
                                     << "connectable"
                                     << "verbindungsbereit";
        QTest::newRow("not connectable") << "pages::Discover"
                                         << "Device not connectable."
                                         << "Das Gerät ist nicht verbindungsbereit.";
        QTest::newRow("connecting") << "protocol"
                                    << "Connecting"
                                    << "Verbindung wird hergestellt";
        QTest::newRow("waiting for the device") << "provisioning::Session"
                                                << "Connecting to Bluetooth..."
                                                << "Bluetooth-Verbindung wird hergestellt …";
        QTest::newRow("pairing started") << "pages::Discover"
                                         << "Pairing started. Please wait..."
                                         << "Kopplung gestartet. Bitte warten …";
        // This source text already has the single ellipsis character, while others above are
        // written with three dots; the German uses the single character in both cases.
        QTest::newRow("menu") << "pages::MainPage"
                              << "Save &diagnostics…"
                              << "&Diagnose speichern …";
    }
    void germanWording() {
        QFETCH(QString, context);
        QFETCH(QString, source);
        QFETCH(QString, german);
        QVERIFY(app::InstallTranslation(QLocale(QLocale::German)));
        // Converted to UTF-8 because translate() expects it and a source may hold characters
        // outside ASCII, such as the ellipsis in the menu row. The temporary byte arrays live
        // until the whole call is done.
        const QString translated =
            QCoreApplication::translate(context.toUtf8().constData(), source.toUtf8().constData());
        QCOMPARE(translated, german);
        QVERIFY(!translated.contains(QStringLiteral("...")));
    }

    // Asks for Austrian German, so it also checks that a regional locale falls back to the general
    // German translation.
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
        // Compared at once, without waiting: the click itself must update the line and turn the
        // button into one that stops the search. The result further down needs the event loop and
        // is therefore polled.
        QCOMPARE(root->StatusBlock->text(), QStringLiteral("Gerätesuche gestartet."));
        QCOMPARE(discover->EnumerateButton->text(), QStringLiteral("Suche &beenden"));
        QTRY_COMPARE(root->StatusBlock->text(),
                     QStringLiteral("1 Gerät gefunden. Suche abgeschlossen."));
        // Read through the model the list shows, which must hand out the device's name
        // untranslated.
        QCOMPARE(discover->ShownDevices.index(0).data().toString(), spec.name);
    }

    // The device's Wi-Fi status in German, whole on its line: the line is as wide as the
    // longest translated status, not the longest English one.
    void wifiStatusInGerman() {
        QVERIFY(app::InstallTranslation(QLocale(QLocale::German)));
        // The page stands alone, without a main page or a connected device; the status is fed in
        // by emitting the session's signal by hand.
        auto page = Page::Create<Configure>();
        Q_EMIT page->session->WifiStatusChanged(
            *protocol::DecodeConnectionStatus(QByteArray::fromHex("030000")));
        QCOMPARE(page->StatusRun->text(), QStringLiteral("Verbindung fehlgeschlagen"));
        // sizeHint() is the width the current text needs, so a narrower label would cut the German
        // text off.
        QVERIFY(page->StatusRun->width() >= page->StatusRun->sizeHint().width());
    }

    // Every way a join (or any work) can end has its sentence in German, with the name in it.
    void outcomeSentencesInGerman() {
        // Walks the enumeration through its meta object, so a kind added later is tested without
        // touching this code and fails until it has a German sentence.
        const QMetaEnum kinds = QMetaEnum::fromType<provisioning::OutcomeKind>();
        QStringList english;
        for (int i = 0; i < kinds.keyCount(); ++i) {
            provisioning::Outcome outcome;
            outcome.kind = provisioning::OutcomeKind(kinds.value(i));
            // Collected before German is installed, because the sentence is put together in the
            // language in force at the call. Entry i belongs to the i-th kind, which is how the
            // second loop finds it.
            english << provisioning::OutcomeSentence(outcome, QStringLiteral("RangeNet"));
        }
        QVERIFY(app::InstallTranslation(QLocale(QLocale::German)));
        for (int i = 0; i < kinds.keyCount(); ++i) {
            provisioning::Outcome outcome;
            outcome.kind = provisioning::OutcomeKind(kinds.value(i));
            const QString german =
                provisioning::OutcomeSentence(outcome, QStringLiteral("RangeNet"));
            QVERIFY2(german.startsWith(QStringLiteral("RangeNet: ")), kinds.key(i));
            // An untranslated sentence would fall back to the English one, so equality here means
            // that a translation is lacking; the kind's name is printed with the failure.
            QVERIFY2(german != english.at(i), kinds.key(i));
        }
        provisioning::Outcome failed;
        failed.kind = provisioning::OutcomeKind::WrongPassword;
        QCOMPARE(provisioning::OutcomeSentence(failed, QStringLiteral("RangeNet")),
                 QStringLiteral("RangeNet: Der Launch-Monitor konnte sich nicht verbinden. Bitte "
                                "das Passwort prüfen."));
        failed.kind = provisioning::OutcomeKind::NetworkError;
        // For a network error the state the device reported goes into the sentence as well, and it
        // must be translated too: it becomes the closing "Er meldet: Fehler."
        failed.wifiStatus = protocol::ConnectionState::Error;
        QCOMPARE(provisioning::OutcomeSentence(failed, QStringLiteral("RangeNet")),
                 QStringLiteral("RangeNet: Der Launch-Monitor konnte sich nicht verbinden. Er "
                                "meldet: Fehler."));
    }
};

QTEST_MAIN(TestLanguage)
#include "test_language.moc"
