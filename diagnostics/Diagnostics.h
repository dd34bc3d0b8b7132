#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// What support needs from a run, in one text file: versions, the Bluetooth backend and adapter,
// and the last lines of the log.
namespace diagnostics {

// How many log lines the report keeps.
inline constexpr int kKeptLines = 400;

// Keeps the last kKeptLines lines of the qxprov.* categories (every level, whether printed or
// not) and the warnings of every other category, for Report. Printing still follows the
// logging rules (QT_LOGGING_RULES, the configuration files); `verbose` prints every qxprov.*
// category as well. Also installs the GATT trace. Call once, early in main.
void InstallLogCapture(bool verbose = false);

// The kept lines, oldest first.
QStringList RecentLog();

// Lines about the Bluetooth backend and adapter for the report; the application sets it once it
// has chosen the backend. Called on the thread that writes the report.
void SetStateProvider(std::function<QStringList()> provider);

// The whole report.
QString Report();

// Writes Report() to `path` (replacing it). False, with `error` set, when it cannot be written.
bool WriteDiagnostics(const QString& path, QString* error = nullptr);

}  // namespace diagnostics
