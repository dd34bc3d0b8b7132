#include "cli/Output.h"

#include <QJsonDocument>

#include <unistd.h>

#include <algorithm>

namespace cli {

QString Plain(const QString& text) {
    QString shown = text;
    for (QChar& c : shown) {
        const char16_t u = c.unicode();
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F)) {
            c = QChar::ReplacementCharacter;
        }
    }
    return shown;
}

Output::Output(bool json, std::FILE* out, std::FILE* err)
    : json_(json), progress_(isatty(fileno(err)) != 0), out_(out), err_(err) {}

void Output::Event(const QJsonObject& object) {
    if (!json_) {
        return;
    }
    const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact);
    std::fwrite(line.constData(), 1, std::size_t(line.size()), out_);
    std::fputc('\n', out_);
    std::fflush(out_);
}

void Output::Table(const QStringList& headers, const QList<QStringList>& rows) {
    if (json_) {
        return;
    }
    QList<qsizetype> widths;
    for (const QString& header : headers) {
        widths.append(header.size());
    }
    for (const QStringList& row : rows) {
        for (qsizetype i = 0; i < row.size() && i < widths.size(); ++i) {
            widths[i] = std::max(widths[i], Plain(row[i]).size());
        }
    }
    auto print = [&](const QStringList& cells) {
        QString line;
        for (qsizetype i = 0; i < cells.size(); ++i) {
            const QString cell = Plain(cells[i]);
            line += i + 1 < cells.size() ? cell.leftJustified(widths[i] + 2) : cell;
        }
        std::fputs(line.trimmed().append(QLatin1Char('\n')).toUtf8().constData(), out_);
    };
    print(headers);
    for (const QStringList& row : rows) {
        print(row);
    }
    std::fflush(out_);
}

void Output::Progress(const QString& device, const QString& step) {
    if (!progress_) {
        return;
    }
    QString line =
        device.isEmpty() ? Plain(step) : Plain(device) + QStringLiteral(": ") + Plain(step);
    std::fputs(line.append(QLatin1Char('\n')).toUtf8().constData(), err_);
    std::fflush(err_);
}

void Output::Error(const QString& text) {
    std::fputs(
        (QStringLiteral("qxprov-cli: ") + Plain(text) + QLatin1Char('\n')).toUtf8().constData(),
        err_);
    std::fflush(err_);
    Event(QJsonObject{{QStringLiteral("event"), QStringLiteral("error")},
                      {QStringLiteral("message"), text}});
}

void Output::Note(const QString& text) {
    if (json_) {
        return;
    }
    std::fputs((Plain(text) + QLatin1Char('\n')).toUtf8().constData(), out_);
    std::fflush(out_);
}

}  // namespace cli
