// The GATT trace and the diagnostics report: everything support needs, never the password.
#include "CoTest.h"
#include "diagnostics/Diagnostics.h"
#include "diagnostics/GattTrace.h"
#include "platform/Bluetooth.h"
#include "platform/Logging.h"
#include "platform/simulated/SimulatedBluetooth.h"
#include "protocol/Codecs.h"
#include "protocol/GattProfile.h"
#include "provisioning/Session.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QTemporaryDir>
#include <QtTest>

using provisioning::Session;
namespace profile = protocol::profile;

namespace {

// The expected trace lines further down spell this id out inside their literals, so the two have
// to change together.
const QString kId = QStringLiteral("sim-qx-1047");

// Every form in which a password's bytes could show up in a text file.
QStringList Traces(const QString& password) {
    // DescribeValue prints bytes as spaced lowercase hex, so the password is searched for in that
    // form as well as run together: "Net" gives 4e 65 74 and 4e6574.
    const QByteArray utf8 = password.toUtf8();
    return {password, QString::fromLatin1(utf8.toHex()), QString::fromLatin1(utf8.toHex(' ')),
            QString::fromLatin1(utf8.toHex().toUpper()),
            QString::fromLatin1(utf8.toHex(' ').toUpper())};
}

}  // namespace

// The log capture, Bluetooth backend, state provider and report sections are set through free
// functions and can outlast the slot that sets them. Lines logged by one test are still there for
// the next, so line counts are checked only on device ids no other test uses, or on a log the test
// itself has filled past its cap.
class TestDiagnostics : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QtTest calls this slot once, ahead of the tests. Capture has to be in place before a session
    // logs anything, because the report is later searched for those lines.
    void initTestCase() {
        QCoreApplication::setApplicationVersion(QStringLiteral("9.8.7"));
        diagnostics::InstallLogCapture();
    }

    void describeValue_data() {
        QTest::addColumn<QUuid>("characteristic");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("described");
        const QUuid config = profile::WifiConfigCharacteristic;
        // The explicit length matters wherever a value holds a zero byte: built from the bare
        // literal, a QByteArray would stop at the first one.
        QTest::newRow("other characteristic: all bytes")
            << profile::WifiScannerStateCharacteristic << QByteArray("\x01\x02", 2)
            << "[2 bytes] 01 02";
        QTest::newRow("empty") << profile::WifiStatusCharacteristic << QByteArray() << "[0 bytes]";
        QTest::newRow("client: name shown, password marked")
            << config << protocol::EncodeClientConfiguration("Net", "secret1")
            << "[13 bytes] 01 4e 65 74 00 <password, 7 bytes> 00";
        // The name ends at the first zero, but the password runs up to the final byte rather than
        // to the next zero. Of 11 bytes, 01 4e 00 and the closing 00 take four, which leaves 7 to
        // hide.
        QTest::newRow("client: a zero byte inside the password hides its tail too")
            << config << QByteArray("\x01N\x00se\x00cret\x00", 11)
            << "[11 bytes] 01 4e 00 <password, 7 bytes> 00";
        // With no zero there is no telling where the name stops and the password starts, so all 9
        // bytes after the mode byte are hidden.
        QTest::newRow("client: no terminator, the name is withheld as well")
            << config << QByteArray("\x01Netsecret") << "[10 bytes] 01 <password, 9 bytes>";
        QTest::newRow("access point mode")
            << config << protocol::EncodeAccessPointConfiguration() << "[3 bytes] 00 00 00";
        // Only the length is shown for a first byte other than 00 or 01, even though the rest
        // looks like a client configuration.
        QTest::newRow("read back, layout unknown")
            << config << QByteArray("\x02Net\x00secret\x00", 12) << "[12 bytes] <withheld>";
    }
    void describeValue() {
        QFETCH(QUuid, characteristic);
        QFETCH(QByteArray, value);
        QFETCH(QString, described);
        QCOMPARE(diagnostics::DescribeValue(characteristic, value), described);
    }

    // A whole provisioning run through the traced device, then the report.
    void reportHoldsTheTraceAndNoPassword_data() {
        QTest::addColumn<QString>("password");
        QTest::newRow("plain") << QStringLiteral("birdie2024");
        // Nine characters but 14 bytes in UTF-8, so a length counted in characters would not match
        // the marker.
        QTest::newRow("non-ASCII") << QStringLiteral("Grün€ße ü");
        // Resembles the trace's own output. The network name RangeNet contains 4e 65 too, but
        // after 65 and not 00, so its hex does not set off the search.
        QTest::newRow("looks like hex") << QStringLiteral("00 4e 65");
        QTest::newRow("longest WPA") << QString(63, QLatin1Char('x'));
    }
    void reportHoldsTheTraceAndNoPassword() {
        QFETCH(QString, password);
        auto sim = std::make_shared<sim::SimulatedBluetooth>();
        sim::DeviceSpec spec;
        spec.id = kId;
        spec.name = QStringLiteral("QX-1047");
        spec.paired = true;
        spec.accessPoints = {{QByteArray("RangeNet"), 200, 3, password}};
        sim->AddDevice(spec);
        platform::SetBluetoothBackend(sim);
        diagnostics::SetStateProvider([] { return QStringList{QStringLiteral("Backend: test")}; });

        auto session = Session::Create();
        // Starts as a failure, so a run that never reaches the join result cannot pass the check
        // below.
        provisioning::OutcomeKind result = provisioning::OutcomeKind::NotConnected;
        CO_RUN([&]() -> QCoro::Task<> {
            co_await session->Connect(kId);
            // The wait is set up before Scan is called, so a signal emitted while Scan is still
            // running is not missed. The join below follows the same order.
            auto scanned = qCoro(session.get(), &Session::ScanFinished, std::chrono::seconds(5));
            co_await session->Scan();
            co_await scanned;
            auto joined = qCoro(session.get(), &Session::JoinFinished, std::chrono::seconds(5));
            co_await session->Join(protocol::TypedNetwork(QStringLiteral("RangeNet")), password);
            const auto ended = co_await joined;
            // The wait yields an empty optional if five seconds pass without the signal; that
            // counts as not connected.
            result = ended ? ended->kind : provisioning::OutcomeKind::NotConnected;
            co_await session->Close();
        });
        QCOMPARE(result, provisioning::OutcomeKind::Connected);  // the device did get the password
        // The report is written only after the session is gone, so the trace has to outlive the
        // session that produced it.
        session.reset();
        platform::SetBluetoothBackend(nullptr);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("diagnostics.txt"));
        QVERIFY(diagnostics::WriteDiagnostics(path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString report = QString::fromUtf8(file.readAll());

        QVERIFY(report.contains(QStringLiteral("qxprov: 9.8.7")));
        QVERIFY(report.contains(QStringLiteral("Qt: %1").arg(QLatin1String(qVersion()))));
        QVERIFY(report.contains(QStringLiteral("Backend: test")));
        // Only the password marker ends in "bytes>"; ordinary sizes end in "bytes]". For
        // birdie2024 this looks for "10 bytes>".
        const QString written = QStringLiteral("%1 bytes>").arg(password.toUtf8().size());
        for (const QString& expected :
             {QStringLiteral("qxprov.gatt: services sim-qx-1047 LaunchMonitor Success 1 found"),
              QStringLiteral("read sim-qx-1047 Battery/BatteryLevel Success [1 bytes]"),
              QStringLiteral("subscribe sim-qx-1047 LaunchMonitor/WifiStatus Notify Success"),
              QStringLiteral("notified sim-qx-1047 LaunchMonitor/WifiScannerState"),
              QStringLiteral("write sim-qx-1047 LaunchMonitor/WifiConfig"), written,
              QStringLiteral("close sim-qx-1047")}) {
            QVERIFY2(report.contains(expected), qPrintable(expected + "\n" + report));
        }
        for (const QString& secret : Traces(password)) {
            // On failure only the matching form is printed, unlike the check above, which prints
            // the whole report.
            QVERIFY2(!report.contains(secret, Qt::CaseInsensitive), qPrintable(secret));
        }
    }

    // A venue's run: the first device's lines stay however much the others log after it, and
    // the lines about no device are the ones cut to the last few hundred.
    void keepsEveryDevicesLines() {
        const int devices = 30;
        // Each pass logs one line about no device and one for a device, going round the 30 ids,
        // and runs 50 passes beyond the general cap.
        for (int i = 0; i < diagnostics::kKeptLines + 50; ++i) {
            qCInfo(qxlog::Ui) << "line" << i;
            const QString device = QStringLiteral("venue-%1").arg(i % devices);
            qxlog::DeviceLine(device, QStringLiteral("step %1").arg(i));
        }
        const QStringList log = diagnostics::RecentLog();
        QCOMPARE(log.size(), diagnostics::kKeptLines);
        // The last pass logged its device line after this one, so finding "line" at the end shows
        // that device lines are kept out of the general log.
        QVERIFY(log.last().endsWith(QStringLiteral("line %1").arg(diagnostics::kKeptLines + 49)));
        const QStringList first = diagnostics::DeviceLog(QStringLiteral("venue-0"));
        // Division rounded up, as venue-0 gets passes 0, 30, 60 and so on. With 350 passes it
        // would be 379 / 30 = 12, the last at 330.
        QCOMPARE(first.size(), (diagnostics::kKeptLines + 50 + devices - 1) / devices);
        QVERIFY(first.first().endsWith(QStringLiteral("qxprov.run: step 0")));

        // Beyond its own cap a device keeps its last lines and says how many went.
        for (int i = 0; i < diagnostics::kKeptLinesPerDevice + 5; ++i) {
            qxlog::DeviceLine(QStringLiteral("chatty"), QStringLiteral("note %1").arg(i));
        }
        QCOMPARE(diagnostics::DeviceLog(QStringLiteral("chatty")).size(),
                 diagnostics::kKeptLinesPerDevice);
        diagnostics::SetSection(QStringLiteral("Command line"), {QStringLiteral("qxprov-cli x")});
        const QString report = diagnostics::Report();
        QVERIFY(report.contains(QStringLiteral("\nCommand line:\n  qxprov-cli x\n")));
        QVERIFY(report.contains(QStringLiteral("\nLog of venue-0 (")));
        // A missing venue-29 fails here too, since indexOf would return -1 and no position is
        // below that.
        QVERIFY(report.indexOf(QStringLiteral("Log of venue-0")) <
                report.indexOf(QStringLiteral("Log of venue-29")));
        // The heading counts the lines kept, not the lines logged; the 5 over the cap appear only
        // in the note beneath it.
        QVERIFY(
            report.contains(QStringLiteral("Log of chatty (%1 lines):\n(5 earlier lines left out)")
                                .arg(diagnostics::kKeptLinesPerDevice)));
    }

    void unwritablePlaceIsReported() {
        QString error;
        // The parent directory does not exist, so the file cannot be opened. The call must return
        // false and also fill in the error text, an argument the earlier test leaves out.
        QVERIFY(
            !diagnostics::WriteDiagnostics(QStringLiteral("/nonexistent/dir/diag.txt"), &error));
        QVERIFY(!error.isEmpty());
    }
};

// Supplies main with an application object, which the session's signals and timeouts need for
// their event loop. The moc include has to follow because the Q_OBJECT class is defined in this
// source file.
QTEST_MAIN(TestDiagnostics)
#include "test_diagnostics.moc"
