// qxprov-cli run as a process against the built-in simulated launch monitors: each command, the
// documented JSON lines, each exit code, the password's three sources (and never in the trace
// or the diagnostics report). test_cli_posix has what needs a terminal, signals and pipes.

#include "CliProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

using clitest::CheckLines;
using clitest::Result;
using clitest::Run;
using clitest::Simulated;

namespace {

const QString kPassword = QStringLiteral("birdie2024");  // RangeNet's, in the demo fleet

}  // namespace

// Each test slot starts qxprov-cli as a new process through CliProcess.h and checks its exit code,
// its two output streams and the files it wrote. Qt Test runs a slot once per row of the slot with
// the same name plus "_data". The class has no fields, so tests share no data through it; files
// live in a QTemporaryDir local to the test and go when it returns.
class TestCli : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void commandsPrintDocumentedJsonLines_data();
    void commandsPrintDocumentedJsonLines();
    void tableOnStandardOutputAndNoProgressWithoutATerminal();
    void exitCodes_data();
    void exitCodes();
    void usageErrorsAreJsonLinesToo_data();
    void usageErrorsAreJsonLinesToo();
    void passwordFromEachSourceAndNeverShown_data();
    void passwordFromEachSourceAndNeverShown();
    void venueProvisionedFromAFileWithAReport();
    void passwordStdinTakesTheFirstLineWithoutWaitingForTheEnd();
    void followedRunAndItsTotals_data();
    void followedRunAndItsTotals();
};

void TestCli::commandsPrintDocumentedJsonLines_data() {
    // The values streamed into a row must follow the order and types of these columns, while
    // QFETCH finds them by name. A mismatch shows up only when the test runs, not when it is
    // compiled.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::newRow("scan") << QStringList{"scan"} << "device"
                          << "name"
                          << "QX-2210";
    // The name holds a character outside ASCII, so this row also shows that the printed JSON is
    // UTF-8 and parses back to the same text.
    QTest::newRow("networks") << QStringList{"networks", "QX-1047"} << "network"
                              << "ssid"
                              << "Café Range";
    QTest::newRow("status") << QStringList{"status", "QX-2210"} << "status"
                            << "wifi"
                            << "Idle";
    QTest::newRow("provision") << QStringList{"provision", "QX-1047", "--ssid", "RangeNet"}
                               << "result"
                               << "result"
                               << "connected";
}

// Runs one command with --json, checks every printed line against the documented fields, then
// looks for one expected value among the lines of the row's event.
void TestCli::commandsPrintDocumentedJsonLines() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, event);
    QFETCH(QString, field);
    QFETCH(QString, value);
    // All four commands get the password, though only provision joins a network. Environment()
    // drops any QXPROV_PASSWORD inherited from the caller first, so the value given here is the
    // one in force.
    const Result result = Run(Simulated(arguments) << QStringLiteral("--json"),
                              {QStringLiteral("QXPROV_PASSWORD=") + kPassword});
    QCOMPARE(result.code, 0);
    // A failed check inside CheckLines returns from that helper only. The test is marked as
    // failed, but the lines below still run.
    CheckLines(result);
    QStringList values;
    for (const QJsonObject& line : result.Events(event)) {
        // Going through QVariant turns numbers and booleans into text too, so a single QString
        // column can hold the expected value of any simple field.
        values << line.value(field).toVariant().toString();
    }
    // One match is enough, because a command may print several lines of the same event, one per
    // device or network. On failure the message lists all values found.
    QVERIFY2(values.contains(value), qPrintable(values.join(QLatin1Char('|'))));
}

// Run connects the program to pipes, so it sees no terminal. Without --json it must then print a
// plain table on standard output and nothing at all on standard error.
void TestCli::tableOnStandardOutputAndNoProgressWithoutATerminal() {
    const Result result = Run(Simulated({"networks", "QX-1047"}));
    QCOMPARE(result.code, 0);
    const QList<QByteArray> lines = result.out.split('\n');
    QVERIFY(lines.first().startsWith("SSID"));
    // The two spaces are part of the expected text, so a change to the column gap fails here.
    QVERIFY(lines.first().contains("SECURITY  BARS"));
    QVERIFY(result.out.contains("RangeNet"));
    QVERIFY(!result.out.contains('{'));
    QCOMPARE(result.err, QByteArray());
}

// The codes fall into four groups: 0 when all devices joined, 1 when a device failed, 2 when the
// request is refused, 3 when there is no usable Bluetooth. Limits are probed from just outside or
// far beyond: 1001 is one over the largest venue, and 2147484 seconds would be 2147484000 ms, more
// than the 2147483647 a signed 32-bit integer holds.
void TestCli::exitCodes_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("env");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("says");
    // Each entry is NAME=value. Environment() splits it at the first '=', so a value may contain
    // further ones.
    const QStringList password{QStringLiteral("QXPROV_PASSWORD=") + kPassword};
    QTest::newRow("all done") << Simulated(
                                     {"provision", "QX-1047", "QX-2210", "--ssid", "RangeNet"})
                              << password << 0 << "";
    QTest::newRow("one device failed") << Simulated({"provision", "QX-1047", "--ssid", "RangeNet"})
                                       << QStringList{"QXPROV_PASSWORD=wrong-password"} << 1 << "";
    QTest::newRow("a network the device does not see")
        << Simulated({"provision", "QX-1047", "--ssid", "Hidden-Net"}) << password << 1
        << "Use --force to send it anyway";
    // With --force the name is sent although the device does not list it, so the failure now comes
    // from the join and is reported as the device's result. The expected text has no space after
    // the colon because the JSON lines are compact.
    QTest::newRow("a hidden network with --force")
        << Simulated({"provision", "QX-1047", "--ssid", "Hidden-Net", "--force", "--json"})
        << password << 1 << "\"result\":\"network-error\"";
    // The arguments are written out in full because --venue sets the size of the simulated fleet.
    // QX-5005 is the highest name in a venue of 5, and its table row must say connected.
    QTest::newRow("every device of a venue")
        << QStringList{"provision", "--all", "--ssid", "RangeNet", "--simulate", "--venue", "5"}
        << password << 0 << "QX-5005  connected";
    // Told before any device is touched, not after a venue's run.
    QTest::newRow("a report that cannot be written")
        << Simulated({"provision", "QX-1047", "--ssid", "RangeNet", "--report",
                      "/nonexistent/report.json"})
        << password << 2 << "Cannot write the report /nonexistent/report.json";
    QTest::newRow("unknown command")
        << Simulated({"frobnicate"}) << QStringList{} << 2 << "Unknown command 'frobnicate'";
    QTest::newRow("password on the command line")
        << Simulated({"provision", "QX-1047", "--ssid", "RangeNet", "--password", "x"})
        << QStringList{} << 2 << "other users can read it";
    QTest::newRow("provision without a network")
        << Simulated({"provision", "QX-1047"}) << QStringList{} << 2 << "--ssid";
    // The file names each row's network; one on the command line would be silently unused.
    QTest::newRow("a network besides a plan file")
        << Simulated({"provision", "--from", "venue.csv", "--ssid", "RangeNet"}) << QStringList{}
        << 2 << "--from FILE names each device's network";
    QTest::newRow("a venue too large") << Simulated({"scan", "--venue", "1001"}) << QStringList{}
                                       << 2 << "--venue takes a whole number from 1 to 1000";
    // Opened twice at once, and each time reported as the device's result.
    QTest::newRow("a device listed twice")
        << Simulated({"provision", "QX-1047", "qx-1047", "--ssid", "RangeNet"}) << password << 2
        << "QX-1047 (BluetoothLE#BluetoothLE00:1a:7d:da:71:13-c4:4f:33:10:47:01) is listed more "
           "than once";
    // As at the prompt: an input that ended before a line is no empty password.
    QTest::newRow("--password-stdin with nothing on it")
        << Simulated({"provision", "QX-1047", "--ssid", "RangeNet", "--password-stdin"})
        << QStringList{} << 2 << "No password on standard input";
    // Its milliseconds overflowed: the pass never ended.
    QTest::newRow("a discovery pass too long")
        << Simulated({"scan", "--seconds", "2147484"}) << QStringList{} << 2
        << "--seconds takes a whole number from 1 to 86400";
    QTest::newRow("unknown device") << Simulated({"status", "QX-0000"}) << QStringList{} << 2
                                    << "No launch monitor named or with the id 'QX-0000'";
#ifdef QXPROV_QTBLUETOOTH
    // There is no --simulate here, so the real backend is used. The bus address leads nowhere,
    // which gives the same result on a machine that does have a Bluetooth adapter.
    QTest::newRow("no adapter") << QStringList{"scan"}
                                << QStringList{"DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent"}
                                << 3 << "adapter";
#else
    QTest::newRow("no Bluetooth backend built in")
        << QStringList{"scan"} << QStringList{} << 3 << "This build has no Bluetooth backend";
#endif
}

void TestCli::exitCodes() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, env);
    QFETCH(int, code);
    QFETCH(QString, says);
    // No input is passed, so Run closes standard input without writing to it. The --password-stdin
    // row depends on that: the program meets the end of input instead of waiting for a line. A
    // crash or a timeout gives code -1, which no row expects.
    const Result result = Run(arguments, env);
    QCOMPARE(result.code, code);
    // The expected text may be on either stream: results go to standard output, while messages may
    // go to standard error.
    const QByteArray printed = result.out + result.err;
    QVERIFY2(QString::fromUtf8(printed).contains(says), printed.constData());
}

// A script that asked for --json reads why it was refused from standard output as well.
void TestCli::usageErrorsAreJsonLinesToo_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("says");
    QTest::newRow("unknown command") << QStringList{"frobnicate"} << "Unknown command";
    QTest::newRow("unknown option") << QStringList{"scan", "--frobnicate"} << "frobnicate";
    QTest::newRow("password on the command line")
        << QStringList{"provision", "QX-1047", "--ssid", "RangeNet", "--password", "s3cret"}
        << "other users can read it";
    QTest::newRow("provision without a network") << QStringList{"provision", "QX-1047"} << "--ssid";
}

// Every row must be refused with code 2 and exactly one error event, with the same explanation on
// standard error for a person to read.
void TestCli::usageErrorsAreJsonLinesToo() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, says);
    // QFETCH made a local copy, so appending --json to it leaves the row's data unchanged.
    // Simulated then adds --simulate after it.
    const Result result = Run(Simulated(arguments << QStringLiteral("--json")));
    QCOMPARE(result.code, 2);
    CheckLines(result);
    const auto errors = result.Events(QStringLiteral("error"));
    QCOMPARE(errors.size(), 1);
    const QString message = errors.first().value(QStringLiteral("message")).toString();
    QVERIFY2(message.contains(says), qPrintable(message));
    // Matters for the row that puts s3cret on the command line: the refusal must not repeat the
    // password it refuses.
    QVERIFY(!result.out.contains("s3cret"));
    QVERIFY(result.err.contains(says.toUtf8()));
}

void TestCli::passwordFromEachSourceAndNeverShown_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("result");
    // Three sources, each with a right and a wrong password, make six rows. The wrong password
    // must not be part of any ordinary output, the result name wrong-password included, or the
    // search for leaks would find it there.
    for (const char* source : {"file", "stdin", "environment"}) {
        QTest::addRow("%s, right", source) << source << kPassword << "connected";
        QTest::addRow("%s, wrong", source) << source << "s3cret-Wr0ng"
                                           << "wrong-password";
    }
}

// Provisions one device with the password from a file, standard input or the environment, then
// searches everything the run produced for it: both streams, the JSON report and the diagnostics.
void TestCli::passwordFromEachSourceAndNeverShown() {
    QFETCH(QString, source);
    QFETCH(QString, password);
    QFETCH(QString, result);
    QTemporaryDir dir;
    // With the trace printed and a diagnostics report for support written as well.
    QStringList arguments = Simulated({"provision", "QX-1047", "--ssid", "RangeNet", "--json",
                                       "--report", dir.filePath("report.json"), "--verbose",
                                       "--diagnostics", dir.filePath("diagnostics.txt")});
    QStringList env;
    QByteArray input;
    if (source == QLatin1String("file")) {
        QFile file(dir.filePath("password"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The newline ends the line and is not part of the password. If the program kept it, the
        // right password would be refused and the byte count checked below would be one too high.
        file.write(password.toUtf8() + "\n");
        // Closing writes the buffered text to disk. The program opens the file from another
        // process and could otherwise find it empty.
        file.close();
        arguments << QStringLiteral("--password-file") << file.fileName();
    } else if (source == QLatin1String("stdin")) {
        arguments << QStringLiteral("--password-stdin");
        input = password.toUtf8() + "\n";
    } else {
        env << QStringLiteral("QXPROV_PASSWORD=") + password;
    }
    const Result run = Run(arguments, env, input);
    QCOMPARE(run.code, result == QLatin1String("connected") ? 0 : 1);
    const auto results = run.Events(QStringLiteral("result"));
    QCOMPARE(results.size(), 1);
    QCOMPARE(results.first().value(QStringLiteral("result")).toString(), result);
    // One attempt also for the wrong password: a refusal by the network is final and is not tried
    // again.
    QCOMPARE(results.first().value(QStringLiteral("attempts")).toInt(), 1);

    QFile report(dir.filePath("report.json"));
    QVERIFY(report.open(QIODevice::ReadOnly));
    const QByteArray reported = report.readAll();
    // The report is indented JSON with a space after the colon, unlike the compact lines on
    // standard output.
    QVERIFY(reported.contains("\"result\": \"" + result.toUtf8() + '"'));
    QFile diagnostics(dir.filePath("diagnostics.txt"));
    QVERIFY(diagnostics.open(QIODevice::ReadOnly));
    // Lines end in "\r\n" on Windows, as its editors expect of a text file.
    const QByteArray kept = diagnostics.readAll().replace("\r\n", "\n");
    // The trace shows the password's length in its place: birdie2024 gives "<password, 10 bytes>",
    // s3cret-Wr0ng gives "<password, 12 bytes>". Finding this text proves that the password's
    // write was traced, so its absence below is not due to an empty trace.
    const QByteArray withheld =
        QStringLiteral("<password, %1 bytes>").arg(password.toUtf8().size()).toUtf8();
    for (const QByteArray& traced : {run.err, kept}) {
        QVERIFY(traced.contains("qxprov.gatt"));
        QVERIFY(traced.contains(withheld));
    }
    // The verbose lines carry their time; the report its command line and the device's own log.
    QVERIFY2(
        QRegularExpression(QStringLiteral("(^|\n)\\d\\d:\\d\\d:\\d\\d\\.\\d{3} qxprov\\.gatt: "))
            .match(QString::fromUtf8(run.err))
            .hasMatch(),
        run.err.constData());
    QVERIFY2(
        kept.contains("\nCommand line:\n  ") && kept.contains(" provision QX-1047 --ssid RangeNet"),
        kept.constData());
    QVERIFY2(kept.contains("\nLog of BluetoothLE#"), kept.constData());
    for (const QByteArray& shown : {run.out, run.err, reported, kept}) {
        QVERIFY(!shown.contains(password.toUtf8()));
        // A trace of raw bytes would give the password away as well, so its spaced hex form is
        // searched for too: birdie2024 would begin "62 69 72 64".
        QVERIFY(!shown.contains(password.toUtf8().toHex(' ')));
    }
}

void TestCli::venueProvisionedFromAFileWithAReport() {
    QTemporaryDir dir;
    QFile plan(dir.filePath("venue.csv"));
    QVERIFY(plan.open(QIODevice::WriteOnly));
    // The plan mixes its kinds of lines: a heading, rows without a password file, which use
    // QXPROV_PASSWORD, one file by its full path, one by a relative name, and a comment. QX-5003
    // has no row, so four of the venue's five devices are provisioned.
    plan.write(
        "device,ssid,password file\n"
        "QX-5001,RangeNet\n"
        "QX-5002,Bay-2," +
        dir.filePath("bay2").toUtf8() +
        "\n"
        "# bay 3 is closed this week\n"
        "QX-5004,RangeNet\n"
        "QX-5005,Bay-5,bay5\n");  // beside the plan, wherever the run starts from
    plan.close();
    // These files have no newline at the end, so a password must also be accepted when the file
    // ends right after it. Each QFile is closed by its destructor at the end of the loop body,
    // before the run starts.
    for (const auto& [name, password] :
         {std::pair{"bay2", "bay-2-pass"}, std::pair{"bay5", "bay-5-pass"}}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(password);
    }
    const QString csv = dir.filePath("report.csv");
    const Result run =
        Run({"provision", "--simulate", "--venue", "5", "--from", plan.fileName(), "--report", csv},
            {QStringLiteral("QXPROV_PASSWORD=") + kPassword});
    QCOMPARE(run.code, 0);
    // The spaces pin the column widths. QX-5001 has 7 characters and the gap is 2, so DEVICE is
    // followed by three spaces; connected has 9, so RESULT is followed by five.
    QVERIFY(run.out.startsWith("DEVICE   RESULT     ATTEMPTS"));
    QFile report(csv);
    QVERIFY(report.open(QIODevice::ReadOnly));
    // Trimming removes the last newline, which would otherwise yield an empty sixth row.
    const QList<QByteArray> rows = report.readAll().trimmed().split('\n');
    // The report's heading and four devices; the plan's own heading and its comment line produce
    // no rows.
    QCOMPARE(rows.size(), 5);
    QCOMPARE(rows[0], QByteArray("device,id,ssid,result,attempts,seconds,message"));
    QVERIFY(rows[2].startsWith("\"QX-5002\","));
    QVERIFY(rows[2].contains(",\"Bay-2\",\"connected\",1,"));
    // Rows keep the order of the plan, so QX-5004 directly follows QX-5002.
    QVERIFY(rows[3].startsWith("\"QX-5004\","));
    // Joining Bay-5 proves that the relative name bay5 was looked up in the plan's folder, since
    // the test never makes that folder the current one.
    QVERIFY(rows[4].contains(",\"Bay-5\",\"connected\",1,"));
}

void TestCli::passwordStdinTakesTheFirstLineWithoutWaitingForTheEnd() {
    // A script that writes the password and keeps its end of the pipe open.
    QProcess process;
    // Start is used instead of Run, because Run closes the program's standard input and this test
    // needs it to stay open.
    clitest::Start(process, Simulated({"provision", "QX-1047", "--ssid", "RangeNet", "--json",
                                       "--password-stdin"}));
    // The second line must be ignored. If it were taken as part of the password, the join would
    // fail.
    process.write(kPassword.toUtf8() + "\nnot the password\n");
    // A program that reads to the end of input would wait for ever, and this limit turns that into
    // a failure.
    const bool finished = process.waitForFinished(20000);
    // QVERIFY leaves the function when it fails, so a process still running is ended before the
    // check.
    if (!finished) {
        process.kill();
        process.waitForFinished();
    }
    QVERIFY(finished);
    QCOMPARE(process.exitCode(), 0);
    QVERIFY(process.readAllStandardOutput().contains("\"result\":\"connected\""));
}

void TestCli::followedRunAndItsTotals_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("err");     // lines standard error has, in this order
    QTest::addColumn<QStringList>("out");     // lines standard output has, in this order
    QTest::addColumn<QStringList>("absent");  // in neither
    const QStringList venue{"provision",  "--all",   "--ssid", "RangeNet",
                            "--simulate", "--venue", "3"};
    // Standard error to a file (`2> run.log`): a line per finished device, the log of the run.
    QTest::newRow("a line per device without a terminal")
        << venue << kPassword << 0 << QStringList{"QX-5003: connected, 1 attempt, "}
        << QStringList{"DEVICE   RESULT", "QX-5003  connected", "3 connected, 0 failed in 0 s"}
        << QStringList{"\x1b", "connecting", "Successfully subscribed"};
    // The password is wrong for all three devices, so the totals line groups them as "wrong
    // password 3" and the exit code is 1.
    QTest::newRow("failures counted by kind")
        << venue << "wrong-pass-1" << 1
        << QStringList{"QX-5001: wrong-password, 1 attempt, 0.0 s: Failed to Connect"}
        << QStringList{"0 connected, 3 failed (wrong password 3) in 0 s"} << QStringList{"\x1b"};
    // Only the result word is wrapped in the red and reset sequences; the device name and the
    // attempts stay plain.
    QTest::newRow("--color always, also into a file")
        << venue + QStringList{"--color=always"} << "wrong-pass-1" << 1
        << QStringList{"QX-5001: \x1b[31mwrong-password\x1b[0m, 1 attempt"} << QStringList{}
        << QStringList{};
    QTest::newRow("--quiet: the table alone")
        << venue + QStringList{"-q"} << kPassword << 0 << QStringList{}
        << QStringList{"DEVICE   RESULT", "QX-5003  connected"}
        << QStringList{"QX-5001: connected", "3 connected", "looking for"};
    // A unit not in range: the others are provisioned, the row reported with its line.
    QTest::newRow("a row not in range")
        << QStringList{"provision", "--from", "venue.csv", "--simulate", "--venue", "3"}
        << kPassword << 1
        << QStringList{"venue.csv line 3: No launch monitor named or with the id 'QX-5999' is "
                       "in range.",
                       "QX-5001: connected"}
        << QStringList{"QX-5001  connected", "QX-5999  not-found  0", "QX-5002  connected",
                       "2 connected, 1 failed (not found 1) in"}
        << QStringList{};
    // A venue of 3 has QX-5001 to QX-5003, so neither row of this plan can be matched. With
    // nothing to provision the run is refused with code 2 and prints no table, whereas a single
    // missing row gives code 1.
    QTest::newRow("not one row in range")
        << QStringList{"provision", "--from", "elsewhere.csv", "--simulate", "--venue", "3"}
        << kPassword << 2
        << QStringList{"qxprov-cli: elsewhere.csv line 1: No launch monitor named or with the id "
                       "'QX-5998' is in range.",
                       "qxprov-cli: elsewhere.csv line 2: No launch monitor"}
        << QStringList{} << QStringList{"DEVICE"};
}

// Runs the program in a folder holding both plan files, then checks that the expected texts appear
// in order on each stream and that the unwanted ones appear on neither.
void TestCli::followedRunAndItsTotals() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, password);
    QFETCH(int, code);
    QFETCH(QStringList, err);
    QFETCH(QStringList, out);
    QFETCH(QStringList, absent);
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    for (const auto& [name, text] :
         {std::pair{"venue.csv",
                    QByteArray("QX-5001,RangeNet\n\nQX-5999,RangeNet\nQX-5002,RangeNet\n")},
          std::pair{"elsewhere.csv", QByteArray("QX-5998,RangeNet\nQX-5999,RangeNet\n")}}) {
        QFile file(dir.filePath(QLatin1String(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text);
    }
    const Result run = Run(arguments, {QStringLiteral("QXPROV_PASSWORD=") + password});
    // The current folder is left before the checks, which may return early, and before dir is
    // destroyed: Windows does not remove a folder that is in use as the current one.
    QDir::setCurrent(QDir::tempPath());
    QCOMPARE(run.code, code);
    for (const auto& [stream, wanted] : {std::pair{&run.err, err}, std::pair{&run.out, out}}) {
        // The position starts again at 0 for each stream, as no order is expected between the two.
        qsizetype at = 0;
        for (const QString& line : wanted) {
            const qsizetype found = stream->indexOf(line.toUtf8(), at);
            QVERIFY2(found >= 0,
                     qPrintable(line + QStringLiteral("\n---\n") + QString::fromUtf8(*stream)));
            // The next search starts where this match began, not after it, so two expected texts
            // may lie on the same line, but none may come before the one listed ahead of it.
            at = found;
        }
    }
    for (const QString& text : absent) {
        QVERIFY2(
            !run.err.contains(text.toUtf8()) && !run.out.contains(text.toUtf8()),
            qPrintable(text + QStringLiteral("\n---\n") + QString::fromUtf8(run.err + run.out)));
    }
}

// Creates a QCoreApplication only, so the tests run without a display.
QTEST_GUILESS_MAIN(TestCli)
#include "test_cli.moc"
