#pragma once

#include "provisioning/Report.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

namespace cli {

using provisioning::ReportRow;
using provisioning::ResultName;

// What a run was: when it began, how long it took, what it was asked (never the password).
struct RunInfo {
    QDateTime started;
    qint64 ms = 0;
    QJsonObject options;
};
// tool, version, started, seconds, options: for the report and the --json summary.
QJsonObject RunJson(const RunInfo& run);

// The row's message, with what the command line offers for it (--force, --ssid-hex).
QString RowMessage(const ReportRow& row);
// A report row as JSON with the command line's message.
QJsonObject RowJson(const ReportRow& row);
// Writes the rows to `path` with the command line's messages (see provisioning::SaveReport).
QString WriteReport(const QString& path, const QList<ReportRow>& rows, const RunInfo& run);
// Whether WriteReport() could write `path`, leaving what is there as it is. Returns the error
// text.
QString CheckReport(const QString& path);
using provisioning::CheckWritable;

}  // namespace cli
