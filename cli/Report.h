#pragma once

#include "provisioning/Report.h"

#include <QJsonObject>
#include <QString>

namespace cli {

using provisioning::ReportRow;

// The row's message, with what the command line offers for it (--force, --ssid-hex).
QString RowMessage(const ReportRow& row);
// A report row as JSON with the command line's message.
QJsonObject RowJson(const ReportRow& row);
// Writes the rows to `path` with the command line's messages (see provisioning::SaveReport).
QString WriteReport(const QString& path, const QList<ReportRow>& rows);
// Whether WriteReport() could write `path`, leaving what is there as it is. Returns the error
// text.
QString CheckReport(const QString& path);
using provisioning::CheckWritable;

}  // namespace cli
