#pragma once

#include "provisioning/Fleet.h"

#include <QJsonObject>
#include <QString>

// The report of a fleet run, as the command line's --report and the window's venue page save it:
// one writer, so that both files have the same fields.
namespace provisioning {

// The row's result word: the outcome's name, but "sent, interrupted" for a device that had the
// configuration when the run was interrupted (it may be joining) and "not-started" for one whose
// turn never came.
QString ResultName(const ReportRow& row);
// A row's message as the report says it.
using RowText = QString (*)(const ReportRow& row);
// The row's message, and that the configuration was sent when nothing came of it.
QString ReportMessage(const ReportRow& row);
// A report row as JSON: device, id, ssid, result, attempts, seconds, message, sent, step.
QJsonObject ReportJson(const ReportRow& row, RowText message = &ReportMessage);
// Writes the rows to `path`, as JSON when it ends in .json and as CSV otherwise. Returns the
// error text, empty when written. No password is in a row, so none is in the file. The fields of
// `about` (what the run was) head a JSON report.
QString SaveReport(const QString& path, const QList<ReportRow>& rows,
                   RowText message = &ReportMessage, const QJsonObject& about = {});
// Whether a file could be saved at `path` (its folder, the permissions, the name's length),
// leaving what is there as it is. Returns the system's reason, empty when it could.
QString CheckWritable(const QString& path);

}  // namespace provisioning
