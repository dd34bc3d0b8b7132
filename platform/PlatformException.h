#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <exception>

namespace platform {

// The one failure type the platform layer raises: a 32-bit error code and the platform's own
// message text. Callers compare the code and show the text.
class PlatformException : public std::exception {
public:
    PlatformException(std::int32_t hresult, QString message)
        : hresult_(hresult), message_(std::move(message)), what_(message_.toUtf8()) {}

    std::int32_t HResult() const noexcept { return hresult_; }
    const QString& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return what_.constData(); }

private:
    std::int32_t hresult_;
    QString message_;
    QByteArray what_;
};

// Text for a caught failure of any kind, for reports of work that nobody waited for.
QString DescribeFailure(std::exception_ptr failure);

}  // namespace platform
