// qxprov-cli as an operator meets it before any device is touched: the help of each command, the
// usage errors, and everything a run checks before its discovery pass.

#include "CliProcess.h"

#include <QTemporaryDir>
#include <QtTest>

using clitest::Result;
using clitest::Run;

namespace {

// Takes the list by value, so a caller's list is left as it was. The switch goes at the very end,
// which matters to rows whose last argument is an option still waiting for its value.
QStringList Simulated(QStringList arguments) {
    return arguments << QStringLiteral("--simulate");
}

}  // namespace

// Qt Test runs each slot once for every row that the slot of the same name ending in _data adds.
// QFETCH finds a column by its name and type, so both must match the addColumn call, and a row
// streams its values in the order the columns were added. A failed QVERIFY or QCOMPARE returns
// from the slot at once, so the later checks of that row are skipped and the next row still runs.
class TestCliChecks : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void helpFitsTheCommand_data();
    void helpFitsTheCommand();
    void usageErrorsSayWhatIsWrong_data();
    void usageErrorsSayWhatIsWrong();
    void shortFormsAreTheDocumentedOnes_data();
    void shortFormsAreTheDocumentedOnes();
    void everythingCheckedBeforeDiscovery_data();
    void everythingCheckedBeforeDiscovery();
    void passwordCheckedForTheNetworkListed_data();
    void passwordCheckedForTheNetworkListed();
    void wordsFollowTheSystemLanguage_data();
    void wordsFollowTheSystemLanguage();
};

// Each row gives texts the help must contain and texts it must not, so a help that printed
// everything for every command would fail as surely as one that left something out.
void TestCliChecks::helpFitsTheCommand_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("shows");
    QTest::addColumn<QStringList>("hides");
    // These stand in the hidden column for the other commands and for the general help, so adding
    // one of them to another command's help fails a row here.
    const QStringList provisionOnly{"--ssid NAME", "--retries N", "--parallel N", "--report FILE"};
    const QStringList every{"--simulate", "--seconds N", "-V, --verbose", "-h, --help",
                            "-v, --version"};
    // The usage line of a different command serves as the hidden text: finding it would mean that
    // help for one command had printed the others as well.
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
    // The plain word must print the list of commands, so the same text that is hidden for a single
    // command is required here.
    QTest::newRow("help") << QStringList{"help"} << QStringList{"networks DEVICE"} << provisionOnly;
    // Every command's, and no scan run after it.
    QTest::newRow("--help-all scan")
        << QStringList{"--help-all", "scan", "--simulate"}
        << provisionOnly + every + QStringList{"Usage: qxprov-cli networks DEVICE"}
        << QStringList{"QX-1047"};
}

// Runs the arguments just as the row has them. The --help-all row brings its own --simulate, so if
// a scan did follow the help, the simulated QX-1047 would turn up in the output and fail the
// hidden check.
void TestCliChecks::helpFitsTheCommand() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, shows);
    QFETCH(QStringList, hides);
    const Result result = Run(arguments);
    QCOMPARE(result.code, 0);
    // Help that was asked for is a result and not an error: it goes to standard output, with exit
    // code 0 and nothing on standard error.
    QCOMPARE(result.err, QByteArray());
    const QString help = QString::fromUtf8(result.out);
    for (const QString& text : shows) {
        QVERIFY2(help.contains(text), qPrintable(text));
    }
    for (const QString& text : hides) {
        QVERIFY2(!help.contains(text), qPrintable(text));
    }
    // Checked on the decoded text, so that a letter taking two bytes in UTF-8 counts as one
    // column. A line of exactly 80 passes and one of 81 fails, with the line itself as the failure
    // message.
    for (const QString& line : help.split(QLatin1Char('\n'))) {
        QVERIFY2(line.size() <= 80, qPrintable(line));
    }
}

// Where several things are wrong, the first one given is the one named: the scan row passes both
// --retries and --parallel, and the message speaks of --retries.
void TestCliChecks::usageErrorsSayWhatIsWrong_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("says");  // the first line of standard error
    QTest::addColumn<QString>("hint");  // the second
    // The hint when an option or command is unknown, or when an option's value is missing,
    // unexpected or repeated. An option that a known command refuses, or a number out of its
    // range, points to that command's own help instead.
    const QString general = QStringLiteral("Try 'qxprov-cli --help'.");
    // Accepted and ignored, they let an operator believe a scan retries.
    QTest::newRow("an option of another command")
        << QStringList{"scan", "--retries", "4", "--parallel", "9"}
        << "scan does not take --retries."
        << "Try 'qxprov-cli help scan'.";
    // The option is a valid one elsewhere and follows a valid device, so the refusal has to come
    // from comparing it with what this command takes.
    QTest::newRow("--ssid with status")
        << QStringList{"status", "QX-1047", "--ssid", "RangeNet"} << "status does not take --ssid."
        << "Try 'qxprov-cli help status'.";
    QTest::newRow("unknown option")
        << QStringList{"scan", "--frobnicate"} << "Unknown option --frobnicate." << general;
    QTest::newRow("unknown short option")
        << QStringList{"scan", "-x"} << "Unknown option -x." << general;
    // The test appends --simulate, so the program sees --ssid followed by --simulate. It must
    // report the missing value and not take the next option as a network's name.
    QTest::newRow("a value missing") << QStringList{"provision", "QX-1047", "--ssid"}
                                     << "--ssid needs a value: --ssid NAME." << general;
    QTest::newRow("a value to a switch")
        << QStringList{"scan", "--json=yes"} << "--json takes no value." << general;
    // The one given first would be silently unused.
    QTest::newRow("a value given twice")
        << QStringList{"provision", "QX-1047", "--ssid", "RangeNet", "--ssid", "Bay-2"}
        << "--ssid is given twice." << general;
    // Zero is the nearest whole number below the allowed minimum, so it tests the limit itself and
    // not just the parsing of a number.
    QTest::newRow("a number out of range")
        << QStringList{"provision", "QX-1047", "--ssid", "RangeNet", "--parallel", "0"}
        << "--parallel takes a whole number of at least 1."
        << "Try 'qxprov-cli help provision'.";
    // A misspelt command after help is an error with exit code 2, not a reason to fall back to the
    // general help.
    QTest::newRow("help of no command")
        << QStringList{"help", "frobnicate"} << "Unknown command 'frobnicate'." << general;
}

// Exit code 2 marks a usage error. Standard output must stay empty, so that a script reading it
// gets nothing it could take for a result.
void TestCliChecks::usageErrorsSayWhatIsWrong() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, says);
    QFETCH(QString, hint);
    // Simulated, so a command line that slipped past the check would still meet no real device.
    const Result result = Run(Simulated(arguments));
    QCOMPARE(result.code, 2);
    QCOMPARE(result.out, QByteArray());
    const QStringList lines = QString::fromUtf8(result.err).split(QLatin1Char('\n'));
    // value() gives an empty string for an index past the end, so output with too few lines fails
    // the comparison instead of stopping the whole test program.
    QCOMPARE(lines.value(0), QStringLiteral("qxprov-cli: ") + says);
    QCOMPARE(lines.value(1), hint);
}

// Both texts are looked for anywhere in their stream, but an empty err is stricter: it demands
// that standard error is empty.
void TestCliChecks::shortFormsAreTheDocumentedOnes_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err");
    QTest::newRow("-h") << QStringList{"-h"} << "Usage: qxprov-cli"
                        << "";
    // The two literals are joined by the compiler, so QXPROV_VERSION has to be a macro that
    // expands to a string literal. The case of the letter matters: -v prints the version and -V
    // turns on verbose output.
    QTest::newRow("-v") << QStringList{"-v"} << "qxprov-cli " QXPROV_VERSION << "";
    // Verbose lines belong on standard error, so the status on standard output can still be read
    // by itself.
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
    // The empty case needs its own branch because contains() is true for an empty text, whatever
    // the output holds.
    QVERIFY2(err.isEmpty() ? result.err.isEmpty() : result.err.contains(err.toUtf8()),
             result.err.constData());
}

// Rows are built before the temporary folder exists, so paths are written with the placeholder
// dir/, which the test swaps for the real folder. The says column uses the same placeholder.
void TestCliChecks::everythingCheckedBeforeDiscovery_data() {
    QTest::addColumn<QStringList>("arguments");  // after "provision", with files in `dir`
    QTest::addColumn<QStringList>("env");
    QTest::addColumn<QString>("says");
    const QString device = QStringLiteral("QX-0000");  // not in range: found out only later
    // A password that passes the rules, given so that a row about something else fails on its own
    // fault and not on the password.
    const QStringList password{"QXPROV_PASSWORD=birdie2024"};
    const QStringList rangeNet{device, "--ssid", "RangeNet"};
    // One good name stands before the empty one: a single empty name refuses the whole run, and
    // the good device is not tried first.
    QTest::newRow("an empty device name")
        << QStringList{"QX-1047", "", "--ssid", "RangeNet"} << password
        << "DEVICE is empty: give a launch monitor's name or id.";
    // No password in the environment here, because the file named on the command line is the one
    // meant to supply it.
    QTest::newRow("a password file that is missing")
        << rangeNet + QStringList{"--password-file", "dir/missing"} << QStringList{}
        << "Cannot read the password file dir/missing";
    QTest::newRow("a plan file that is missing")
        << QStringList{"--from", "dir/missing.csv"} << password << "Cannot read dir/missing.csv";
    QTest::newRow("a plan row without a device")
        << QStringList{"--from", "dir/venue.csv"} << password
        << "dir/venue.csv line 2: expected device,ssid[,password file]";
    QTest::newRow("a report in a folder that is missing")
        << rangeNet + QStringList{"--report", "dir/missing/report.json"} << password
        << "Cannot write the report dir/missing/report.json";
    // Its temporary name fit where the name itself did not: refused only once it was written.
    const QString tooLong = "dir/" + QString(300, QLatin1Char('r')) + ".json";
    // The name is 300 letters plus the five of .json, 305 in all, where common file systems allow
    // 255 for one name. The folder exists, so the length alone is the fault.
    QTest::newRow("a report name too long for the file system")
        << rangeNet + QStringList{"--report", tooLong} << password
#ifdef Q_OS_WIN
        << "Cannot write the report " + tooLong;  // Windows' reason: the file was not found
#else
        << "File name too long";
#endif
    QTest::newRow("a diagnostics report in a folder that is missing")
        << rangeNet + QStringList{"--diagnostics", "dir/missing/diagnostics.txt"} << password
        << "Cannot write the diagnostics report dir/missing/diagnostics.txt";
    // Each would have cost a join's whole wait per device, and come back as a wrong password.
    QTest::newRow("a password too short for any secured network")
        << rangeNet << QStringList{"QXPROV_PASSWORD=abc"}
        << "The password has 3 characters, which no secured network takes: WPA1, WPA2 and WPA3 "
           "networks take 8 to 63 characters or 64 hexadecimal digits, WEP networks 5 or 13 "
           "characters or 10 or 26 hexadecimal digits";
    // The length is right for a key in hexadecimal, but z is no such digit, and a passphrase ends
    // at 63 characters. Neither form fits, so the length alone must not let it through.
    QTest::newRow("64 characters that are not hexadecimal digits")
        << rangeNet << QStringList{"QXPROV_PASSWORD=" + QString(64, QLatin1Char('z'))}
        << "The password has 64 characters, which no secured network takes";
    // The file holds g, r and a letter of two bytes, then a line end: 2 + 2 = 4 bytes, with the
    // line end left out of the count. The plan says just "short", so the dir/short in the message
    // shows that the name is looked up beside the plan and not in the working folder.
    QTest::newRow("a row's password file too short")
        << QStringList{"--from", "dir/short.csv"} << password
        << "The password in dir/short has 4 bytes in UTF-8, which no secured network takes";
    // No network takes them, so not even --force sends them.
    QTest::newRow("a password over 64 bytes, with --force")
        << rangeNet + QStringList{"--force"}
        << QStringList{"QXPROV_PASSWORD=" + QString(65, QLatin1Char('a'))}
        << "The password has 65 characters: no Wi-Fi network takes more than 64";
    // The letter takes two bytes in UTF-8, so 17 of them make 34 bytes. A check that counted
    // characters would see 17 and let the name pass the limit of 32.
    QTest::newRow("a network name over 32 bytes, with --force")
        << QStringList{device, "--ssid", QString(17, QChar(0xE9)), "--force"} << password
        << "The network name '" + QString(17, QChar(0xE9)) +
               "' has 34 bytes in UTF-8: a Wi-Fi network's name has at most 32 bytes.";
    QTest::newRow("a row's network name over 32 bytes")
        << QStringList{"--from", "dir/long.csv"} << password
        << "dir/long.csv line 1: The network name '" + QString(33, QLatin1Char('n')) + "' has 33";
}

void TestCliChecks::everythingCheckedBeforeDiscovery() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, env);
    QFETCH(QString, says);
    // Made anew for each row and removed with its contents when the slot ends, so no row sees
    // files left by another.
    QTemporaryDir dir;
    // QFile closes when the lambda returns, which flushes the contents before the program under
    // test is started. QVERIFY leaves by a plain return on failure, so the lambda must not return
    // a value.
    const auto write = [&](const char* name, const QByteArray& contents) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(contents);
    };
    write("venue.csv", "device,ssid\n,RangeNet\n");
    write("short.csv", "QX-0000,RangeNet,short\n");
    write("short", "gr\xC3\xBC\n");
    write("long.csv", "QX-0000," + QByteArray(33, 'n') + "\n");
    // Has to come after the files are written and before the run. For example,
    // dir/missing/report.json becomes the same path below the temporary folder, while arguments
    // without the placeholder stay as they are.
    for (QString& argument : arguments) {
        argument.replace(QLatin1String("dir/"), dir.path() + QLatin1Char('/'));
    }
    // A discovery pass of a day at the demo's pace: a check made after it would never come.
    const Result result = Run(Simulated(QStringList{"provision", "--seconds", "86400"} + arguments),
                              env << QStringLiteral("QXPROV_SIM_TIMING=demo"), {}, 20000);
    // The reverse of the swap above: the real folder is turned back into dir/, so the rows can
    // state whole messages although the folder's name differs from run to run.
    const QString err =
        QString::fromUtf8(result.err).replace(dir.path() + QLatin1Char('/'), QLatin1String("dir/"));
    QCOMPARE(result.code, 2);
    // The message is searched for rather than compared whole, since the system's own reason may
    // follow it and some rows give only its beginning.
    QVERIFY2(err.startsWith(QStringLiteral("qxprov-cli: ")) && err.contains(says), qPrintable(err));
    QCOMPARE(result.out, QByteArray());
    QVERIFY(!QFileInfo::exists(dir.filePath(QString(300, QLatin1Char('r')) + ".json")));
}

// Here the verdict depends on the kind of network as well as on the password, so it comes as a
// device's result and not as a refusal before discovery. The result and sent columns tell apart a
// password stopped by the rule and one the device tried and failed with.
void TestCliChecks::passwordCheckedForTheNetworkListed_data() {
    QTest::addColumn<QString>("ssid");
    QTest::addColumn<QString>("password");  // null: none given; with `file`: the file's line
    QTest::addColumn<bool>("file");
    QTest::addColumn<bool>("force");
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("sent");     // whether the configuration was written
    QTest::addColumn<QString>("says");  // in the result's message or a warning
    // The demo fleet lists RangeNet as WPA2 (birdie2024), OldBarn as WEP (12345), ProShop-5G as
    // WPA3 and Clubhouse Guest as open.
    QTest::newRow("WPA2, 5 characters")
        << "RangeNet"
        << "abcde" << false << false << "invalid-password" << false
        << "'RangeNet' is a WPA2 network and the password has 5 characters. WPA2 networks take 8 "
           "to 63 characters, or 64 hexadecimal digits. --force sends it anyway.";
    // The same password as in the row before. With --force it reaches the device, so the result
    // changes from invalid-password to wrong-password and the exit code from 2 to 1.
    QTest::newRow("WPA2, 5 characters, --force")
        << "RangeNet"
        << "abcde" << false << true << "wrong-password" << true << "Failed to Connect";
    // An allowed form that is not this network's password: the rule lets it through and the join
    // fails.
    QTest::newRow("WPA2, 64 hexadecimal digits")
        << "RangeNet" << QString(64, QLatin1Char('a')) << false << false << "wrong-password" << true
        << "Failed to Connect";
    // The longest passphrase allowed. The letters need not be hexadecimal digits at 63 characters,
    // as they must be at 64.
    QTest::newRow("WPA3, 63 characters")
        << "ProShop-5G" << QString(63, QLatin1Char('z')) << false << false << "wrong-password"
        << true << "Failed to Connect";
    // Eight characters would do for WPA2 but match none of the WEP lengths, so this row fails if
    // one rule is applied to both kinds.
    QTest::newRow("WEP, 8 characters")
        << "OldBarn"
        << "12345678" << false << false << "invalid-password" << false
        << "WEP networks take 5 or 13 characters, or 10 or 26 hexadecimal digits.";
    // Ten characters are accepted here because each is a hexadecimal digit. The password is still
    // the wrong one, so the join is tried and fails.
    QTest::newRow("WEP, 10 hexadecimal digits")
        << "OldBarn"
        << "0123456789" << false << false << "wrong-password" << true << "Failed to Connect";
    QTest::newRow("WEP, right") << "OldBarn"
                                << "12345" << false << false << "connected" << true << "Connected";
    // An empty file and Enter at the prompt alike.
    QTest::newRow("WPA2, an empty password")
        << "RangeNet"
        << "" << true << false << "invalid-password" << false
        << "'RangeNet' is a WPA2 network and the password is empty.";
    // No file, no variable, no terminal to ask on: nothing was sent with an empty password.
    QTest::newRow("WPA2, no password at all")
        << "RangeNet" << QString() << false << false << "invalid-password" << false
        << "'RangeNet' is a WPA2 network and no password was given";
    // With no password the WPA2 row above is refused and this one connects: a missing password
    // counts against secured networks alone.
    QTest::newRow("open, no password at all")
        << "Clubhouse Guest" << QString() << false << false << "connected" << true << "Connected";
    // The run succeeds, and the expected text is a warning beside the result, not a reason to
    // fail.
    QTest::newRow("open, a password given")
        << "Clubhouse Guest"
        << "birdie2024" << false << false << "connected" << true
        << "'Clubhouse Guest' is an open network: the password is not sent";
}

// A null password and an empty one are different cases: null adds no QXPROV_PASSWORD to the run,
// while the empty one is written to a file of no bytes.
void TestCliChecks::passwordCheckedForTheNetworkListed() {
    QFETCH(QString, ssid);
    QFETCH(QString, password);
    QFETCH(bool, file);
    QFETCH(bool, force);
    QFETCH(QString, result);
    QFETCH(bool, sent);
    QFETCH(QString, says);
    QTemporaryDir dir;
    QStringList arguments = Simulated({"provision", "QX-1047", "--ssid", ssid, "--json"});
    QStringList env;
    if (force) {
        arguments << QStringLiteral("--force");
    }
    // The password is written without a line end. The file closes at the end of this block, so its
    // contents are on disk before the run starts.
    if (file) {
        QFile written(dir.filePath(QStringLiteral("password")));
        QVERIFY(written.open(QIODevice::WriteOnly));
        written.write(password.toUtf8());
        arguments << QStringLiteral("--password-file") << written.fileName();
    } else if (!password.isNull()) {
        env << QStringLiteral("QXPROV_PASSWORD=") + password;
    }
    const Result run = Run(arguments, env);
    const auto results = run.Events(QStringLiteral("result"));
    // One device was named, so one result is due. The comparison also guards the first() calls
    // below, which need a list that is not empty.
    QCOMPARE(results.size(), 1);
    QCOMPARE(results.first().value(QStringLiteral("result")).toString(), result);
    // Refused by the rule, it is the operator's to mend: not tried again, a usage error.
    QCOMPARE(results.first().value(QStringLiteral("attempts")).toInt(), 1);
    // 0 for connected, 2 for a password refused by the rule, and 1 for one that was sent and
    // failed.
    QCOMPARE(run.code, result == QLatin1String("connected")          ? 0
                       : result == QLatin1String("invalid-password") ? 2
                                                                     : 1);
    // A step whose name begins with "joining" is taken as the sign that the configuration reached
    // the device. With a refused password there must be no such step.
    bool joined = false;
    for (const QJsonObject& step : run.Events(QStringLiteral("step"))) {
        joined = joined || step.value(QStringLiteral("step")).toString().startsWith("joining");
    }
    QCOMPARE(joined, sent);
    // Gathers the result's message and the warnings into one text, so a row need not say which of
    // them carries its words.
    QStringList said{results.first().value(QStringLiteral("message")).toString()};
    for (const QJsonObject& message : run.Events(QStringLiteral("message"))) {
        if (message.value(QStringLiteral("kind")).toString() == QLatin1String("warning")) {
            said << message.value(QStringLiteral("text")).toString();
        }
    }
    QVERIFY2(said.join(QLatin1Char('\n')).contains(says), qPrintable(said.join('\n')));
    // The password must not be echoed on standard output. An empty one is excused, since
    // contains() finds an empty text in any output.
    QVERIFY(!run.out.contains(password.toUtf8()) || password.isEmpty());
}

// Options, command names, device names and result codes stay as they are in German output. The
// words around them change.
void TestCliChecks::wordsFollowTheSystemLanguage_data() {
    QTest::addColumn<QString>("language");  // LANG
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("out");  // the start of standard output
    QTest::addColumn<QString>("err");  // the start of standard error
    // Rows that add options build a new list from this one, so the options of one row do not reach
    // the next.
    const QStringList provision = Simulated({"provision", "QX-1047", "--ssid", "RangeNet"});
    QTest::newRow("help") << "de_DE.UTF-8" << QStringList{"help", "provision"} << 0
                          << "Aufruf: qxprov-cli provision DEVICE... --ssid NAME [OPTION...]\n"
                             "  oder: qxprov-cli provision --all --ssid NAME [OPTION...]"
                          << "";
    QTest::newRow("a usage error")
        << "de_DE.UTF-8" << QStringList{"scan", "--retries", "4"} << 2 << ""
        << "qxprov-cli: scan nimmt --retries nicht.\n"
           "Mehr mit 'qxprov-cli help scan'.";
    // Its words were filed under another part of the program, where no lookup finds them.
    QTest::newRow("a network named twice")
        << "de_DE.UTF-8" << provision + QStringList{"--ssid-hex", "52"} << 2 << ""
        << "qxprov-cli: Das Netzwerk auf eine Art nennen: --ssid oder --ssid-hex.";
    // The headers and the device's words in German; the result, a code as in the report, not.
    QTest::newRow("a provisioning table")
        << "de_DE.UTF-8" << provision << 0
        << "GERÄT    ERGEBNIS   VERSUCHE  ZEIT   MELDUNG\nQX-1047  connected  1"
        << "";
    // The expected text runs to the end of the device's line, so the padding of the columns is
    // checked too: the heading GERÄT must count as five columns although it takes six bytes.
    QTest::newRow("a device's status") << "de_DE.UTF-8" << Simulated({"status", "QX-1047"}) << 0
                                       << "GERÄT    AKKU  WLAN\nQX-1047  87%   Bereit\n"
                                       << "";
    // The arguments are those of the table row that connects. The short password comes from the
    // test, which knows this row by its name, so renaming the row here alone would give it the
    // good password.
    QTest::newRow("a rule refused")
        << "de_DE.UTF-8" << provision << 2 << ""
        << "qxprov-cli: Das Passwort hat 3 Zeichen, was kein gesichertes Netzwerk nimmt";
    // Read by scripts: the same lines whatever the language.
    QTest::newRow("JSON lines") << "de_DE.UTF-8" << provision + QStringList{"--json"} << 0
                                << "{\"attempt\":1,\"device\":\"QX-1047\",\"event\":\"step\""
                                << "";
    QTest::newRow("English") << "en_GB.UTF-8" << QStringList{"help", "provision"} << 0
                             << "Usage: qxprov-cli provision"
                             << "";
}

void TestCliChecks::wordsFollowTheSystemLanguage() {
    QFETCH(QString, language);
    QFETCH(QStringList, arguments);
    QFETCH(int, code);
    QFETCH(QString, out);
    QFETCH(QString, err);
    const bool refused = QString::fromLatin1(QTest::currentDataTag()) == "a rule refused";
    // LC_ALL, LC_MESSAGES and LANGUAGE take precedence over LANG, so they are blanked: otherwise
    // the settings of the machine running the tests could decide the language.
    const Result result =
        Run(arguments, {"LC_ALL=", "LC_MESSAGES=", "LANGUAGE=", "LANG=" + language,
                        refused ? "QXPROV_PASSWORD=abc" : "QXPROV_PASSWORD=birdie2024"});
    QCOMPARE(result.code, code);
    const QString printed = QString::fromUtf8(result.out);
    // An empty text: nothing to look for.
    QVERIFY2(out.isEmpty() || printed.startsWith(out), qPrintable(printed));
    QVERIFY2(err.isEmpty() || QString::fromUtf8(result.err).startsWith(err),
             result.err.constData());
    // Tells the JSON run by its first character. Its texts must still be the English ones although
    // LANG is German, because scripts compare them.
    if (printed.startsWith(QLatin1Char('{'))) {
        const auto results = result.Events(QStringLiteral("result"));
        QCOMPARE(results.size(), 1);
        QCOMPARE(results.first().value(QStringLiteral("message")).toString(),
                 QStringLiteral("Connected"));
        QVERIFY(result.out.contains("\"text\":\"Successfully wrote value to device\""));
    }
    // The limit of 80 holds for help in either language, and translated lines tend to run longer.
    // Other output, such as JSON lines, may be wider and is let through.
    for (const QString& line : printed.split(QLatin1Char('\n'))) {
        QVERIFY2(line.size() <= 80 || !arguments.contains(QStringLiteral("help")),
                 qPrintable(line));
    }
}

// Starts the tests with a QCoreApplication, so no display is needed. The .moc file has to be
// included because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestCliChecks)
#include "test_cli_checks.moc"
