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
// The first line of a file, which may be a pipe; one longer than a few KiB is refused.
PasswordResult ReadPasswordFile(const QString& path);

}  // namespace cli
