#pragma once

#include "provisioning/Fleet.h"

#include <QJsonObject>
#include <QString>

namespace cli {

using provisioning::ReportRow;

// The row's message, with what the command line offers for it (--force, --ssid-hex).
QString RowMessage(const ReportRow& row);
// A report row as JSON: device, id, ssid, result, attempts, seconds, message, sent, step.
QJsonObject RowJson(const ReportRow& row);
// Writes the rows to `path`, as JSON when it ends in .json and as CSV otherwise. Returns the
// error text, empty when written.
QString WriteReport(const QString& path, const QList<ReportRow>& rows);
// Whether WriteReport() could write `path`, leaving what is there as it is. Returns the error
// text.
QString CheckReport(const QString& path);
// Whether a file could be saved at `path` (its folder, the permissions, the name's length),
// leaving what is there as it is. Returns the system's reason, empty when it could.
QString CheckWritable(const QString& path);

}  // namespace cli
