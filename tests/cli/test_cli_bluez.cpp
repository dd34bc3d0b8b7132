// qxprov-cli on the real Qt Bluetooth backend against the mock BlueZ (tests/mockbluez): a
// provision end to end, a venue of unpaired devices at once, an ambiguous name, the radio off,
// Ctrl+C.

#include "CliProcess.h"
#include "MockBluez.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <signal.h>

namespace {

// A program that has already ended reads as id 0, and kill(0) would signal the test's own
// process group, ctest included.
void Interrupt(QProcess& process, int signal) {
    if (const pid_t pid = pid_t(process.processId()); pid > 0) {
        ::kill(pid, signal);
    }
}

}  // namespace

using clitest::Result;
using clitest::Run;
using mockbluez::LaunchMonitor;
using mockbluez::PairedLaunchMonitor;

class TestCliBluez : public QObject {
    Q_OBJECT

    mockbluez::Control mock_;

private Q_SLOTS:
    void init() { QVERIFY(mock_.Reset()); }
    void scanListsTheLaunchMonitorsWithTheirSignal();
    void provisionPairsJoinsAndDisconnects();
    void provisionAllPairsEveryUnpairedDevice_data();
    void provisionAllPairsEveryUnpairedDevice();
    void ambiguousNameListsTheDevices();
    void outcomesAsATechnicianReadsThem_data();
    void outcomesAsATechnicianReadsThem();
    void lookAlikeNetworksAreToldApartByTheirBytes_data();
    void lookAlikeNetworksAreToldApartByTheirBytes();
    void radioOffIsExitCodeThree();
    void interruptDisconnectsTheDevice();
    void interruptWhilePairingOpensNothing();
    void bluetoothLibrariesOnlyForTheRealBackend_data();
    void bluetoothLibrariesOnlyForTheRealBackend();
};

void TestCliBluez::scanListsTheLaunchMonitorsWithTheirSignal() {
    const Result run = Run({"scan", "--seconds", "2", "--json"});
    QCOMPARE(run.code, 0);
    QStringList names;
    for (const QJsonObject& device : run.Events(QStringLiteral("device"))) {
        names << device.value(QStringLiteral("name")).toString();
        QVERIFY(device.value(QStringLiteral("signal")).toInt() < 0);
        QCOMPARE(device.value(QStringLiteral("paired")).toBool(),
                 device.value(QStringLiteral("id")).toString() == PairedLaunchMonitor);
    }
    names.sort();
    QCOMPARE(names, (QStringList{"QX-1047", "QX-2210"}));
}

void TestCliBluez::provisionPairsJoinsAndDisconnects() {
    QTemporaryDir dir;
    QFile password(dir.filePath("password"));
    QVERIFY(password.open(QIODevice::WriteOnly));
    password.write("correct horse\n");
    password.close();
    const Result run = Run({"provision", "QX-1047", "--ssid", "HomeNet", "--password-file",
                            password.fileName(), "--seconds", "2", "--json"});
    QVERIFY2(run.code == 0, run.err.constData());
    const auto results = run.Events(QStringLiteral("result"));
    QCOMPARE(results.size(), 1);
    QCOMPARE(results.first().value(QStringLiteral("result")).toString(),
             QStringLiteral("connected"));
    QCOMPARE(results.first().value(QStringLiteral("id")).toString(), LaunchMonitor);
    QCOMPARE(mock_.Written(LaunchMonitor, mockbluez::WifiConfig),
             QList<QByteArray>{QByteArray("\x01HomeNet\0correct horse\0", 23)});
    QVERIFY(mock_.Calls().contains(QStringLiteral("Pair ") + LaunchMonitor));
    QVERIFY(!mock_.Connected(LaunchMonitor));
    QVERIFY(!run.out.contains("correct horse") && !run.err.contains("correct horse"));
}

// Several devices pair at once on one adapter: each pairing gets its own answer.
void TestCliBluez::provisionAllPairsEveryUnpairedDevice_data() {
    // Unpaired launch monitors beside QX-1047, by address and name.
    QTest::addColumn<QStringList>("added");
    QTest::newRow("two unpaired") << QStringList{"C0:FF:EE:00:31:31", "QX-3131"};
    QTest::newRow("three unpaired")
        << QStringList{"C0:FF:EE:00:31:31", "QX-3131", "C0:FF:EE:00:32:32", "QX-3232"};
}

void TestCliBluez::provisionAllPairsEveryUnpairedDevice() {
    QFETCH(QStringList, added);
    QStringList unpaired{LaunchMonitor};
    for (qsizetype i = 0; i < added.size(); i += 2) {
        QVERIFY(mock_.AddLaunchMonitor(added[i], added[i + 1]));
        unpaired << added[i];
    }
    const Result run = Run(
        {"provision", "--all", "--parallel", "3", "--ssid", "HomeNet", "--seconds", "2", "--json"},
        {QStringLiteral("QXPROV_PASSWORD=correct horse")});
    QVERIFY2(run.code == 0, run.err.constData());
    QStringList connected;
    for (const QJsonObject& result : run.Events(QStringLiteral("result"))) {
        QVERIFY2(result.value(QStringLiteral("result")).toString() == QLatin1String("connected"),
                 qPrintable(QJsonDocument(result).toJson()));
        connected << result.value(QStringLiteral("id")).toString();
    }
    QCOMPARE(connected.size(), unpaired.size() + 1);  // and the one paired before
    for (const QString& address : unpaired) {
        QVERIFY2(connected.contains(address), qPrintable(address));
        QCOMPARE(mock_.CountCalls(QStringLiteral("Pair ") + address), 1);
    }
    QVERIFY(!run.err.contains("Pairing target expected"));
}

void TestCliBluez::ambiguousNameListsTheDevices() {
    QVERIFY(mock_.Rename(PairedLaunchMonitor, QStringLiteral("QX-1047")));
    const Result run = Run({"status", "QX-1047", "--seconds", "2"});
    QCOMPARE(run.code, 2);
    QVERIFY2(run.err.contains("2 launch monitors are named 'QX-1047'"), run.err.constData());
    QVERIFY(run.err.contains(LaunchMonitor.toUtf8()));
    QVERIFY(run.err.contains(PairedLaunchMonitor.toUtf8()));
    QCOMPARE(mock_.CountCalls(QStringLiteral("Connect ")), 0);
}

using MockSetup = bool (*)(mockbluez::Control&);
Q_DECLARE_METATYPE(MockSetup)

void TestCliBluez::outcomesAsATechnicianReadsThem_data() {
    QTest::addColumn<MockSetup>("setup");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("result");  // provision's result; empty for the other commands
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QString>("says");  // on standard output or error
    const QStringList provision{"provision", "QX-2210", "--ssid",       "HomeNet",
                                "--retries", "1",       "--backoff-ms", "0"};
    using mockbluez::Control;
    // Refused by the device: its status said, and not tried again as if it were out of reach.
    QTest::newRow("configuration write refused") << MockSetup([](Control& m) {
        return m.InjectError("WriteValue", mockbluez::WifiConfig, "org.bluez.Error.Failed");
    }) << provision << 1 << "write-failed" << false
                                                 << "Write failed: ProtocolError";
    // The device has the configuration; what it made of it is not known, and a later try that
    // never gets as far does not hide that.
    QTest::newRow("link lost after the configuration") << MockSetup([](Control& m) {
        return m.AfterWrite(mockbluez::PairedLaunchMonitor, mockbluez::WifiConfig, "drop");
    }) << provision << 1 << "sent-no-result" << true << "The configuration was sent.";
    QTest::newRow("radio off after the configuration") << MockSetup([](Control& m) {
        return m.AfterWrite(mockbluez::PairedLaunchMonitor, mockbluez::WifiConfig, "poweroff");
    }) << provision << 3 << "radio-off" << true << "The launch monitor disconnected.";
    QTest::newRow("radio off while it scans") << MockSetup([](Control& m) {
        return m.AfterWrite(mockbluez::PairedLaunchMonitor, mockbluez::ScannerState, "poweroff");
    }) << QStringList{"networks", "QX-2210"} << 3
                                              << "" << false << "The launch monitor disconnected.";
    QTest::newRow("battery read fails") << MockSetup([](Control& m) {
        return m.InjectError("ReadValue", mockbluez::BatteryLevel, "org.bluez.Error.Failed");
    }) << QStringList{"status", "QX-2210"}
                                        << 1 << "" << false << "Read failed: ProtocolError";
    // Said at once, and the scan ends then: it could never be told that it has ended.
    QTest::newRow("scanner state not subscribed") << MockSetup([](Control& m) {
        return m.InjectError("StartNotify", mockbluez::ScannerState, "org.bluez.Error.Failed");
    }) << QStringList{"networks", "QX-2210"} << 1 << ""
                                                  << false
                                                  << "The launch monitor cannot report its scan";
}

void TestCliBluez::outcomesAsATechnicianReadsThem() {
    QFETCH(MockSetup, setup);
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    QFETCH(QString, result);
    QFETCH(bool, sent);
    QFETCH(QString, says);
    QVERIFY(setup(mock_));
    QElapsedTimer elapsed;
    elapsed.start();
    const Result run = Run(arguments + QStringList{"--seconds", "2", "--json"},
                           {QStringLiteral("QXPROV_PASSWORD=correct horse")});
    // Not at a deadline: the scan's is 30 s, the join's 60 s.
    QVERIFY2(elapsed.elapsed() < 25000, qPrintable(QString::number(elapsed.elapsed())));
    QVERIFY2(run.code == code, run.err.constData());
    const QByteArray printed = run.out + run.err;
    QVERIFY2(printed.contains(says.toUtf8()), printed.constData());
    QVERIFY(!printed.contains("did not report a scan result"));
    if (!result.isEmpty()) {
        const auto rows = run.Events(QStringLiteral("result"));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().value(QStringLiteral("result")).toString(), result);
        QCOMPARE(rows.first().value(QStringLiteral("sent")).toBool(), sent);
    }
    if (arguments.first() == QLatin1String("status")) {
        const auto status = run.Events(QStringLiteral("status"));
        QCOMPARE(status.size(), 1);
        QVERIFY(status.first().value(QStringLiteral("battery")).isNull());
        QCOMPARE(status.first().value(QStringLiteral("battery_error")).toString(),
                 QStringLiteral("read-failed"));
    }
}

void TestCliBluez::lookAlikeNetworksAreToldApartByTheirBytes_data() {
    QTest::addColumn<QList<QByteArray>>("listed");
    QTest::addColumn<QStringList>("naming");  // how provision names the network
    QTest::addColumn<QByteArray>("written");  // the name's bytes sent; empty: nothing sent
    const QByteArray utf8 = QByteArray::fromHex("436166c3a9");  // "Café" in UTF-8
    const QByteArray latin1 = QByteArray::fromHex("436166e9");  // one byte per character
    const QByteArray marked = QByteArray::fromHex("efbbbf") + "Home";
    QTest::newRow("Café by name: ambiguous")
        << QList{utf8, latin1} << QStringList{"--ssid", "Café"} << QByteArray();
    QTest::newRow("Café in UTF-8 by its bytes")
        << QList{utf8, latin1} << QStringList{"--ssid-hex", "436166c3a9"} << utf8;
    QTest::newRow("Café in Latin-1 by its bytes")
        << QList{utf8, latin1} << QStringList{"--ssid-hex", "43 61 66 E9"} << latin1;
    QTest::newRow("Home by name: ambiguous")
        << QList<QByteArray>{"Home", marked} << QStringList{"--ssid", "Home"} << QByteArray();
    QTest::newRow("Home with its mark by its bytes")
        << QList<QByteArray>{"Home", marked} << QStringList{"--ssid-hex", "efbbbf486f6d65"}
        << marked;
}

// Networks whose names show alike are listed each with its bytes; a name that several go by is
// refused with their bytes, and --ssid-hex sends exactly the one it names.
void TestCliBluez::lookAlikeNetworksAreToldApartByTheirBytes() {
    QFETCH(QList<QByteArray>, listed);
    QFETCH(QStringList, naming);
    QFETCH(QByteArray, written);
    QVERIFY(mock_.SetNetworks(listed));
    const Result networks = Run({"networks", "QX-2210", "--seconds", "2", "--json"});
    QCOMPARE(networks.code, 0);
    QStringList shown;
    QList<QByteArray> bytes;
    for (const QJsonObject& network : networks.Events(QStringLiteral("network"))) {
        shown << network.value(QStringLiteral("ssid")).toString();
        bytes << QByteArray::fromHex(
            network.value(QStringLiteral("ssid_hex")).toString().toLatin1());
    }
    QCOMPARE(bytes, listed);
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0], shown[1]);

    const Result run = Run(QStringList{"provision", "QX-2210", "--seconds", "2", "--json"} + naming,
                           {QStringLiteral("QXPROV_PASSWORD=correct horse")});
    const QList<QByteArray> sent = mock_.Written(PairedLaunchMonitor, mockbluez::WifiConfig);
    if (written.isEmpty()) {
        QCOMPARE(run.code, 2);
        for (const QByteArray& name : listed) {
            QVERIFY2(run.err.contains(name.toHex()), run.err.constData());
        }
        QVERIFY(sent.isEmpty());
    } else {
        QVERIFY2(run.code == 0, run.err.constData());
        QCOMPARE(sent, QList<QByteArray>{'\x01' + written + QByteArray("\0correct horse\0", 15)});
    }
}

void TestCliBluez::radioOffIsExitCodeThree() {
    QVERIFY(mock_.SetPowered(false));
    QTemporaryDir dir;
    const Result run =
        Run({"scan", "--seconds", "1", "--diagnostics", dir.filePath("diagnostics")});
    QCOMPARE(run.code, 3);
    QVERIFY2(run.err.contains("radio is not on"), run.err.constData());
    // The report for support names the adapter and its state, as the window's does.
    QFile diagnostics(dir.filePath("diagnostics"));
    QVERIFY(diagnostics.open(QIODevice::ReadOnly));
    const QByteArray kept = diagnostics.readAll();
    QVERIFY2(kept.contains("\nAdapter: "), kept.constData());
    QVERIFY2(kept.contains("\nAdapter state: Bluetooth radio is not on."), kept.constData());
    // The version of the daemon that runs, from its adapter's device id on D-Bus.
    QVERIFY2(kept.contains("\nBlueZ: 5.66 (the running bluetoothd)\n"), kept.constData());
}

void TestCliBluez::interruptDisconnectsTheDevice() {
    QVERIFY(mock_.SetReplyDelay(300));
    QProcess process;
    clitest::Start(process,
                   {"provision", "QX-2210", "--ssid", "HomeNet", "--seconds", "2", "--json"},
                   {QStringLiteral("QXPROV_PASSWORD=correct horse")});
    QByteArray out;
    // The first message comes from the open device, in the middle of the connect sequence.
    QTRY_VERIFY_WITH_TIMEOUT(
        (out += process.readAllStandardOutput()).contains("\"event\":\"message\""), 30000);
    QVERIFY(mock_.Connected(PairedLaunchMonitor));
    Interrupt(process, SIGINT);
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitCode(), 130);
    QVERIFY(mock_.Calls().contains(QStringLiteral("Disconnect ") + PairedLaunchMonitor));
    QVERIFY(!mock_.Connected(PairedLaunchMonitor));
    QVERIFY(mock_.Written(PairedLaunchMonitor, mockbluez::WifiConfig).isEmpty());
}

void TestCliBluez::interruptWhilePairingOpensNothing() {
    QVERIFY(mock_.HoldReplies(true));  // the pairing waits for the test
    QProcess process;
    clitest::Start(process, {"networks", "QX-1047", "--seconds", "1"});
    QTRY_VERIFY_WITH_TIMEOUT(mock_.Calls().contains(QStringLiteral("Pair ") + LaunchMonitor),
                             30000);
    Interrupt(process, SIGINT);
    QTest::qWait(300);
    QVERIFY(mock_.HoldReplies(false));
    QVERIFY(mock_.ReleaseReplies());  // the pairing succeeds after Ctrl+C
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitCode(), 130);
    QCOMPARE(mock_.CountCalls(QStringLiteral("Connect ")), 0);
}

// The Qt Bluetooth backend comes from a module loaded only when it is used: on the simulator the
// command line maps none of its libraries, nor a window system's.
void TestCliBluez::bluetoothLibrariesOnlyForTheRealBackend_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("real");
    QTest::newRow("simulate") << QStringList{"--simulate"} << false;
    QTest::newRow("real backend") << QStringList{"--seconds", "2"} << true;
}

void TestCliBluez::bluetoothLibrariesOnlyForTheRealBackend() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, real);
    QVERIFY(mock_.SetReplyDelay(300));
    QProcess process;
    // At a device's pace, so that the run is still at work (scanning) when its libraries are
    // read.
    clitest::Start(process, QStringList{"networks", "QX-2210", "--json"} + arguments,
                   {QStringLiteral("QXPROV_SIM_TIMING=demo")});
    QByteArray out;
    QTRY_VERIFY_WITH_TIMEOUT(
        (out += process.readAllStandardOutput()).contains("\"event\":\"message\""), 30000);
    QFile maps(QStringLiteral("/proc/%1/maps").arg(process.processId()));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    Interrupt(process, SIGINT);
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(mapped.contains("/libQt6Bluetooth.so"), real);
    QCOMPARE(mapped.contains("/qxprov-qtbluetooth.so"), real);
    if (!real) {
        for (const char* library : {"/libQt6Gui.so", "/libQt6DBus.so", "/libQt6Network.so",
                                    "/libX11.so", "/libxcb.so", "/libGL", "/libEGL.so"}) {
            QVERIFY2(!mapped.contains(library), library);
        }
    }
}

int main(int argc, char** argv) {
    mockbluez::RunUnderMock(argv);
    QCoreApplication application(argc, argv);
    TestCliBluez test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_cli_bluez.moc"
