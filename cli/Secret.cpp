#include "cli/Secret.h"

#include "cli/Cli.h"
#include "cli/Text.h"

#include <QFile>
#include <QStringDecoder>

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>

namespace cli {
namespace {

// For AbandonPasswordRead(): whether standard input is being read, whether its echo is off, and
// whether an interrupt has come at all.
volatile std::sig_atomic_t readingStdin = 0;
volatile std::sig_atomic_t echoOff = 0;
volatile std::sig_atomic_t interrupted = 0;
termios beforePrompt{};

// Marks the read as begun first: an interrupt from then on ends the run in its handler, and one
// that came before (typed as the prompt appeared, say) ends it here, where the line being read
// would otherwise keep the event loop from ever seeing it.
void BeginRead() {
    readingStdin = 1;
    if (interrupted != 0) {
        AbandonPasswordRead();
        (void)!write(STDERR_FILENO, "\n", 1);
        _exit(exitcode::Interrupted);
    }
}

// One byte at a time with the system's own read, not the stream library's, so nothing past the
// line is taken and the read is a blocking call every runtime knows: a sanitizer that holds
// signals back until such a call delivers Ctrl+C there, not after the read has given up.
bool ReadLine(std::string* line) {
    BeginRead();
    line->clear();
    bool any = false;
    for (;;) {
        char byte = 0;
        const ssize_t n = ::read(STDIN_FILENO, &byte, 1);
        if (n < 0 && errno == EINTR) {
            BeginRead();  // ends the run if that was an interrupt
            continue;
        }
        if (n <= 0 || byte == '\n') {
            any = any || n > 0;
            break;
        }
        any = true;
        line->push_back(byte);
    }
    readingStdin = 0;
    return any;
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
    const bool terminal = tcgetattr(STDIN_FILENO, &beforePrompt) == 0;
    if (terminal) {
        termios quiet = beforePrompt;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        quiet.c_lflag |= ECHONL;
        echoOff = 1;
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    BeginRead();
    // On the terminal the answer is typed on, also when standard error goes to a file.
    std::FILE* terminalOut = std::fopen("/dev/tty", "we");
    std::FILE* asked = terminalOut ? terminalOut : stderr;
    std::fputs(prompt.toLocal8Bit().constData(), asked);
    std::fflush(asked);
    if (terminalOut) {
        std::fclose(terminalOut);
    }
    std::string line;
    const bool read = ReadLine(&line);
    if (terminal) {
        echoOff = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &beforePrompt);
    }
    if (!read) {
        return std::nullopt;
    }
    return QByteArray::fromStdString(line);
}

}  // namespace

bool AbandonPasswordRead() {
    interrupted = 1;
    if (readingStdin == 0) {
        return false;
    }
    if (echoOff != 0) {
        tcsetattr(STDIN_FILENO, TCSANOW, &beforePrompt);
    }
    return true;
}

PasswordResult ReadPasswordFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {std::nullopt,
                Text::tr("Cannot read the password file %1: %2").arg(path, file.errorString())};
    }
    const std::optional<QString> password = FirstLine(file.readAll());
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
    if (source.fromStdin && !isatty(STDIN_FILENO)) {
        std::string line;
        if (!ReadLine(&line) && line.empty()) {
            // A writer that failed sends nothing; an empty first line is an empty password.
            return {std::nullopt, Text::tr("No password on standard input.")};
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
    if (isatty(STDIN_FILENO)) {  // --password-stdin on a terminal as well: typed without echo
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
