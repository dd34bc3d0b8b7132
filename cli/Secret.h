#pragma once

#include <QString>

#include <optional>

namespace cli {

// Where the password comes from, in this order: a file, standard input, the environment
// variable, a prompt without echo when standard input is a terminal. The text is the first line,
// without its line end. Nothing here prints or logs the password.
struct PasswordSource {
    QString file;
    bool fromStdin = false;
};

inline constexpr char kPasswordVariable[] = "QXPROV_PASSWORD";

struct PasswordResult {
    std::optional<QString> password;  // none: `error` says why
    QString error;
    bool given = true;  // false: there was no source to read it from, and it is empty
};

PasswordResult ReadPassword(const PasswordSource& source, const QString& prompt);
// The first line of a file.
PasswordResult ReadPasswordFile(const QString& path);

// For a signal handler (async-signal-safe), on every interrupt: when the password is being read
// from standard input, turns the terminal's echo back on if the prompt had turned it off, and
// returns true. A read that begins after an interrupt ends the run (130) instead of waiting.
bool AbandonPasswordRead();

}  // namespace cli
