#pragma once

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace platform {

// Starts work that nobody waits for. `keepAlive` is held until the work has ended, so the work
// never resumes into a destroyed owner; a failure it raises is reported through
// ReportUnhandledFailure instead of being dropped silently.
void StartDetached(std::shared_ptr<void> keepAlive, std::function<QCoro::Task<>()> work);

}  // namespace platform
