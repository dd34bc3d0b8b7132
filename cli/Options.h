#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace cli {

enum class Command { Scan, Networks, Status, Provision };

// One row of a --from file: a device, the network it joins, and where its password is.
struct PlanRow {
    QString device;
    QString ssid;
    QString passwordFile;  // empty: the run's password; relative: to the plan file's folder
    int line = 0;          // in the file, counted from 1
};

// What the command line asks for. Never holds the password: only where to read it.
struct Options {
    Command command = Command::Scan;
    QStringList devices;
    bool all = false;
    QString fromFile;
    QString ssid;
    std::optional<QByteArray> ssidBytes;  // --ssid-hex: the name's exact bytes
    bool force = false;
    int parallel = 3;
    int retries = 2;
    int backoffMs = 500;  // before the first retry; doubles for each further one
    std::optional<int> seconds;
    QString passwordFile;
    bool passwordStdin = false;
    bool json = false;
    QString reportFile;
    bool verbose = false;  // print the qxprov.* log on standard error
    bool quiet = false;    // the table alone: no progress, no totals
    enum class Color { Auto, Always, Never } color = Color::Auto;
    QString diagnosticsFile;  // where to write the report for support at the end
    bool simulate = false;
    int venue = 0;
};

struct Parsed {
    std::optional<Options> options;  // none: print `text` and exit with `exitCode`
    QString text;                    // the help, or what is wrong
    QString hint;                    // with a usage error: where to read more
    int exitCode = 0;
};

// Parses the arguments (argv[0] first). Each command takes its own options and those of every
// command; `help [COMMAND]`, `--help` (after a command: its help) and `--help-all` run nothing.
// Usage errors come back with exit code 2 and a message that says what is wrong.
Parsed ParseArguments(const QStringList& arguments);

// Reads a --from file: one row per line, "device,ssid[,password file]", in UTF-8, separated by
// commas or, as the first row has it, by semicolons; blank lines and lines starting with '#' are
// skipped, the first other line "device,ssid..." is taken as a header.
// Fields may be quoted with double quotes, which keep the spaces at either end. Returns the error
// text in `error` when the file is unusable.
QList<PlanRow> ReadPlan(const QString& path, QString* error);

}  // namespace cli
