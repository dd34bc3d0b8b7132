#include "cli/Secret.h"

#include "cli/Cli.h"
#include "cli/Console.h"
#include "cli/Text.h"

#include <QFile>
#include <QStringDecoder>

#include <string>

namespace cli {
namespace {

// Far more than any network's password; a file without a line end this early is not one (a
// device file, a log).
constexpr qint64 kMaxPasswordFile = 4096;

// One line without its line end, from `next` a byte at a time (nothing past the line is taken),
// stopping one byte past the longest line taken. False when the input ended before any byte.
template <typename Next>
bool ReadLine(std::string* line, Next next) {
    const console::BlockingRead during;
    line->clear();
    bool any = false;
    char byte = 0;
    while (line->size() <= std::size_t(kMaxPasswordFile) && next(&byte)) {
        any = true;
        if (byte == '\n') {
            break;
        }
        line->push_back(byte);
    }
    return any;
}

bool ReadLine(std::string* line) {
    return ReadLine(line, &console::ReadInputByte);
}

bool TooLong(qsizetype size) {
    return size > kMaxPasswordFile;
}

QString TooLongText(const QString& what) {
    return Text::tr("%1 has no line end in its first %2 bytes.").arg(what).arg(kMaxPasswordFile);
}

// None when the line is not UTF-8, which the device takes: its bytes would reach it changed.
std::optional<QString> FirstLine(const QByteArray& bytes) {
    QByteArray line = bytes;
    const qsizetype end = line.indexOf('\n');
    if (end >= 0) {
        line.truncate(end);
    }
    if (line.endsWith('\r')) {
        line.chop(1);
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(line);
    if (utf8.hasError()) {
        return std::nullopt;
    }
    return text;
}

QString NotUtf8(const QString& what) {
    return Text::tr("%1 is not UTF-8 text.").arg(what);
}

// Reads one line from the terminal with echo off, so the password is not left on screen.
std::optional<QByteArray> Prompt(const QString& prompt) {
    // Echo off and the read begun before the question is shown, so neither an answer typed
    // at once nor a Ctrl+C pressed at once meets the terminal unprepared.
    const console::NoEcho quiet;
    const console::BlockingRead during;
    console::Ask(prompt.toLocal8Bit());
    std::string line;
    if (!ReadLine(&line)) {
        return std::nullopt;
    }
    return QByteArray::fromStdString(line);
}

}  // namespace

PasswordResult ReadPasswordFile(const QString& path) {
    QFile file;
    QString error;
    if (!console::OpenForReading(file, path, &error)) {
        return {std::nullopt, Text::tr("Cannot read the password file %1: %2").arg(path, error)};
    }
    // A pipe may be written slowly, or never: the read is one an interrupt ends.
    std::string line;
    // An empty file (also a FIFO nobody has opened for writing) is an empty password.
    ReadLine(&line, [&file](char* byte) { return file.getChar(byte); });
    if (TooLong(qsizetype(line.size()))) {
        return {std::nullopt, TooLongText(Text::tr("The password file %1").arg(path))};
    }
    const std::optional<QString> password = FirstLine(QByteArray::fromStdString(line));
    if (!password) {
        return {std::nullopt, NotUtf8(path)};
    }
    return {password, {}};
}

PasswordResult ReadPassword(const PasswordSource& source, const QString& prompt) {
    if (!source.file.isEmpty()) {
        return ReadPasswordFile(source.file);
    }
    // Only the first line of standard input: a writer that keeps the pipe open is not waited for.
    if (source.fromStdin && !console::InputIsTerminal()) {
        std::string line;
        if (!ReadLine(&line) && line.empty()) {
            // A writer that failed sends nothing; an empty first line is an empty password.
            return {std::nullopt, Text::tr("No password on standard input.")};
        }
        if (TooLong(qsizetype(line.size()))) {
            return {std::nullopt, TooLongText(Text::tr("Standard input"))};
        }
        const std::optional<QString> password = FirstLine(QByteArray::fromStdString(line));
        if (!password) {
            return {std::nullopt, NotUtf8(Text::tr("The password on standard input"))};
        }
        return {password, {}};
    }
    if (!source.fromStdin && qEnvironmentVariableIsSet(kPasswordVariable)) {
        return {qEnvironmentVariable(kPasswordVariable), {}};
    }
    if (console::InputIsTerminal()) {  // --password-stdin on a terminal as well: typed without echo
        const std::optional<QByteArray> typed = Prompt(prompt);
        if (!typed) {
            return {std::nullopt, Text::tr("No password typed.")};
        }
        const std::optional<QString> password = FirstLine(*typed);
        if (!password) {
            return {std::nullopt, NotUtf8(Text::tr("The password typed"))};
        }
        return {password, {}};
    }
    // Nothing to ask. An open network needs no password; a secured one says that none was given.
    return {QString(), {}, false};
}

}  // namespace cli
