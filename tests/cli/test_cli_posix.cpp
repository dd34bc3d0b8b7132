// qxprov-cli on what only POSIX systems have: a terminal (echo, the prompt), signals, a reader
// that goes away, a FIFO as the password file.

#include "CliProcess.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

using clitest::CheckLines;
using clitest::Result;
using clitest::Run;
using clitest::Simulated;

namespace {

// A program that has already ended reads as id 0, and kill(0) would signal the test's own
// process group, ctest included.
void Interrupt(QProcess& process, int signal) {
    if (const pid_t pid = pid_t(process.processId()); pid > 0) {
        ::kill(pid, signal);
    }
}

const QString kPassword = QStringLiteral("birdie2024");  // RangeNet's, in the demo fleet

// Whether process `pid` has `path` open, as /proc tells.
bool HasOpen(qint64 pid, const QString& path) {
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString& fd :
         fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)) {
        if (QFile::symLinkTarget(fds.filePath(fd)) == path) {
            return true;
        }
    }
    return false;
}

}  // namespace

class TestCliPosix : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void onATerminalProgressShowsAndThePromptDoesNotEcho_data();
    void onATerminalProgressShowsAndThePromptDoesNotEcho();
    void interruptClosesTheOpenDevices_data();
    void interruptClosesTheOpenDevices();
    void interruptTellsWhatEachDeviceHad_data();
    void interruptTellsWhatEachDeviceHad();
    void aReaderThatHasGoneDoesNotCutTheRunShort();
    void fileThatIsNoPlainFile_data();
    void fileThatIsNoPlainFile();
    void interruptWhileAFileIsRead_data();
    void interruptWhileAFileIsRead();
};

void TestCliPosix::onATerminalProgressShowsAndThePromptDoesNotEcho_data() {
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

void TestCliPosix::onATerminalProgressShowsAndThePromptDoesNotEcho() {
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
        unsetenv("NO_COLOR");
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
    // On the terminal: the device's line and the count, redrawn in place (up, clear, anew),
    // then its line for good. In the file: that line alone, with nothing to redraw.
    QCOMPARE(screen.contains("  QX-1047  connecting\r\n"), !errorsToFile);
    QCOMPARE(screen.contains("  QX-1047  joining RangeNet\r\n"), !errorsToFile);
    QCOMPARE(screen.contains("0/1 done · 0 connected · 0 failed\r\n"), !errorsToFile);
    QCOMPARE(screen.contains("\x1b[2A\r\x1b[J"), !errorsToFile);
    // In colour on a terminal (no NO_COLOR here).
    QCOMPARE(screen.contains("QX-1047: \x1b[32mconnected\x1b[0m, 1 attempt, "), !errorsToFile);
    QVERIFY(!screen.contains(kPassword.toUtf8()));
    if (errorsToFile) {
        QFile err(QString::fromLocal8Bit(errPath));
        QVERIFY(err.open(QIODevice::ReadOnly));
        const QByteArray log = err.readAll();
        QVERIFY2(log.startsWith("QX-1047: connected, 1 attempt, "), log.constData());
        QVERIFY(!log.contains('\x1b'));
        QVERIFY(!log.contains("connecting"));
    }
    QFile out(QString::fromLocal8Bit(outPath));
    QVERIFY(out.open(QIODevice::ReadOnly));
    const QByteArray table = out.readAll();
    QVERIFY2(table.contains("QX-1047  connected"), table.constData());
    QVERIFY(!table.contains("connecting"));
}

void TestCliPosix::interruptClosesTheOpenDevices_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("code");
    QTest::newRow("Ctrl+C") << SIGINT << 130;
    QTest::newRow("SIGTERM") << SIGTERM << 143;
}

void TestCliPosix::interruptClosesTheOpenDevices() {
    QFETCH(int, signal);
    QFETCH(int, code);
    // At the demo's pace a join takes seconds: time enough to press Ctrl+C in the middle.
    QProcess process;
    clitest::Start(
        process,
        Simulated(
            {"provision", "QX-1047", "QX-2210", "--ssid", "RangeNet", "--parallel", "2", "--json"}),
        {QStringLiteral("QXPROV_PASSWORD=") + kPassword, QStringLiteral("QXPROV_SIM_TIMING=demo")});
    QByteArray out;
    QTRY_VERIFY_WITH_TIMEOUT((out += process.readAllStandardOutput()).contains("joining"), 30000);
    Interrupt(process, signal);
    QVERIFY(process.waitForFinished(15000));
    out += process.readAllStandardOutput();
    Result run{process.exitCode(), out, process.readAllStandardError()};
    QCOMPARE(run.code, code);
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
        // Not that the device failed to answer: it was not waited for. Ctrl+C came as the
        // configuration was written: whether it got there, the result tells.
        const QString name = result.value(QStringLiteral("result")).toString();
        QVERIFY2(name == QLatin1String("interrupted") || name == QLatin1String("sent, interrupted"),
                 qPrintable(name));
        if (name == QLatin1String("interrupted")) {
            QCOMPARE(result.value(QStringLiteral("message")).toString(),
                     QStringLiteral("Interrupted."));
        }
    }
}

void TestCliPosix::interruptTellsWhatEachDeviceHad_data() {
    QTest::addColumn<bool>("twice");
    QTest::newRow("Ctrl+C") << false;
    QTest::newRow("Ctrl+C twice") << true;
}

void TestCliPosix::interruptTellsWhatEachDeviceHad() {
    // At the demo's pace a join waits 3 s for the device's answer: Ctrl+C comes in that wait,
    // with the configuration sent to the first two of five and the others not begun.
    QFETCH(bool, twice);
    QTemporaryDir dir;
    QProcess process;
    clitest::Start(
        process,
        {"provision", "--all", "--ssid", "RangeNet", "--simulate", "--venue", "5", "--parallel",
         "2", "--json", "--report", dir.filePath("report.json")},
        {QStringLiteral("QXPROV_PASSWORD=") + kPassword, QStringLiteral("QXPROV_SIM_TIMING=demo")});
    QByteArray out;
    QTRY_VERIFY_WITH_TIMEOUT(
        (out += process.readAllStandardOutput()).contains("\"step\":\"joining\""), 30000);
    QTest::qWait(1500);
    Interrupt(process, SIGINT);
    if (twice) {
        QTest::qWait(20);
        Interrupt(process, SIGINT);
    }
    QVERIFY(process.waitForFinished(15000));
    out += process.readAllStandardOutput();
    Result run{process.exitCode(), out, process.readAllStandardError()};
    QCOMPARE(run.code, 130);
    if (twice) {
        // Said, since the report the run was asked for is not written.
        QVERIFY2(run.err.contains("qxprov-cli: interrupted again: ended at once, with no table "
                                  "and no report"),
                 run.err.constData());
        QVERIFY(run.Events(QStringLiteral("summary")).isEmpty());
        QVERIFY(!QFile::exists(dir.filePath("report.json")));
        return;
    }
    CheckLines(run);
    QStringList results;
    for (const QJsonObject& line : run.Events(QStringLiteral("result"))) {
        results << line.value(QStringLiteral("device")).toString() + QLatin1Char(' ') +
                       line.value(QStringLiteral("result")).toString();
    }
    results.sort();
    QCOMPARE(results,
             (QStringList{"QX-5001 sent, interrupted", "QX-5002 sent, interrupted",
                          "QX-5003 not-started", "QX-5004 not-started", "QX-5005 not-started"}));
    // The summary is the last line, every device closed before it.
    const QList<QJsonObject> lines = run.Lines();
    QCOMPARE(lines.last().value(QStringLiteral("event")).toString(), QStringLiteral("summary"));
    QCOMPARE(lines.last().value(QStringLiteral("failures")).toObject(),
             (QJsonObject{{"sent, interrupted", 2}, {"not-started", 3}}));
    QFile report(dir.filePath("report.json"));
    QVERIFY(report.open(QIODevice::ReadOnly));
    const QJsonObject reported = QJsonDocument::fromJson(report.readAll()).object();
    QCOMPARE(reported.value(QStringLiteral("version")).toString(), QStringLiteral(QXPROV_VERSION));
    QVERIFY(QDateTime::fromString(reported.value(QStringLiteral("started")).toString(),
                                  Qt::ISODateWithMs)
                .isValid());
    QVERIFY(reported.value(QStringLiteral("seconds")).toDouble() > 1.0);
    const QJsonObject options = reported.value(QStringLiteral("options")).toObject();
    QCOMPARE(options.value(QStringLiteral("ssid")).toString(), QStringLiteral("RangeNet"));
    QCOMPARE(options.value(QStringLiteral("parallel")).toInt(), 2);
    QCOMPARE(options.value(QStringLiteral("venue")).toInt(), 5);
    QVERIFY(!run.out.contains(kPassword.toUtf8()));
}

void TestCliPosix::aReaderThatHasGoneDoesNotCutTheRunShort() {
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

void TestCliPosix::fileThatIsNoPlainFile_data() {
    QTest::addColumn<QString>("option");  // --password-file or --from
    QTest::addColumn<QString>("path");    // "fifo": a FIFO nobody writes to
    QTest::addColumn<QString>("says");
    // It was read whole: memory grew without end.
    QTest::newRow("password: /dev/zero") << "--password-file"
                                         << "/dev/zero"
                                         << "has no line end in its first 4096 bytes";
    // open() waited for a writer for ever; now it reads as an empty file.
    QTest::newRow("password: a FIFO with no writer") << "--password-file"
                                                     << "fifo"
                                                     << "the password is empty";
    QTest::newRow("password: a folder") << "--password-file"
                                        << "/"
                                        << "Cannot read the password file /";
    QTest::newRow("plan: /dev/zero") << "--from"
                                     << "/dev/zero"
                                     << "is larger than 1 MiB";
    QTest::newRow("plan: a FIFO with no writer") << "--from"
                                                 << "fifo"
                                                 << "lists no device";
    QTest::newRow("plan: a folder") << "--from"
                                    << "/"
                                    << "Cannot read /";
}

void TestCliPosix::fileThatIsNoPlainFile() {
    QFETCH(QString, option);
    QFETCH(QString, path);
    QFETCH(QString, says);
    QTemporaryDir dir;
    if (path == QLatin1String("fifo")) {
        path = dir.filePath(QStringLiteral("fifo"));
        QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    }
    const QStringList arguments =
        option == QLatin1String("--from")
            ? QStringList{"provision", "--from", path}
            : QStringList{"provision", "QX-1047", "--ssid", "RangeNet", "--password-file", path};
    const Result run = Run(Simulated(arguments), {}, {}, 20000);
    QCOMPARE(run.code, 2);
    QVERIFY2((run.out + run.err).contains(says.toUtf8()), (run.out + run.err).constData());
}

void TestCliPosix::interruptWhileAFileIsRead_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("code");
    QTest::newRow("password, Ctrl+C") << "--password-file" << SIGINT << 130;
    QTest::newRow("password, SIGTERM") << "--password-file" << SIGTERM << 143;
    QTest::newRow("plan, Ctrl+C") << "--from" << SIGINT << 130;
}

void TestCliPosix::interruptWhileAFileIsRead() {
    // A FIFO whose writer keeps it open and writes nothing: the read waits, the signal ends it.
    QFETCH(QString, option);
    QFETCH(int, signal);
    QFETCH(int, code);
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const int writer = ::open(QFile::encodeName(fifo).constData(), O_RDWR | O_CLOEXEC);
    QVERIFY(writer >= 0);
    QProcess process;
    clitest::Start(process, Simulated(option == QLatin1String("--from")
                                          ? QStringList{"provision", "--from", fifo}
                                          : QStringList{"provision", "QX-1047", "--ssid",
                                                        "RangeNet", "--password-file", fifo}));
    QVERIFY(process.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(HasOpen(process.processId(), fifo), 20000);
    Interrupt(process, signal);
    const bool finished = process.waitForFinished(10000);
    ::close(writer);
    if (!finished) {
        process.kill();
        process.waitForFinished();
    }
    QVERIFY(finished);
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), code);
}

QTEST_GUILESS_MAIN(TestCliPosix)
#include "test_cli_posix.moc"
