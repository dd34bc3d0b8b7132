/*
 * Turns the command line into an Options value, or into the text and exit code to end with, and
 * reads the CSV plan that gives devices their networks. One table of options and one of commands
 * serve both the parser and the help, so the two agree on names and on which command takes what.
 * ParseArguments gathers options and words in whatever order they come, answers requests for help
 * or the version, and only then checks the rest against the command, stopping at the first
 * problem. It keeps just the path of a plan: ReadPlan opens the file in a separate call and gives
 * back either rows or an error. The file-level tables are constant, so no state passes from one
 * call to the next.
 */
#include "cli/Options.h"

#include "cli/Console.h"
#include "cli/Output.h"
#include "cli/Text.h"
#include "platform/simulated/SimulatedBluetooth.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>
#include <iterator>

namespace cli {
namespace {

// Which commands take an option, as bits.
enum Takes : unsigned {
    // Each bit is the command's enum value used as a shift, and ParseArguments and CommandSection
    // build the same bit from the command they hold. A new command therefore needs its bit here
    // and in kEvery.
    kScan = 1u << unsigned(Command::Scan),
    kNetworks = 1u << unsigned(Command::Networks),
    kStatus = 1u << unsigned(Command::Status),
    kProvision = 1u << unsigned(Command::Provision),
    // Also a marker: OptionList lists an option under "Options of every command" when its mask
    // equals this one exactly. An option that lacks a single command is listed with each command's
    // own options instead.
    kEvery = kScan | kNetworks | kStatus | kProvision,
};

// One row of the option table. A row makes an option known to the parser and the help, but its
// value reaches Options only through the code in ParseArguments that asks for it by name.
struct OptionSpec {
    const char* name;
    char letter;        // its short form, or 0
    // Decides how an option is parsed as well as shown: with a text here the option must have a
    // value and may be given once, with none an attached value such as --json=1 is refused and
    // repeating it does no harm.
    const char* value;  // what follows it, or none for a switch
    const char* help;
    unsigned takes;
};

// In the order the help lists them: a command's own first, then those of every command.
constexpr OptionSpec kOptions[] = {
    {"ssid", 0, "NAME", QT_TRANSLATE_NOOP("cli", "The network to join."), kProvision},
    {"ssid-hex", 0, "HEX",
     QT_TRANSLATE_NOOP("cli",
                       "The network to join by its name's bytes, in hex as 'networks' shows "
                       "them: for networks whose names show alike."),
     kProvision},
    {"all", 0, nullptr, QT_TRANSLATE_NOOP("cli", "Every launch monitor the discovery pass finds."),
     kProvision},
    {"from", 0, "FILE",
     QT_TRANSLATE_NOOP("cli",
                       "The devices listed in a CSV file, one a line: device,ssid[,password file] "
                       "(or separated by semicolons)."),
     kProvision},
    {"force", 0, nullptr,
     QT_TRANSLATE_NOOP("cli",
                       "Send the network even when the device does not see it (a hidden network), "
                       "and a password that the network's rule refuses."),
     kProvision},
    {"password-file", 0, "FILE",
     QT_TRANSLATE_NOOP("cli", "Read the password from FILE (its first line)."), kProvision},
    {"password-stdin", 0, nullptr,
     QT_TRANSLATE_NOOP("cli", "Read the password from standard input (its first line)."),
     kProvision},
    {"parallel", 0, "N", QT_TRANSLATE_NOOP("cli", "Provision N devices at once (default 3)."),
     kProvision},
    {"retries", 0, "N",
     QT_TRANSLATE_NOOP("cli",
                       "Try a device again N times after it was unreachable, lost its link or "
                       "did not answer in time (default 2); a wrong password is never retried."),
     kProvision},
    {"backoff-ms", 0, "MS",
     QT_TRANSLATE_NOOP("cli",
                       "Wait MS milliseconds before the first retry, twice as long before each "
                       "further one (default 500)."),
     kProvision},
    {"report", 0, "FILE",
     QT_TRANSLATE_NOOP("cli", "Write the report to FILE, as JSON (.json) or CSV (.csv)."),
     kProvision},
    {"simulate", 0, nullptr,
     QT_TRANSLATE_NOOP("cli", "Use the built-in simulated launch monitors instead of Bluetooth."),
     kEvery},
    {"venue", 0, "N",
     QT_TRANSLATE_NOOP("cli", "With --simulate: a venue of N launch monitors (1 to 1000)."),
     kEvery},
    {"seconds", 0, "N",
     QT_TRANSLATE_NOOP("cli", "Look for devices for N seconds (default: one discovery pass)."),
     kEvery},
    {"json", 0, nullptr, QT_TRANSLATE_NOOP("cli", "Print one JSON object per line."), kEvery},
    {"quiet", 'q', nullptr,
     QT_TRANSLATE_NOOP("cli", "Print nothing but the result: no progress, no totals."), kEvery},
    {"color", 0, "WHEN",
     QT_TRANSLATE_NOOP("cli",
                       "Results in colour: auto (on a terminal, unless NO_COLOR is set), always "
                       "or never."),
     kEvery},
    {"verbose", 'V', nullptr,
     QT_TRANSLATE_NOOP("cli", "Print the log of every step (the GATT trace among them)."), kEvery},
    {"diagnostics", 0, "FILE",
     QT_TRANSLATE_NOOP("cli", "Write a diagnostics report for support to FILE at the end."),
     kEvery},
    {"help", 'h', nullptr,
     QT_TRANSLATE_NOOP("cli", "Show this help; after a command, that command's."), kEvery},
    {"help-all", 0, nullptr, QT_TRANSLATE_NOOP("cli", "Show the help of every command."), kEvery},
    {"version", 'v', nullptr, QT_TRANSLATE_NOOP("cli", "Show the version."), kEvery},
};

// One row of the command table. The word "help" has no row: ParseArguments recognises it when
// FindCommand finds nothing.
struct CommandSpec {
    Command command;
    const char* name;
    const char* arguments;  // as the command list shows them
    // CommandSection splits this at the line breaks and puts the program's name before each part,
    // so the name is not repeated here.
    const char* usage;      // each way to call it, one a line
    const char* summary;
    const char* description;
};

// In the order the help lists them. The summaries and descriptions are only marked for translation
// here; Translated looks them up when a help text is built.
const CommandSpec kCommands[] = {
    {Command::Scan, "scan", "", "scan [OPTION...]",
     QT_TRANSLATE_NOOP("cli", "List the launch monitors nearby."),
     QT_TRANSLATE_NOOP("cli", "Lists the launch monitors one discovery pass finds.")},
    {Command::Networks, "networks", "DEVICE", "networks DEVICE [OPTION...]",
     QT_TRANSLATE_NOOP("cli", "List the Wi-Fi networks a launch monitor sees."),
     QT_TRANSLATE_NOOP("cli",
                       "Asks a launch monitor to scan for Wi-Fi networks and lists what it sees, "
                       "pairing it first when it is not paired.")},
    {Command::Status, "status", "DEVICE", "status DEVICE [OPTION...]",
     QT_TRANSLATE_NOOP("cli", "Show a launch monitor's battery and Wi-Fi status."),
     QT_TRANSLATE_NOOP("cli",
                       "Shows a launch monitor's battery and Wi-Fi status, pairing it first "
                       "when it is not paired.")},
    {Command::Provision, "provision", "DEVICE...",
     "provision DEVICE... --ssid NAME [OPTION...]\n"
     "provision --all --ssid NAME [OPTION...]\n"
     "provision --from FILE [OPTION...]",
     QT_TRANSLATE_NOOP("cli", "Join launch monitors to a Wi-Fi network."),
     QT_TRANSLATE_NOOP("cli",
                       "Joins each launch monitor to a Wi-Fi network and reports on each. The "
                       "password is read from --password-file, --password-stdin or the "
                       "QXPROV_PASSWORD environment variable, or typed at a prompt; it is never "
                       "taken from the command line.")},
};

// Fixed rather than asked of the terminal, so the help has the same shape in a pipe or a file.
constexpr int kColumns = 80;

// The context must stay "cli", the one the tables' QT_TRANSLATE_NOOP marks use; under another
// context the lookup finds no translation and gives the English text back.
QString Translated(const char* text) {
    return QCoreApplication::translate("cli", text);
}

// `text` in lines of at most kColumns columns, each but the first indented by `indent`; the
// first begins at column `start`.
QString Wrapped(const QString& text, int indent, int start = 0) {
    // Works word by word and counts display columns, not characters. Runs of spaces become one,
    // and a word wider than the line is never broken but stands on a line alone.
    QString wrapped;
    int column = start;
    bool lineBegun = false;
    for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const int width = DisplayWidth(word);
        // The 1 is the space before the word. At column 74 a word of 5 columns still fits, as 74 +
        // 1 + 5 is 80, while one of 6 goes to the next line. Without lineBegun an overlong first
        // word would leave an empty line before it.
        if (lineBegun && column + 1 + width > kColumns) {
            wrapped += QLatin1Char('\n') + QString(indent, QLatin1Char(' '));
            column = indent;
            lineBegun = false;
        }
        if (lineBegun) {
            wrapped += QLatin1Char(' ');
            ++column;
        }
        wrapped += word;
        column += width;
        lineBegun = true;
    }
    return wrapped;
}

// A two-column list: each name, then its text wrapped beside it (below it when it is long).
QString Listed(const QList<std::pair<QString, QString>>& entries) {
    // The column where the texts begin. It is passed to Wrapped both as the start and as the
    // indent, so continued lines stand under the first.
    constexpr int kIndent = 24;
    QString listed;
    for (const auto& [name, text] : entries) {
        const QString left = QStringLiteral("  ") + name;
        const int width = DisplayWidth(left);
        listed += left;
        // At least two spaces must part the name from its text. "    --ssid NAME" is 15 columns
        // wide and gets 9 spaces; "    --password-file FILE" is 24 wide, and 24 + 2 is over 24, so
        // its text starts on the next line.
        if (width + 2 > kIndent) {
            listed += QLatin1Char('\n') + QString(kIndent, QLatin1Char(' '));
        } else {
            listed += QString(kIndent - width, QLatin1Char(' '));
        }
        listed += Wrapped(text, kIndent, kIndent) + QLatin1Char('\n');
    }
    return listed;
}

// Without a short form, four spaces take the place of "-q, ", so the long names line up under each
// other.
QString OptionName(const OptionSpec& option) {
    QString name = option.letter ? QStringLiteral("-%1, --").arg(QLatin1Char(option.letter))
                                 : QStringLiteral("    --");
    name += QLatin1String(option.name);
    if (option.value) {
        name += QLatin1Char(' ') + QLatin1String(option.value);
    }
    return name;
}

// The options a command takes (`every`: those of every command, else its own).
QString OptionList(unsigned takes, bool every) {
    QList<std::pair<QString, QString>> entries;
    for (const OptionSpec& option : kOptions) {
        // The first test picks what the command takes, the second which of the two lists is being
        // made. Thus --json, taken by all, is left out when `every` is false, and --ssid is left
        // out when it is true.
        if ((option.takes & takes) && (option.takes == kEvery) == every) {
            entries.append({OptionName(option), Translated(option.help)});
        }
    }
    return Listed(entries);
}

// These numbers are a promise to scripts. Usage returns the 2 listed here, so the text and the
// code have to change together.
QString ExitCodes() {
    return Wrapped(Text::tr(
                       "Exit codes: 0 all done, 1 some device failed, 2 usage error (an unknown or "
                       "ambiguous device included), 3 no Bluetooth adapter or the radio is off, "
                       "130 interrupted."),
                   0) +
           QLatin1Char('\n');
}

// `full` leaves out the hint about a command's help and the exit codes, because FullHelp goes on
// with every command's section and puts the exit codes once at the very end.
QString Overview(bool full = false) {
    QList<std::pair<QString, QString>> commands;
    for (const CommandSpec& command : kCommands) {
        commands.append({QStringLiteral("%1 %2")
                             .arg(QLatin1String(command.name), QLatin1String(command.arguments))
                             .trimmed(),
                         Translated(command.summary)});
    }
    commands.append(
        {QStringLiteral("help [COMMAND]"), Text::tr("Show this help, or a command's.")});
    return Text::tr("Usage: qxprov-cli COMMAND [OPTION...]") + QStringLiteral("\n\n") +
           Wrapped(Text::tr("Puts launch monitors on a Wi-Fi network over Bluetooth LE, without a "
                            "window. DEVICE is a launch monitor's name or id."),
                   0) +
           QStringLiteral("\n\n") + Text::tr("Commands:") + QLatin1Char('\n') + Listed(commands) +
           QLatin1Char('\n') + Text::tr("Options of every command:") + QLatin1Char('\n') +
           OptionList(kEvery, true) +
           (full ? QString()
                 : QLatin1Char('\n') +
                       Wrapped(Text::tr("'qxprov-cli help COMMAND' shows a command's own options "
                                        "as well."),
                               0) +
                       QStringLiteral("\n\n") + ExitCodes());
}

// A command's usage, what it does and the options of its own.
QString CommandSection(const CommandSpec& command) {
    QString usage;
    const QStringList ways = QString::fromLatin1(command.usage).split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < ways.size(); ++i) {
        // "   or:" is padded to the six columns of "Usage:", so the ways to call a command line
        // up; a translation of the two has to keep them equally wide.
        usage += (i == 0 ? Text::tr("Usage:") : Text::tr("   or:")) +
                 QStringLiteral(" qxprov-cli ") + ways[i] + QLatin1Char('\n');
    }
    usage += QLatin1Char('\n') + Wrapped(Translated(command.description), 0) + QLatin1Char('\n');
    const unsigned takes = 1u << unsigned(command.command);
    const QString own = OptionList(takes, false);
    // A command whose options are all shared ones, such as scan, has an empty list here and gets
    // no "Options:" heading.
    if (!own.isEmpty()) {
        usage += QLatin1Char('\n') + Text::tr("Options:") + QLatin1Char('\n') + own;
    }
    return usage;
}

// Only the help for a single command adds the shared options and exit codes; FullHelp uses
// CommandSection directly, so they are not repeated for each command.
QString CommandHelp(const CommandSpec& command) {
    return CommandSection(command) + QLatin1Char('\n') + Text::tr("Options of every command:") +
           QLatin1Char('\n') + OptionList(kEvery, true) + QLatin1Char('\n') + ExitCodes();
}

QString FullHelp() {
    QString help = Overview(true);
    for (const CommandSpec& command : kCommands) {
        help += QLatin1Char('\n') + CommandSection(command);
    }
    return help + QLatin1Char('\n') + ExitCodes();
}

// Names match exactly, case included, and null means unknown. The pointer goes into the constant
// table, so it stays valid and nobody has to free it.
const CommandSpec* FindCommand(const QString& name) {
    const auto* found = std::find_if(std::begin(kCommands), std::end(kCommands),
                                     [&](const CommandSpec& c) { return name == c.name; });
    return found == std::end(kCommands) ? nullptr : found;
}

// Searches by letter when one is given, else by long name. ParseArguments calls it with an empty
// name and a letter for "-q", and with the name alone for "--quiet"; both give the same table row.
const OptionSpec* FindOption(const QString& name, QChar letter = {}) {
    const auto* found = std::find_if(std::begin(kOptions), std::end(kOptions), [&](auto& o) {
        return letter.isNull() ? name == QLatin1String(o.name) : letter == QLatin1Char(o.letter);
    });
    return found == std::end(kOptions) ? nullptr : found;
}

// A day: longer than any pass needs, and its milliseconds still fit a timer.
constexpr int kMaxSeconds = 24 * 60 * 60;

// Gives nothing for text that is not a whole number, for one too large for an int and for one
// below `minimum`. An upper limit is left to the caller.
std::optional<int> Number(const QString& text, int minimum) {
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < minimum) {
        return std::nullopt;
    }
    return value;
}

// Makes the result for a command line that cannot run: no options, the error, a hint and exit code
// 2. With `command` the hint leads to that command's help, so pass it once the command is known.
Parsed Usage(const QString& text, const CommandSpec* command = nullptr) {
    return Parsed{std::nullopt, text,
                  command ? Text::tr("Try 'qxprov-cli help %1'.").arg(QLatin1String(command->name))
                          : Text::tr("Try 'qxprov-cli --help'."),
                  2};
}

// Spaces around an unquoted field are a spreadsheet's padding; within quotes they are part of
// it (a network's name may start or end with one). `keptFrom`..`keptTo` were quoted.
QString Unpadded(const QString& field, qsizetype keptFrom, qsizetype keptTo) {
    qsizetype begin = 0;
    qsizetype end = field.size();
    // Stops at the first character that is no space or at the quoted part, whichever comes first.
    // With nothing quoted the caller passes the field's size and 0, so both loops may trim the
    // whole field, and one of spaces alone becomes empty.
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
    // Where the quoted part begins in `field`, counted without the quotes; -1 until a quote is
    // seen. For ' "ab " ' it becomes 1 and keptTo 4, so the outer spaces go and the one after "ab"
    // stays.
    qsizetype keptFrom = -1;
    qsizetype keptTo = 0;
    // Ends a field and resets the quoted range for the next one. It also runs after the loop,
    // since no delimiter follows the last field; a line ending in a delimiter thus gives an empty
    // last field.
    const auto next = [&] {
        fields << Unpadded(field, keptFrom < 0 ? field.size() : keptFrom, keptTo);
        field.clear();
        keptFrom = -1;
        keptTo = 0;
    };
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        // Has to come before the test for a single quote, which would close the group and open it
        // again, losing the character. "a""b" in quotes gives a"b, and ++i steps over the second
        // of the pair.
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
        // Moves the end of the kept range along with each quoted character and sets it at the
        // closing quote as well. Text after that quote does not move it, so spaces there can be
        // trimmed.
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
    // Separators inside quotes do not count: a first row of "Bay 1;2",Net gives the comma. A row
    // with neither separator falls back to the comma too.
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

// The first argument is taken as the program's name and skipped. The result holds either options
// to run with or a text and its exit code, 0 for help and the version and 2 for a usage error. No
// file named on the command line is opened here.
Parsed ParseArguments(const QStringList& arguments) {
    // Before anything else: a password given on the command line is readable by every user of
    // the machine, so it is refused with the reason rather than as an unknown option.
    for (const QString& argument : arguments.mid(1)) {
        // Compares the whole name or the name with "=", so --password-file and --password-stdin
        // pass. It looks at each argument, even after "--" or in the place of a value, because the
        // text has been exposed wherever it stands.
        if (argument == QLatin1String("--password") ||
            argument.startsWith(QLatin1String("--password="))) {
            return Usage(Text::tr(
                "The password is not taken on the command line, where other users can read "
                "it: use --password-file FILE, --password-stdin or QXPROV_PASSWORD."));
        }
    }

    // An option as found, pointing at its table row. The same row means the same option, which is
    // how a repeated one is noticed.
    struct Given {
        const OptionSpec* option;
        QString value;
    };
    QList<Given> given;
    QStringList positional;
    bool optionsEnded = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // A lone "-" counts as a word, not an option. After "--" everything does, which lets a
        // device whose name starts with a dash be given.
        if (optionsEnded || !argument.startsWith(QLatin1Char('-')) || argument.size() == 1) {
            positional << argument;
            continue;
        }
        if (argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        const bool isLong = argument.startsWith(QLatin1String("--"));
        // Cuts at the first "=" only: --ssid=A=B has the name "ssid" here and the value "A=B"
        // below.
        const QString name = isLong ? argument.mid(2).section(QLatin1Char('='), 0, 0) : QString();
        const OptionSpec* option =
            isLong ? FindOption(name)
                   : (argument.size() == 2 ? FindOption({}, argument[1]) : nullptr);
        if (!option) {
            return Usage(Text::tr("Unknown option %1.")
                             .arg(isLong ? QStringLiteral("--") + name : argument));
        }
        const QString spelled = QStringLiteral("--") + QLatin1String(option->name);
        const bool attached = isLong && argument.contains(QLatin1Char('='));
        QString value;
        if (option->value) {
            if (attached) {
                value = argument.section(QLatin1Char('='), 1);
            } else if (i + 1 < arguments.size() &&
                       // `--ssid --simulate` forgot the name; a value that starts so is
                       // still taken as --ssid=--NAME.
                       !(arguments[i + 1].startsWith(QLatin1String("--")) &&
                         FindOption(arguments[i + 1].mid(2).section(QLatin1Char('='), 0, 0)))) {
                // Stepping `i` keeps the value from being read again as a word or an option. Only
                // a known long option is refused as a value, so "--ssid -Guest" takes "-Guest" as
                // the name.
                value = arguments[++i];
            } else {
                return Usage(Text::tr("%1 needs a value: %1 %2.")
                                 .arg(spelled, QLatin1String(option->value)));
            }
            // Two of them would leave one silently unused.
            if (std::any_of(given.cbegin(), given.cend(),
                            [&](const Given& g) { return g.option == option; })) {
                return Usage(Text::tr("%1 is given twice.").arg(spelled));
            }
        } else if (attached) {
            return Usage(Text::tr("%1 takes no value.").arg(spelled));
        }
        given.append(Given{option, value});
    }
    // `name` must be spelled as in kOptions: a misspelled one is not reported, it just reads as
    // not given.
    const auto isSet = [&](const char* name) {
        return std::any_of(given.cbegin(), given.cend(),
                           [&](const Given& g) { return qstrcmp(g.option->name, name) == 0; });
    };
    // Gives an empty string both for an option not given and for one given empty, as in --from=.
    // Where the two must differ, ask isSet.
    const auto valueOf = [&](const char* name) {
        for (const Given& g : given) {
            if (qstrcmp(g.option->name, name) == 0) {
                return g.value;
            }
        }
        return QString();
    };

    // `help COMMAND` and `COMMAND --help` alike; a help asked for runs nothing.
    const CommandSpec* command = positional.isEmpty() ? nullptr : FindCommand(positional.first());
    if (!positional.isEmpty() && !command && positional.first() != QLatin1String("help")) {
        return Usage(Text::tr("Unknown command '%1'.").arg(positional.first()));
    }
    // The order from here on sets which request wins: --help-all, then the word help, then --help,
    // then --version. All of them come before the check of which command takes which option, so
    // "scan --ssid X --help" shows help rather than an error.
    if (isSet("help-all")) {
        return Parsed{std::nullopt, FullHelp(), {}, 0};
    }
    if (!command && !positional.isEmpty()) {  // help [COMMAND]
        if (positional.size() > 2) {
            return Usage(Text::tr("help takes one COMMAND."));
        }
        if (positional.size() == 1) {
            return Parsed{std::nullopt, Overview(), {}, 0};
        }
        command = FindCommand(positional[1]);
        if (!command) {
            return Usage(Text::tr("Unknown command '%1'.").arg(positional[1]));
        }
        return Parsed{std::nullopt, CommandHelp(*command), {}, 0};
    }
    if (isSet("help")) {
        return Parsed{std::nullopt, command ? CommandHelp(*command) : Overview(), {}, 0};
    }
    if (isSet("version")) {
        return Parsed{std::nullopt, QStringLiteral("qxprov-cli " QXPROV_VERSION), {}, 0};
    }
    if (!command) {
        return Usage(Text::tr("Say what to do: scan, networks, status or provision."));
    }
    // Possible only now: an option may stand before its command, as in "--json scan", so the loop
    // above could not yet know which command it belongs to.
    for (const Given& g : given) {
        if (!(g.option->takes & (1u << unsigned(command->command)))) {
            return Usage(Text::tr("%1 does not take --%2.")
                             .arg(QLatin1String(command->name), QLatin1String(g.option->name)),
                         command);
        }
    }

    Options options;
    options.command = command->command;
    options.devices = positional.mid(1);
    options.simulate = isSet("simulate");
    options.json = isSet("json");
    options.force = isSet("force");
    options.all = isSet("all");
    options.fromFile = valueOf("from");
    options.ssid = valueOf("ssid");
    // Asks isSet rather than for a non-empty value, so that an empty --ssid-hex= is refused below
    // instead of passing as not given.
    if (isSet("ssid-hex")) {
        // Spaces and colons between the bytes are a reader's help, not part of the name.
        QString hex = valueOf("ssid-hex");
        hex.remove(QLatin1Char(' ')).remove(QLatin1Char(':'));
        const auto decoded = QByteArray::fromHex(hex.toLatin1());
        // fromHex skips characters that are not hex digits, so the bytes are written back as hex
        // and compared. "5A:31" becomes 5A31 and compares equal to "5a31"; "4g6f" decodes to 04
        // 6f, which is not what was typed, and is refused.
        const bool valid = !hex.isEmpty() && hex.size() % 2 == 0 &&
                           decoded.toHex() == hex.toLower().toLatin1() && !decoded.contains('\0');
        if (!valid) {
            return Usage(Text::tr("--ssid-hex takes the name's bytes in hex (two digits each, "
                                  "none of them 00)."),
                         command);
        }
        if (isSet("ssid")) {
            return Usage(Text::tr("Name the network one way: --ssid or --ssid-hex."), command);
        }
        // Kept as bytes and not turned into text, since the option is there to tell apart names
        // that look the same once shown.
        options.ssidBytes = decoded;
    }
    options.passwordFile = valueOf("password-file");
    options.passwordStdin = isSet("password-stdin");
    options.reportFile = valueOf("report");
    options.verbose = isSet("verbose");
    options.quiet = isSet("quiet");
    if (isSet("color")) {
        const QString when = valueOf("color");
        if (when == QLatin1String("always")) {
            options.color = Options::Color::Always;
        } else if (when == QLatin1String("never")) {
            options.color = Options::Color::Never;
        } else if (when != QLatin1String("auto")) {
            // "auto" is accepted and changes nothing, which leaves the default of Options in
            // place.
            return Usage(Text::tr("--color takes auto, always or never."), command);
        }
    }
    if (options.quiet && options.verbose) {
        return Usage(Text::tr("Choose one of --quiet and --verbose."), command);
    }
    options.diagnosticsFile = valueOf("diagnostics");

    // One option that takes a number: its table name, its limits and where the value goes. Without
    // a maximum only the lower limit is checked and the message names no upper one.
    struct Counted {
        const char* name;
        int minimum;
        int* target;
        std::optional<int> maximum = std::nullopt;
    };
    // Takes the number first because Counted needs an int to point at; it is copied to
    // options.seconds only when --seconds was given, so otherwise the default there stays.
    int secondsValue = 0;
    for (const Counted& counted :
         {Counted{"venue", 1, &options.venue, sim::SimulatedBluetooth::MaxVenue},
          Counted{"seconds", 1, &secondsValue, kMaxSeconds},
          Counted{"parallel", 1, &options.parallel}, Counted{"retries", 0, &options.retries},
          Counted{"backoff-ms", 0, &options.backoffMs}}) {
        if (!isSet(counted.name)) {
            continue;
        }
        const auto value = Number(valueOf(counted.name), counted.minimum);
        // The order matters: the value is read only when there is one. "--retries 0" passes its
        // minimum of 0, while "--parallel 0" is below 1 and refused.
        if (!value || (counted.maximum && *value > *counted.maximum)) {
            const QString name = QStringLiteral("--") + QLatin1String(counted.name);
            return Usage(counted.maximum ? Text::tr("%1 takes a whole number from %2 to %3.")
                                               .arg(name)
                                               .arg(counted.minimum)
                                               .arg(*counted.maximum)
                                         : Text::tr("%1 takes a whole number of at least %2.")
                                               .arg(name)
                                               .arg(counted.minimum),
                         command);
        }
        *counted.target = *value;
    }
    if (isSet("seconds")) {
        options.seconds = secondsValue;
    }
    // Runs after the numbers are read. A venue that was given is at least 1 by now, so a value
    // above 0 needs the simulated devices it describes.
    if (options.venue > 0 && !options.simulate) {
        return Usage(Text::tr("--venue needs --simulate."), command);
    }
    if (options.passwordStdin && !options.passwordFile.isEmpty()) {
        return Usage(Text::tr("Give the password one way: --password-file or --password-stdin."),
                     command);
    }

    // Found out now, not as a device missing after a whole discovery pass.
    if (options.devices.contains(QString())) {
        return Usage(Text::tr("DEVICE is empty: give a launch monitor's name or id."), command);
    }
    switch (options.command) {
        case Command::Scan:
            if (!options.devices.isEmpty()) {
                return Usage(Text::tr("scan takes no DEVICE."), command);
            }
            break;
        case Command::Networks:
        case Command::Status:
            if (options.devices.size() != 1) {
                return Usage(Text::tr("%1 takes one DEVICE.").arg(QLatin1String(command->name)),
                             command);
            }
            break;
        case Command::Provision:
            // Adds up the ways in use and wants exactly one: "provision A --all" makes 2, and a
            // bare "provision --ssid X" makes 0.
            if (int(!options.devices.isEmpty()) + int(options.all) +
                    int(!options.fromFile.isEmpty()) !=
                1) {
                return Usage(
                    Text::tr("provision takes DEVICE..., --all or --from FILE (one of them)."),
                    command);
            }
            // A name may come as text or as bytes, so both must be missing before this is an
            // error. An empty --ssid= counts as missing.
            if (options.fromFile.isEmpty() && options.ssid.isEmpty() && !options.ssidBytes) {
                return Usage(Text::tr("provision needs --ssid NAME."), command);
            }
            // Refused rather than ignored, as each row of a plan has its own network and it would
            // be unclear which one holds.
            if (!options.fromFile.isEmpty() && (!options.ssid.isEmpty() || options.ssidBytes)) {
                return Usage(Text::tr("--from FILE names each device's network: --ssid goes with "
                                      "DEVICE... or --all."),
                             command);
            }
            break;
    }
    // The ending is what selects the format, in upper or lower case, so a name with another ending
    // is turned down before any device is touched.
    if (!options.reportFile.isEmpty() &&
        !options.reportFile.endsWith(QLatin1String(".json"), Qt::CaseInsensitive) &&
        !options.reportFile.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive)) {
        return Usage(Text::tr("--report FILE ends in .json or .csv."), command);
    }
    return Parsed{options, {}, {}, 0};
}

// Gives rows, or an empty list with `*error` set; a plan without devices is an error as well.
// `error` must not be null, and it is left alone on success.
QList<PlanRow> ReadPlan(const QString& path, QString* error) {
    // A plan may come from a pipe (--from <(make-plan)), written slowly or never: opening does
    // not wait for a writer, and the read is one an interrupt ends.
    QFile file;
    QString openError;
    if (!console::OpenForReading(file, path, &openError)) {
        *error = Text::tr("Cannot read %1: %2").arg(path, openError);
        return {};
    }
    // `during` lives as long as the lambda, so it covers the read and nothing after it. One byte
    // beyond the limit is asked for: getting it proves the plan too large without reading the
    // rest, and a plan of exactly 1 MiB still passes.
    const QByteArray bytes = [&file] {
        const console::BlockingRead during;
        return file.read(kMaxPlanBytes + 1);
    }();
    if (bytes.size() > kMaxPlanBytes) {
        *error = Text::tr("%1 is larger than 1 MiB: a plan lists one device a line.").arg(path);
        return {};
    }
    // Names in another encoding would reach the devices changed, and match no network.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Decoding happens as the result is converted to QString. Held in an `auto` variable it would
    // be put off, and the hasError test below would come too early.
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) {
        *error = QStringLiteral(
                     "%1 is not UTF-8 text: save it as UTF-8 (\"CSV UTF-8\" in a "
                     "spreadsheet).")
                     .arg(path);
        return {};
    }
    // Left in place, the mark would be part of the first field, and a header would no longer equal
    // "device".
    if (text.startsWith(QChar::ByteOrderMark)) {
        text.remove(0, 1);
    }
    QList<PlanRow> rows;
    // A plan and its password files are kept together, so wherever the run starts from.
    const QDir folder = QFileInfo(path).absoluteDir();
    const QStringList lines = text.split(QLatin1Char('\n'));
    std::optional<QChar> delimiter;  // from the first row, a header or not
    // Counts from 1 and goes on over blank lines, comments and the header, so the number in a
    // message and in a row is the one an editor shows.
    for (qsizetype number = 1; number <= lines.size(); ++number) {
        QString line = lines[number - 1];
        if (line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
        // Tested on the raw line, before quotes are read: a device whose name begins with "#" can
        // still be listed by quoting it.
        if (line.trimmed().isEmpty() || line.trimmed().startsWith(QLatin1Char('#'))) {
            continue;
        }
        const bool first = !delimiter;
        if (first) {
            delimiter = Delimiter(line);
        }
        const QStringList fields = SplitCsv(line, *delimiter);
        // Only the first row that is not skipped can be the header; "Device;SSID" sets the
        // semicolon and is then passed over. A later row whose first field is "device" is a device
        // of that name.
        if (first && fields.value(0).compare(QLatin1String("device"), Qt::CaseInsensitive) == 0) {
            continue;  // the header
        }
        // One bad line refuses the whole plan, so a run never starts with part of it. The third
        // field may be missing or empty, the first two may not.
        if (fields.size() < 2 || fields.size() > 3 || fields[0].isEmpty() || fields[1].isEmpty()) {
            *error = Text::tr("%1 line %2: expected device%3ssid[%3password file]")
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
        *error = Text::tr("%1 lists no device.").arg(path);
    }
    return rows;
}

}  // namespace cli
