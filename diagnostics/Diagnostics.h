#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// What support needs from a run, in one text file: versions, the command line, the Bluetooth
// backend and adapter, the results, each device's log and the last lines of the rest.
namespace diagnostics {

// How many log lines the report keeps that are about no device in particular.
inline constexpr int kKeptLines = 400;
// How many it keeps of each device: a venue's first device is kept as well as its last.
inline constexpr int kKeptLinesPerDevice = 2000;

// Keeps the lines of the qxprov.* categories (every level, whether printed or not) and the
// warnings of every other category, for Report: those logged in a qxlog::DeviceScope with their
// device's (the last kKeptLinesPerDevice of each), the others the last kKeptLines. Printing still
// follows the logging rules (QT_LOGGING_RULES, the configuration files); `verbose` prints every
// qxprov.* category as well, each line with its time. Also installs the GATT trace. Call once,
// early in main.
void InstallLogCapture(bool verbose = false);

// The kept lines about no device in particular, oldest first.
QStringList RecentLog();
// The kept lines of one device (its id), oldest first.
QStringList DeviceLog(const QString& device);

// A section of the report under `title` ("Command line", "Results"), replacing one of that title.
void SetSection(const QString& title, QStringList lines);

// Lines about the Bluetooth backend and adapter for the report; the application sets it once it
// has chosen the backend. Called on the thread that writes the report.
void SetStateProvider(std::function<QStringList()> provider);

// The whole report.
QString Report();

// Writes Report() to `path` (replacing it). False, with `error` set, when it cannot be written.
bool WriteDiagnostics(const QString& path, QString* error = nullptr);

}  // namespace diagnostics
