/*
 * Puts a run and its rows into words and JSON for the command line. RowMessage() is handed to the
 * provisioning report code both for a single JSON row and for the saved file, so the two carry the
 * same text, including hints that name command line options.
 */
#include "cli/Report.h"

#include "cli/Text.h"

namespace cli {

QJsonObject RunJson(const RunInfo& run) {
    return QJsonObject{
        {QStringLiteral("tool"), QStringLiteral("qxprov-cli")},
        {QStringLiteral("version"), QStringLiteral(QXPROV_VERSION)},
        {QStringLiteral("started"), run.started.toUTC().toString(Qt::ISODateWithMs)},
        {QStringLiteral("seconds"), double(run.ms) / 1000.0},
        {QStringLiteral("options"), run.options},
    };
}

QString RowMessage(const ReportRow& row) {
    using provisioning::OutcomeKind;
    // Tested ahead of the switch because it needs two facts: once the configuration was sent, a
    // cancelled row must not read as if nothing had reached the device.
    if (row.outcome.kind == OutcomeKind::Cancelled && row.sent) {
        return Text::tr(
            "Interrupted after the configuration was sent: the launch monitor may be "
            "joining the network.");
    }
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

QString WriteReport(const QString& path, const QList<ReportRow>& rows, const RunInfo& run) {
    return provisioning::SaveReport(path, rows, &RowMessage, RunJson(run));
}

// An empty text from CheckWritable() means the file can be written, and is passed on as empty.
QString CheckReport(const QString& path) {
    const QString unwritable = CheckWritable(path);
    return unwritable.isEmpty() ? QString()
                                : Text::tr("Cannot write the report %1: %2").arg(path, unwritable);
}

}  // namespace cli
