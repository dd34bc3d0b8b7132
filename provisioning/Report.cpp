#include "provisioning/Report.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>

namespace provisioning {
namespace {

QString Csv(const QString& field) {
    // Quoted always, and a leading formula character defused, since venues open these in a
    // spreadsheet and device names come from the device.
    QString text = field;
    if (!text.isEmpty() && QStringLiteral("=+-@").contains(text.front())) {
        text.prepend(QLatin1Char('\''));
    }
    text.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + text + QLatin1Char('"');
}

}  // namespace

QString ResultName(const ReportRow& row) {
    if (row.outcome.kind == OutcomeKind::Cancelled) {
        if (row.sent) {
            return QStringLiteral("sent, interrupted");
        }
        if (row.attempts == 0) {
            return QStringLiteral("not-started");
        }
    }
    return MachineName(row.outcome.kind);
}

QString ReportMessage(const ReportRow& row) {
    if (row.outcome.kind == OutcomeKind::Cancelled && row.attempts == 0) {
        return QCoreApplication::translate("cli", "Interrupted before its turn: nothing was sent.");
    }
    if (row.sent && !row.Ok() && !row.outcome.wifiStatus) {
        // The device has the configuration; what it did with it is not known.
        return row.message + QLatin1Char(' ') +
               QCoreApplication::translate("cli", "The configuration was sent.");
    }
    return row.message;
}

QJsonObject ReportJson(const ReportRow& row, RowText message) {
    return QJsonObject{
        {QStringLiteral("device"), row.device},
        {QStringLiteral("id"), row.id},
        {QStringLiteral("ssid"), row.ssid},
        {QStringLiteral("result"), ResultName(row)},
        {QStringLiteral("step"), provisioning::MachineName(row.outcome.step)},
        {QStringLiteral("sent"), row.sent},
        {QStringLiteral("attempts"), row.attempts},
        {QStringLiteral("seconds"), qRound(row.seconds * 1000) / 1000.0},
        {QStringLiteral("message"), message(row)},
    };
}

QString SaveReport(const QString& path, const QList<ReportRow>& rows, RowText message,
                   const QJsonObject& about) {
    QByteArray bytes;
    if (path.endsWith(QLatin1String(".json"), Qt::CaseInsensitive)) {
        QJsonArray devices;
        int connected = 0;
        for (const ReportRow& row : rows) {
            devices.append(ReportJson(row, message));
            connected += row.Ok() ? 1 : 0;
        }
        QJsonObject report = about;
        report.insert(QStringLiteral("devices"), devices);
        report.insert(QStringLiteral("connected"), connected);
        report.insert(QStringLiteral("failed"), int(rows.size()) - connected);
        bytes = QJsonDocument(report).toJson(QJsonDocument::Indented);
    } else {
        bytes = "device,id,ssid,result,attempts,seconds,message\n";
        for (const ReportRow& row : rows) {
            const QJsonObject json = ReportJson(row, message);
            QStringList fields{Csv(row.device),
                               Csv(row.id),
                               Csv(row.ssid),
                               Csv(json.value(QStringLiteral("result")).toString()),
                               QString::number(row.attempts),
                               QString::number(json.value(QStringLiteral("seconds")).toDouble()),
                               Csv(message(row))};
            bytes += fields.join(QLatin1Char(',')).toUtf8() + '\n';
        }
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        // Said in the command line's words, which the window shares.
        return QCoreApplication::translate("cli", "Cannot write the report %1: %2")
            .arg(path, file.errorString());
    }
    return {};
}

QString CheckWritable(const QString& path) {
    // The file is saved under a temporary name and renamed: the name itself is tried as well,
    // since a temporary one may fit where it does not (a name too long for the file system).
    if (!QFileInfo::exists(path)) {
        QFile probe(path);
        if (!probe.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            return probe.errorString();
        }
        probe.close();
        probe.remove();
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return file.errorString();
    }
    file.cancelWriting();  // a file already there stays until the run has its own
    return {};
}

}  // namespace provisioning
