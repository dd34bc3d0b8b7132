#include "cli/Options.h"

#include "platform/simulated/SimulatedBluetooth.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace cli {
namespace {

const QString kDescription = QStringLiteral(
    "Puts launch monitors on a Wi-Fi network over Bluetooth LE, without a window.\n"
    "\n"
    "Commands:\n"
    "  scan                      the launch monitors nearby\n"
    "  networks DEVICE           the Wi-Fi networks a launch monitor sees\n"
    "  status DEVICE             a launch monitor's battery and Wi-Fi status\n"
    "  provision DEVICE... --ssid NAME\n"
    "                            joins each launch monitor to a network and reports on each\n"
    "\n"
    "DEVICE is a launch monitor's name or id. The password is read from --password-file,\n"
    "--password-stdin or the QXPROV_PASSWORD environment variable, or typed at a prompt; it is\n"
    "never taken from the command line.\n"
    "\n"
    "Exit codes: 0 all done, 1 some device failed, 2 usage error (an unknown or ambiguous\n"
    "device included), 3 no Bluetooth adapter or the radio is off, 130 interrupted.");

// A day: longer than any pass needs, and its milliseconds still fit a timer.
constexpr int kMaxSeconds = 24 * 60 * 60;

std::optional<int> Number(const QString& text, int minimum) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < minimum) {
        return std::nullopt;
    }
    return value;
}

Parsed Usage(const QString& text) {
    return Parsed{std::nullopt, text + QStringLiteral("\nTry 'qxprov-cli --help'."), 2};
}

// Spaces around an unquoted field are a spreadsheet's padding; within quotes they are part of
// it (a network's name may start or end with one). `keptFrom`..`keptTo` were quoted.
QString Unpadded(const QString& field, qsizetype keptFrom, qsizetype keptTo) {
    qsizetype begin = 0;
    qsizetype end = field.size();
    while (begin < end && begin < keptFrom && field[begin].isSpace()) {
        ++begin;
    }
    while (end > begin && end > keptTo && field[end - 1].isSpace()) {
        --end;
    }
    return field.mid(begin, end - begin);
}

// Splits one CSV line at `delimiter`; double quotes group, two of them inside quotes stand for
// one.
QStringList SplitCsv(const QString& line, QChar delimiter) {
    QStringList fields;
    QString field;
    qsizetype keptFrom = -1;
    qsizetype keptTo = 0;
    const auto next = [&] {
        fields << Unpadded(field, keptFrom < 0 ? field.size() : keptFrom, keptTo);
        field.clear();
        keptFrom = -1;
        keptTo = 0;
    };
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted && c == QLatin1Char('"') && i + 1 < line.size() && line[i + 1] == c) {
            field += c;
            ++i;
        } else if (c == QLatin1Char('"')) {
            quoted = !quoted;
            if (keptFrom < 0) {
                keptFrom = field.size();
            }
        } else if (c == delimiter && !quoted) {
            next();
            continue;
        } else {
            field += c;
        }
        if (quoted || c == QLatin1Char('"')) {
            keptTo = field.size();
        }
    }
    next();
    return fields;
}

// A spreadsheet set to German (and most of Europe, where the comma is the decimal sign) saves
// its CSV with semicolons. The first row tells: the separator that ends its first field.
QChar Delimiter(const QString& firstRow) {
    bool quoted = false;
    for (const QChar c : firstRow) {
        if (c == QLatin1Char('"')) {
            quoted = !quoted;
        } else if (!quoted && (c == QLatin1Char(',') || c == QLatin1Char(';'))) {
            return c;
        }
    }
    return QLatin1Char(',');
}

// More than any venue lists, and little enough to hold: a plan is one device a line.
constexpr qint64 kMaxPlanBytes = 1024 * 1024;

}  // namespace

Parsed ParseArguments(const QStringList& arguments) {
    // Before the parser sees it: a password given on the command line is readable by every
    // user of the machine, so it is refused with the reason rather than as an unknown option.
    for (const QString& argument : arguments.mid(1)) {
        if (argument == QLatin1String("--password") ||
            argument.startsWith(QLatin1String("--password="))) {
            return Usage(QStringLiteral(
                "The password is not taken on the command line, where other users can read it: "
                "use --password-file FILE, --password-stdin or QXPROV_PASSWORD."));
        }
    }

    QCommandLineParser parser;
    parser.setApplicationDescription(kDescription);
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("command"),
                                 QStringLiteral("scan, networks, status or provision"));
    parser.addPositionalArgument(QStringLiteral("DEVICE"), QStringLiteral("name or id"),
                                 QStringLiteral("[DEVICE...]"));
    const QCommandLineOption simulate(
        QStringLiteral("simulate"),
        QStringLiteral("Use the built-in simulated launch monitors instead of Bluetooth."));
    const QCommandLineOption venue(
        QStringLiteral("venue"),
        QStringLiteral(
            "With --simulate: a venue of <count> launch monitors instead of the demo's."),
        QStringLiteral("count"));
    const QCommandLineOption seconds(
        QStringLiteral("seconds"),
        QStringLiteral("Look for devices for <n> seconds (default: one discovery pass)."),
        QStringLiteral("n"));
    const QCommandLineOption ssid(QStringLiteral("ssid"),
                                  QStringLiteral("The network to join (provision)."),
                                  QStringLiteral("NAME"));
    const QCommandLineOption force(
        QStringLiteral("force"),
        QStringLiteral("Send the network even when the device does not see it (hidden networks)."));
    const QCommandLineOption all(QStringLiteral("all"),
                                 QStringLiteral("Provision every launch monitor discovered."));
    const QCommandLineOption from(
        QStringLiteral("from"),
        QStringLiteral("Provision the devices listed in a CSV file: device,ssid[,password file]."),
        QStringLiteral("FILE"));
    const QCommandLineOption parallel(
        QStringLiteral("parallel"),
        QStringLiteral("How many devices to provision at once (default 3)."), QStringLiteral("n"));
    const QCommandLineOption retries(
        QStringLiteral("retries"),
        QStringLiteral("Retries of a device after an unreachable device, a lost link or a "
                       "timeout (default 2); a wrong password is never retried."),
        QStringLiteral("n"));
    const QCommandLineOption backoff(
        QStringLiteral("backoff-ms"),
        QStringLiteral("Wait before the first retry, doubled for each further one (default 500)."),
        QStringLiteral("ms"));
    const QCommandLineOption passwordFile(
        QStringLiteral("password-file"),
        QStringLiteral("Read the password from FILE (its first line)."), QStringLiteral("FILE"));
    const QCommandLineOption passwordStdin(
        QStringLiteral("password-stdin"),
        QStringLiteral("Read the password from standard input (its first line)."));
    const QCommandLineOption json(QStringLiteral("json"),
                                  QStringLiteral("Print one JSON object per line."));
    const QCommandLineOption report(
        QStringLiteral("report"),
        QStringLiteral("Write the provisioning report to FILE (.json or .csv)."),
        QStringLiteral("FILE"));
    const QCommandLineOption verbose(
        QStringLiteral("verbose"),
        QStringLiteral("Print the log of every qxprov category (the GATT trace among them)."));
    const QCommandLineOption diagnostics(
        QStringLiteral("diagnostics"),
        QStringLiteral("Write a diagnostics report for support to FILE at the end."),
        QStringLiteral("FILE"));
    parser.addOptions({simulate, venue, seconds, ssid, force, all, from, parallel, retries, backoff,
                       passwordFile, passwordStdin, json, report, verbose, diagnostics});

    if (!parser.parse(arguments)) {
        return Usage(parser.errorText());
    }
    if (parser.isSet(QStringLiteral("help"))) {
        return Parsed{std::nullopt, parser.helpText(), 0};
    }
    if (parser.isSet(QStringLiteral("version"))) {
        return Parsed{std::nullopt, QStringLiteral("qxprov-cli " QXPROV_VERSION), 0};
    }

    Options options;
    QStringList positional = parser.positionalArguments();
    if (positional.isEmpty()) {
        return Usage(QStringLiteral("Say what to do: scan, networks, status or provision."));
    }
    const QString command = positional.takeFirst();
    if (command == QLatin1String("scan")) {
        options.command = Command::Scan;
    } else if (command == QLatin1String("networks")) {
        options.command = Command::Networks;
    } else if (command == QLatin1String("status")) {
        options.command = Command::Status;
    } else if (command == QLatin1String("provision")) {
        options.command = Command::Provision;
    } else {
        return Usage(QStringLiteral("Unknown command '%1'.").arg(command));
    }
    options.devices = positional;
    options.simulate = parser.isSet(simulate);
    options.json = parser.isSet(json);
    options.force = parser.isSet(force);
    options.all = parser.isSet(all);
    options.fromFile = parser.value(from);
    options.ssid = parser.value(ssid);
    options.passwordFile = parser.value(passwordFile);
    options.passwordStdin = parser.isSet(passwordStdin);
    options.reportFile = parser.value(report);
    options.verbose = parser.isSet(verbose);
    options.diagnosticsFile = parser.value(diagnostics);

    struct Counted {
        const QCommandLineOption& option;
        int minimum;
        int* target;
        std::optional<int> maximum = std::nullopt;
    };
    int secondsValue = 0;
    for (const Counted& counted :
         {Counted{venue, 1, &options.venue, sim::SimulatedBluetooth::MaxVenue},
          Counted{seconds, 1, &secondsValue, kMaxSeconds}, Counted{parallel, 1, &options.parallel},
          Counted{retries, 0, &options.retries}, Counted{backoff, 0, &options.backoffMs}}) {
        if (!parser.isSet(counted.option)) {
            continue;
        }
        const auto value = Number(parser.value(counted.option), counted.minimum);
        if (!value || (counted.maximum && *value > *counted.maximum)) {
            const QString name = counted.option.names().first();
            return Usage(counted.maximum
                             ? QStringLiteral("--%1 takes a whole number from %2 to %3.")
                                   .arg(name)
                                   .arg(counted.minimum)
                                   .arg(*counted.maximum)
                             : QStringLiteral("--%1 takes a whole number of at least %2.")
                                   .arg(name)
                                   .arg(counted.minimum));
        }
        *counted.target = *value;
    }
    if (parser.isSet(seconds)) {
        options.seconds = secondsValue;
    }
    if (options.venue > 0 && !options.simulate) {
        return Usage(QStringLiteral("--venue needs --simulate."));
    }
    if (options.passwordStdin && !options.passwordFile.isEmpty()) {
        return Usage(
            QStringLiteral("Give the password one way: --password-file or --password-stdin."));
    }

    const bool fleet = options.all || !options.fromFile.isEmpty();
    switch (options.command) {
        case Command::Scan:
            if (!options.devices.isEmpty()) {
                return Usage(QStringLiteral("scan takes no DEVICE."));
            }
            break;
        case Command::Networks:
        case Command::Status:
            if (options.devices.size() != 1) {
                return Usage(QStringLiteral("%1 takes one DEVICE.").arg(command));
            }
            break;
        case Command::Provision:
            if (int(!options.devices.isEmpty()) + int(options.all) +
                    int(!options.fromFile.isEmpty()) !=
                1) {
                return Usage(QStringLiteral(
                    "provision takes DEVICE..., --all or --from FILE (one of them)."));
            }
            if (options.fromFile.isEmpty() && options.ssid.isEmpty()) {
                return Usage(QStringLiteral("provision needs --ssid NAME."));
            }
            if (!options.fromFile.isEmpty() && !options.ssid.isEmpty()) {
                return Usage(
                    QStringLiteral("--from FILE names each device's network: --ssid goes with "
                                   "DEVICE... or --all."));
            }
            break;
    }
    if (options.command != Command::Provision &&
        (fleet || !options.ssid.isEmpty() || options.force || !options.reportFile.isEmpty())) {
        return Usage(
            QStringLiteral("--ssid, --force, --all, --from and --report go with provision."));
    }
    if (!options.reportFile.isEmpty() &&
        !options.reportFile.endsWith(QLatin1String(".json"), Qt::CaseInsensitive) &&
        !options.reportFile.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive)) {
        return Usage(QStringLiteral("--report FILE ends in .json or .csv."));
    }
    return Parsed{options, {}, 0};
}

QList<PlanRow> ReadPlan(const QString& path, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("Cannot read %1: %2").arg(path, file.errorString());
        return {};
    }
    const QByteArray bytes = file.read(kMaxPlanBytes + 1);
    if (bytes.size() > kMaxPlanBytes) {
        *error =
            QStringLiteral("%1 is larger than 1 MiB: a plan lists one device a line.").arg(path);
        return {};
    }
    // Names in another encoding would reach the devices changed, and match no network.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) {
        *error = QStringLiteral(
                     "%1 is not UTF-8 text: save it as UTF-8 (\"CSV UTF-8\" in a "
                     "spreadsheet).")
                     .arg(path);
        return {};
    }
    if (text.startsWith(QChar::ByteOrderMark)) {
        text.remove(0, 1);
    }
    QList<PlanRow> rows;
    // A plan and its password files are kept together, so wherever the run starts from.
    const QDir folder = QFileInfo(path).absoluteDir();
    const QStringList lines = text.split(QLatin1Char('\n'));
    std::optional<QChar> delimiter;  // from the first row, a header or not
    for (qsizetype number = 1; number <= lines.size(); ++number) {
        QString line = lines[number - 1];
        if (line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
        if (line.trimmed().isEmpty() || line.trimmed().startsWith(QLatin1Char('#'))) {
            continue;
        }
        const bool first = !delimiter;
        if (first) {
            delimiter = Delimiter(line);
        }
        const QStringList fields = SplitCsv(line, *delimiter);
        if (first && fields.value(0).compare(QLatin1String("device"), Qt::CaseInsensitive) == 0) {
            continue;  // the header
        }
        if (fields.size() < 2 || fields.size() > 3 || fields[0].isEmpty() || fields[1].isEmpty()) {
            *error = QStringLiteral("%1 line %2: expected device%3ssid[%3password file]")
                         .arg(path)
                         .arg(number)
                         .arg(*delimiter);
            return {};
        }
        const QString passwordFile = fields.value(2);
        rows.append(PlanRow{fields[0], fields[1],
                            passwordFile.isEmpty() ? QString() : folder.filePath(passwordFile),
                            int(number)});
    }
    if (rows.isEmpty()) {
        *error = QStringLiteral("%1 lists no device.").arg(path);
    }
    return rows;
}

}  // namespace cli
