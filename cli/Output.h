#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdio>

namespace cli {

// How many columns of a terminal `text` takes: two for a wide character (CJK, most emoji), none
// for a combining mark, one for the rest.
int DisplayWidth(QStringView text);

// Text from a device (names, SSIDs) as it may be shown on a terminal: control characters, which
// could move the cursor or recolour the screen, become U+FFFD.
QString Plain(const QString& text);

// How many columns the terminal behind `stream` shows; 80 when that is not known.
int TerminalColumns(std::FILE* stream);
// Whether `stream` is a terminal.
bool IsTerminal(std::FILE* stream);

// Where results, events and progress go. Results go to standard output: a table, or with --json
// one JSON object per line. Progress (which device, which step) goes to standard error, and only
// while standard error is a terminal.
class Output {
public:
    Output(bool json, std::FILE* out = stdout, std::FILE* err = stderr);

    bool Json() const { return json_; }
    // -q: no progress lines.
    void SetQuiet(bool quiet) { progress_ = progress_ && !quiet; }
    // One JSON line (with --json only).
    void Event(const QJsonObject& object);
    void Table(const QStringList& headers, const QList<QStringList>& rows);
    void Progress(const QString& device, const QString& step);
    // On standard error; with --json also as {"event":"error","message":...}.
    void Error(const QString& text);
    // On standard error, with or without a terminal: what the operator should know although
    // the run goes on.
    void Warning(const QString& text);
    void Note(const QString& text);  // a line of plain text (table mode only)

private:
    bool json_;
    bool progress_;
    std::FILE* out_;
    std::FILE* err_;
};

}  // namespace cli
