#include "cli/Secret.h"

#include <QFile>

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace cli {
namespace {

QString FirstLine(const QByteArray& bytes) {
    QByteArray line = bytes;
    const qsizetype end = line.indexOf('\n');
    if (end >= 0) {
        line.truncate(end);
    }
    if (line.endsWith('\r')) {
        line.chop(1);
    }
    return QString::fromUtf8(line);
}

// Reads one line from the terminal with echo off, so the password is not left on screen.
std::optional<QString> Prompt(const QString& prompt) {
    std::fputs(prompt.toLocal8Bit().constData(), stderr);
    std::fflush(stderr);
    termios saved{};
    const bool terminal = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        quiet.c_lflag |= ECHONL;
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    std::string line;
    const bool read = bool(std::getline(std::cin, line));
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    }
    if (!read) {
        return std::nullopt;
    }
    return FirstLine(QByteArray::fromStdString(line));
}

}  // namespace

PasswordResult ReadPasswordFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {
            std::nullopt,
            QStringLiteral("Cannot read the password file %1: %2").arg(path, file.errorString())};
    }
    return {FirstLine(file.readAll()), {}};
}

PasswordResult ReadPassword(const PasswordSource& source, const QString& prompt) {
    if (!source.file.isEmpty()) {
        return ReadPasswordFile(source.file);
    }
    // Only the first line of standard input: a writer that keeps the pipe open is not waited for.
    if (source.fromStdin && !isatty(STDIN_FILENO)) {
        std::string line;
        std::getline(std::cin, line);
        return {FirstLine(QByteArray::fromStdString(line)), {}};
    }
    if (!source.fromStdin && qEnvironmentVariableIsSet(kPasswordVariable)) {
        return {qEnvironmentVariable(kPasswordVariable), {}};
    }
    if (isatty(STDIN_FILENO)) {  // --password-stdin on a terminal as well: typed without echo
        auto typed = Prompt(prompt);
        if (!typed) {
            return {std::nullopt, QStringLiteral("No password typed.")};
        }
        return {typed, {}};
    }
    // Nothing to ask: an open network needs no password.
    return {QString(), {}};
}

}  // namespace cli
