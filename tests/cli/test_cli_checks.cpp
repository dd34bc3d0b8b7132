// qxprov-cli as an operator meets it before any device is touched: the help of each command, the
// usage errors, and everything a run checks before its discovery pass.

#include "CliProcess.h"

#include <QtTest>

using clitest::Result;
using clitest::Run;

namespace {

QStringList Simulated(QStringList arguments) {
    return arguments << QStringLiteral("--simulate");
}

}  // namespace

class TestCliChecks : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void helpFitsTheCommand_data();
    void helpFitsTheCommand();
    void usageErrorsSayWhatIsWrong_data();
    void usageErrorsSayWhatIsWrong();
    void shortFormsAreTheDocumentedOnes_data();
    void shortFormsAreTheDocumentedOnes();
};

void TestCliChecks::helpFitsTheCommand_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("shows");
    QTest::addColumn<QStringList>("hides");
    const QStringList provisionOnly{"--ssid NAME", "--retries N", "--parallel N", "--report FILE"};
    const QStringList every{"--simulate", "--seconds N", "-V, --verbose", "-h, --help",
                            "-v, --version"};
    QTest::newRow("help provision") << QStringList{"help", "provision"} << provisionOnly + every
                                    << QStringList{"networks DEVICE"};
    QTest::newRow("provision --help") << QStringList{"provision", "--help"} << provisionOnly + every
                                      << QStringList{"networks DEVICE"};
    QTest::newRow("scan --help") << QStringList{"scan", "--help"} << every << provisionOnly;
    QTest::newRow("help status") << QStringList{"help", "status"}
                                 << every + QStringList{"status DEVICE"} << provisionOnly;
    QTest::newRow("--help") << QStringList{"--help"}
                            << every + QStringList{"provision DEVICE...", "help [COMMAND]"}
                            << provisionOnly;
    QTest::newRow("help") << QStringList{"help"} << QStringList{"networks DEVICE"} << provisionOnly;
    // Every command's, and no scan run after it.
    QTest::newRow("--help-all scan")
        << QStringList{"--help-all", "scan", "--simulate"}
        << provisionOnly + every + QStringList{"Usage: qxprov-cli networks DEVICE"}
        << QStringList{"QX-1047"};
}

void TestCliChecks::helpFitsTheCommand() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, shows);
    QFETCH(QStringList, hides);
    const Result result = Run(arguments);
    QCOMPARE(result.code, 0);
    QCOMPARE(result.err, QByteArray());
    const QString help = QString::fromUtf8(result.out);
    for (const QString& text : shows) {
        QVERIFY2(help.contains(text), qPrintable(text));
    }
    for (const QString& text : hides) {
        QVERIFY2(!help.contains(text), qPrintable(text));
    }
    for (const QString& line : help.split(QLatin1Char('\n'))) {
        QVERIFY2(line.size() <= 80, qPrintable(line));
    }
}

void TestCliChecks::usageErrorsSayWhatIsWrong_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("says");  // the first line of standard error
    QTest::addColumn<QString>("hint");  // the second
    const QString general = QStringLiteral("Try 'qxprov-cli --help'.");
    // Accepted and ignored, they let an operator believe a scan retries.
    QTest::newRow("an option of another command")
        << QStringList{"scan", "--retries", "4", "--parallel", "9"}
        << "scan does not take --retries."
        << "Try 'qxprov-cli help scan'.";
    QTest::newRow("--ssid with status")
        << QStringList{"status", "QX-1047", "--ssid", "RangeNet"} << "status does not take --ssid."
        << "Try 'qxprov-cli help status'.";
    QTest::newRow("unknown option")
        << QStringList{"scan", "--frobnicate"} << "Unknown option --frobnicate." << general;
    QTest::newRow("unknown short option")
        << QStringList{"scan", "-x"} << "Unknown option -x." << general;
    QTest::newRow("a value missing") << QStringList{"provision", "QX-1047", "--ssid"}
                                     << "--ssid needs a value: --ssid NAME." << general;
    QTest::newRow("a value to a switch")
        << QStringList{"scan", "--json=yes"} << "--json takes no value." << general;
    // The one given first would be silently unused.
    QTest::newRow("a value given twice")
        << QStringList{"provision", "QX-1047", "--ssid", "RangeNet", "--ssid", "Bay-2"}
        << "--ssid is given twice." << general;
    QTest::newRow("a number out of range")
        << QStringList{"provision", "QX-1047", "--ssid", "RangeNet", "--parallel", "0"}
        << "--parallel takes a whole number of at least 1."
        << "Try 'qxprov-cli help provision'.";
    QTest::newRow("help of no command")
        << QStringList{"help", "frobnicate"} << "Unknown command 'frobnicate'." << general;
}

void TestCliChecks::usageErrorsSayWhatIsWrong() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, says);
    QFETCH(QString, hint);
    const Result result = Run(Simulated(arguments));
    QCOMPARE(result.code, 2);
    QCOMPARE(result.out, QByteArray());
    const QStringList lines = QString::fromUtf8(result.err).split(QLatin1Char('\n'));
    QCOMPARE(lines.value(0), QStringLiteral("qxprov-cli: ") + says);
    QCOMPARE(lines.value(1), hint);
}

void TestCliChecks::shortFormsAreTheDocumentedOnes_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::newRow("-h") << QStringList{"-h"} << "Usage: qxprov-cli"
                        << "";
    QTest::newRow("-v") << QStringList{"-v"} << "qxprov-cli " QXPROV_VERSION << "";
    QTest::newRow("-V") << Simulated({"status", "QX-1047", "-V"}) << "QX-1047"
                        << "qxprov.gatt: ";
}

void TestCliChecks::shortFormsAreTheDocumentedOnes() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, out);
    QFETCH(QString, err);
    const Result result = Run(arguments);
    QCOMPARE(result.code, 0);
    QVERIFY2(result.out.contains(out.toUtf8()), result.out.constData());
    QVERIFY2(err.isEmpty() ? result.err.isEmpty() : result.err.contains(err.toUtf8()),
             result.err.constData());
}

QTEST_GUILESS_MAIN(TestCliChecks)
#include "test_cli_checks.moc"
