#include "cli/Report.h"

#include "cli/Text.h"

namespace cli {

QString RowMessage(const ReportRow& row) {
    using provisioning::OutcomeKind;
    switch (row.outcome.kind) {
        case OutcomeKind::NetworkNotSeen:
            return Text::tr(
                       "The launch monitor does not see the network '%1'. Use --force to send "
                       "it anyway (a hidden network).")
                .arg(row.outcome.network);
        case OutcomeKind::NetworkAmbiguous:
            return row.message + QLatin1Char(' ') + Text::tr("Use --ssid-hex to pick one.");
        default:
            return provisioning::ReportMessage(row);
    }
}

QJsonObject RowJson(const ReportRow& row) {
    return provisioning::ReportJson(row, &RowMessage);
}

QString WriteReport(const QString& path, const QList<ReportRow>& rows) {
    return provisioning::SaveReport(path, rows, &RowMessage);
}

QString CheckReport(const QString& path) {
    const QString unwritable = CheckWritable(path);
    return unwritable.isEmpty() ? QString()
                                : Text::tr("Cannot write the report %1: %2").arg(path, unwritable);
}

}  // namespace cli
