// qxprov-cli run as a process against the built-in simulated launch monitors: each command, the
// documented JSON lines, each exit code, the password's three sources (and never in the trace
// or the diagnostics report), Ctrl+C.

#include "CliProcess.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using clitest::Result;
using clitest::Run;

namespace {

const QString kPassword = QStringLiteral("birdie2024");  // RangeNet's, in the demo fleet

// The fields README documents for each event.
const QHash<QString, QStringList>& Documented() {
    static const QHash<QString, QStringList> fields{
        {QStringLiteral("device"), {"name", "id", "paired", "signal"}},
        {QStringLiteral("network"), {"device", "id", "ssid", "security", "bars", "quality"}},
        {QStringLiteral("status"), {"device", "id", "battery", "wifi"}},
        {QStringLiteral("step"), {"device", "id", "step"}},
        {QStringLiteral("message"), {"device", "id", "kind", "text"}},
        {QStringLiteral("result"),
         {"device", "id", "ssid", "result", "attempts", "seconds", "message"}},
        {QStringLiteral("summary"), {"connected", "failed", "seconds"}},
        {QStringLiteral("closed"), {"device", "id"}},
        {QStringLiteral("error"), {"message"}},
    };
    return fields;
}

// Every line is a JSON object of a documented event with all its fields.
void CheckLines(const Result& result) {
    int broken = 0;
    const QList<QJsonObject> lines = result.Lines(&broken);
    QCOMPARE(broken, 0);
    for (const QJsonObject& line : lines) {
        const QString event = line.value(QStringLiteral("event")).toString();
        QVERIFY2(Documented().contains(event), qPrintable(event));
        for (const QString& field : Documented()[event]) {
            QVERIFY2(line.contains(field), qPrintable(event + QLatin1Char('.') + field));
        }
    }
}

QStringList Simulated(QStringList arguments) {
    return arguments << QStringLiteral("--simulate");
}

}  // namespace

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
    void onATerminalProgressShowsAndThePromptDoesNotEcho_data();
    void onATerminalProgressShowsAndThePromptDoesNotEcho();
    void passwordStdinTakesTheFirstLineWithoutWaitingForTheEnd();
    void interruptClosesTheOpenDevices();
    void aReaderThatHasGoneDoesNotCutTheRunShort();
};

void TestCli::commandsPrintDocumentedJsonLines_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("event");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::newRow("scan") << QStringList{"scan"} << "device"
                          << "name"
                          << "QX-2210";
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

void TestCli::commandsPrintDocumentedJsonLines() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, event);
    QFETCH(QString, field);
    QFETCH(QString, value);
    const Result result = Run(Simulated(arguments) << QStringLiteral("--json"),
                              {QStringLiteral("QXPROV_PASSWORD=") + kPassword});
    QCOMPARE(result.code, 0);
    CheckLines(result);
    QStringList values;
    for (const QJsonObject& line : result.Events(event)) {
        values << line.value(field).toVariant().toString();
    }
    QVERIFY2(values.contains(value), qPrintable(values.join(QLatin1Char('|'))));
}

void TestCli::tableOnStandardOutputAndNoProgressWithoutATerminal() {
    const Result result = Run(Simulated({"networks", "QX-1047"}));
    QCOMPARE(result.code, 0);
    const QList<QByteArray> lines = result.out.split('\n');
    QVERIFY(lines.first().startsWith("SSID"));
    QVERIFY(lines.first().contains("SECURITY  BARS"));
    QVERIFY(result.out.contains("RangeNet"));
    QVERIFY(!result.out.contains('{'));
    QCOMPARE(result.err, QByteArray());
}

void TestCli::exitCodes_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("env");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("says");
    const QStringList password{QStringLiteral("QXPROV_PASSWORD=") + kPassword};
    QTest::newRow("all done") << Simulated(
                                     {"provision", "QX-1047", "QX-2210", "--ssid", "RangeNet"})
                              << password << 0 << "";
    QTest::newRow("one device failed") << Simulated({"provision", "QX-1047", "--ssid", "RangeNet"})
                                       << QStringList{"QXPROV_PASSWORD=wrong-password"} << 1 << "";
    QTest::newRow("a network the device does not see")
        << Simulated({"provision", "QX-1047", "--ssid", "Hidden-Net"}) << password << 1
        << "Use --force to send it anyway";
    QTest::newRow("a hidden network with --force")
        << Simulated({"provision", "QX-1047", "--ssid", "Hidden-Net", "--force", "--json"})
        << password << 1 << "\"result\":\"network-error\"";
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
    QTest::newRow("no adapter") << QStringList{"scan"}
                                << QStringList{"DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent"}
                                << 3 << "adapter";
}

void TestCli::exitCodes() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, env);
    QFETCH(int, code);
    QFETCH(QString, says);
    const Result result = Run(arguments, env);
    QCOMPARE(result.code, code);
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

void TestCli::usageErrorsAreJsonLinesToo() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, says);
    const Result result = Run(Simulated(arguments << QStringLiteral("--json")));
    QCOMPARE(result.code, 2);
    CheckLines(result);
    const auto errors = result.Events(QStringLiteral("error"));
    QCOMPARE(errors.size(), 1);
    const QString message = errors.first().value(QStringLiteral("message")).toString();
    QVERIFY2(message.contains(says), qPrintable(message));
    QVERIFY(!result.out.contains("s3cret"));
    QVERIFY(result.err.contains(says.toUtf8()));
}

void TestCli::passwordFromEachSourceAndNeverShown_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("result");
    for (const char* source : {"file", "stdin", "environment"}) {
        QTest::addRow("%s, right", source) << source << kPassword << "connected";
        QTest::addRow("%s, wrong", source) << source << "s3cret-Wr0ng"
                                           << "wrong-password";
    }
}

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
        file.write(password.toUtf8() + "\n");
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
    QCOMPARE(results.first().value(QStringLiteral("attempts")).toInt(), 1);

    QFile report(dir.filePath("report.json"));
    QVERIFY(report.open(QIODevice::ReadOnly));
    const QByteArray reported = report.readAll();
    QVERIFY(reported.contains("\"result\": \"" + result.toUtf8() + '"'));
    QFile diagnostics(dir.filePath("diagnostics.txt"));
    QVERIFY(diagnostics.open(QIODevice::ReadOnly));
    const QByteArray kept = diagnostics.readAll();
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
        QVERIFY(!shown.contains(password.toUtf8().toHex(' ')));
    }
}

void TestCli::venueProvisionedFromAFileWithAReport() {
    QTemporaryDir dir;
    QFile plan(dir.filePath("venue.csv"));
    QVERIFY(plan.open(QIODevice::WriteOnly));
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
    QVERIFY(run.out.startsWith("DEVICE   RESULT     ATTEMPTS"));
    QFile report(csv);
    QVERIFY(report.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = report.readAll().trimmed().split('\n');
    QCOMPARE(rows.size(), 5);
    QCOMPARE(rows[0], QByteArray("device,id,ssid,result,attempts,seconds,message"));
    QVERIFY(rows[2].startsWith("\"QX-5002\","));
    QVERIFY(rows[2].contains(",\"Bay-2\",\"connected\",1,"));
    QVERIFY(rows[3].startsWith("\"QX-5004\","));
    QVERIFY(rows[4].contains(",\"Bay-5\",\"connected\",1,"));
}

void TestCli::onATerminalProgressShowsAndThePromptDoesNotEcho_data() {
    QTest::addColumn<QByteArray>("option");
    QTest::addColumn<QByteArray>("typed");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("errorsToFile");  // `2> errors.txt`: no progress, the prompt still
    const QByteArray password = kPassword.toUtf8() + "\n";
    QTest::newRow("no password option") << QByteArray("--simulate") << password << 0 << false;
    // Asked for by name, standard input is still the terminal: typed there, it is not echoed
    // either, and the line ends it (no end of input needed).
    QTest::newRow("--password-stdin") << QByteArray("--password-stdin") << password << 0 << false;
    // The shell the operator returns to must echo again.
    QTest::newRow("Ctrl+C at the prompt")
        << QByteArray("--simulate") << QByteArray("\x03") << 130 << false;
    // Asked where it is typed: in the file, it would wait for an answer to a question unseen.
    QTest::newRow("standard error to a file") << QByteArray("--simulate") << password << 0 << true;
}

void TestCli::onATerminalProgressShowsAndThePromptDoesNotEcho() {
    // Standard input and standard error on a terminal, standard output to a file, as in
    // `qxprov-cli provision ... > result.txt` typed at a shell.
    QFETCH(QByteArray, option);
    QFETCH(QByteArray, typed);
    QFETCH(int, code);
    QFETCH(bool, errorsToFile);
    QTemporaryDir dir;
    const QByteArray outPath = dir.filePath("out.txt").toLocal8Bit();
    const QByteArray errPath = dir.filePath("err.txt").toLocal8Bit();
    int terminal = -1;
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    QVERIFY(pid >= 0);
    if (pid == 0) {
        const int out = ::open(outPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, STDOUT_FILENO);
        if (errorsToFile) {
            dup2(::open(errPath.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600), STDERR_FILENO);
        }
        setenv("QXPROV_SIM_TIMING", "instant", 1);
        unsetenv("QXPROV_PASSWORD");
        execl(QXPROV_CLI, "qxprov-cli", "provision", "QX-1047", "--ssid", "RangeNet", "--simulate",
              option.constData(), static_cast<char*>(nullptr));
        _exit(127);
    }
    QByteArray screen;
    auto readUntil = [&](const QByteArray& wanted) {
        QElapsedTimer elapsed;
        elapsed.start();
        while (!screen.contains(wanted) && elapsed.elapsed() < 20000) {
            pollfd fd{terminal, POLLIN, 0};
            if (poll(&fd, 1, 100) <= 0) {
                continue;
            }
            char buffer[512];
            const ssize_t n = ::read(terminal, buffer, sizeof buffer);
            if (n <= 0) {
                break;  // the other end has gone
            }
            screen.append(buffer, n);
        }
        return screen.contains(wanted);
    };
    QVERIFY2(readUntil("Password for RangeNet: "), screen.constData());
    QCOMPARE(::write(terminal, typed.constData(), std::size_t(typed.size())),
             ssize_t(typed.size()));
    readUntil("\x01never");  // everything, until the program ends
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);  // it ignored what was typed: fail rather than wait for ever
        waitpid(pid, &status, 0);
    }
    termios after{};
    QCOMPARE(tcgetattr(terminal, &after), 0);
    ::close(terminal);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), code);
    QVERIFY(after.c_lflag & ECHO);
    if (code != 0) {
        return;
    }
    QCOMPARE(screen.contains("QX-1047: connecting"), !errorsToFile);
    QCOMPARE(screen.contains("QX-1047: joining RangeNet"), !errorsToFile);
    QVERIFY(!screen.contains(kPassword.toUtf8()));
    QFile out(QString::fromLocal8Bit(outPath));
    QVERIFY(out.open(QIODevice::ReadOnly));
    const QByteArray table = out.readAll();
    QVERIFY2(table.contains("QX-1047  connected"), table.constData());
    QVERIFY(!table.contains("connecting"));
}

void TestCli::passwordStdinTakesTheFirstLineWithoutWaitingForTheEnd() {
    // A script that writes the password and keeps its end of the pipe open.
    QProcess process;
    clitest::Start(process, Simulated({"provision", "QX-1047", "--ssid", "RangeNet", "--json",
                                       "--password-stdin"}));
    process.write(kPassword.toUtf8() + "\nnot the password\n");
    const bool finished = process.waitForFinished(20000);
    if (!finished) {
        process.kill();
        process.waitForFinished();
    }
    QVERIFY(finished);
    QCOMPARE(process.exitCode(), 0);
    QVERIFY(process.readAllStandardOutput().contains("\"result\":\"connected\""));
}

void TestCli::interruptClosesTheOpenDevices() {
    // At the demo's pace a join takes seconds: time enough to press Ctrl+C in the middle.
    QProcess process;
    clitest::Start(
        process,
        Simulated(
            {"provision", "QX-1047", "QX-2210", "--ssid", "RangeNet", "--parallel", "2", "--json"}),
        {QStringLiteral("QXPROV_PASSWORD=") + kPassword, QStringLiteral("QXPROV_SIM_TIMING=demo")});
    QByteArray out;
    QTRY_VERIFY_WITH_TIMEOUT((out += process.readAllStandardOutput()).contains("joining"), 30000);
    ::kill(pid_t(process.processId()), SIGINT);
    QVERIFY(process.waitForFinished(15000));
    out += process.readAllStandardOutput();
    Result run{process.exitCode(), out, process.readAllStandardError()};
    QCOMPARE(run.code, 130);
    CheckLines(run);
    QStringList closed;
    for (const QJsonObject& line : run.Events(QStringLiteral("closed"))) {
        closed << line.value(QStringLiteral("device")).toString();
    }
    closed.sort();
    QCOMPARE(closed, (QStringList{"QX-1047", "QX-2210"}));
    // Once closed, nothing more is said of a device but its result.
    bool closing = false;
    for (const QJsonObject& line : run.Lines()) {
        const QString event = line.value(QStringLiteral("event")).toString();
        closing = closing || event == QLatin1String("closed");
        QVERIFY2(!closing || (event != QLatin1String("message") && event != QLatin1String("step")),
                 QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
    }
    const auto results = run.Events(QStringLiteral("result"));
    QCOMPARE(results.size(), 2);
    for (const QJsonObject& result : results) {
        QCOMPARE(result.value(QStringLiteral("result")).toString(), QStringLiteral("interrupted"));
        // Not that the device failed to answer: it was not waited for. One that had the
        // configuration written before Ctrl+C is said to have it.
        QCOMPARE(result.value(QStringLiteral("message")).toString(),
                 result.value(QStringLiteral("sent")).toBool()
                     ? QStringLiteral("Interrupted. The configuration was sent.")
                     : QStringLiteral("Interrupted."));
    }
}

void TestCli::aReaderThatHasGoneDoesNotCutTheRunShort() {
    // As in `qxprov-cli provision ... | head -1`: the device is still provisioned, closed and
    // reported, rather than left open by a process that a broken pipe ended.
    QTemporaryDir dir;
    const QByteArray report = dir.filePath("report.json").toLocal8Bit();
    const QByteArray password = kPassword.toUtf8();
    int ends[2] = {-1, -1};
    QCOMPARE(pipe(ends), 0);
    ::close(ends[0]);
    const pid_t pid = fork();
    QVERIFY(pid >= 0);
    if (pid == 0) {
        dup2(ends[1], STDOUT_FILENO);
        setenv("QXPROV_SIM_TIMING", "instant", 1);
        setenv("QXPROV_PASSWORD", password.constData(), 1);
        execl(QXPROV_CLI, "qxprov-cli", "provision", "QX-1047", "--ssid", "RangeNet", "--simulate",
              "--json", "--report", report.constData(), static_cast<char*>(nullptr));
        _exit(127);
    }
    ::close(ends[1]);
    int status = 0;
    QCOMPARE(waitpid(pid, &status, 0), pid);
    QVERIFY2(WIFEXITED(status), "ended by a signal");
    QCOMPARE(WEXITSTATUS(status), 0);
    QFile written(QString::fromLocal8Bit(report));
    QVERIFY(written.open(QIODevice::ReadOnly));
    QVERIFY(written.readAll().contains("\"result\": \"connected\""));
}

QTEST_GUILESS_MAIN(TestCli)
#include "test_cli.moc"
