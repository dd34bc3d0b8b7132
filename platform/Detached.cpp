#include "platform/Detached.h"

#include "platform/CoreDispatcher.h"
#include "platform/PlatformException.h"

namespace platform {
namespace {

// Parameters live in the coroutine frame, so both the owner and the callable (whose captures a
// coroutine lambda refers to) stay alive until the work ends.
QCoro::Task<> RunDetached(std::shared_ptr<void> keepAlive, std::function<QCoro::Task<>()> work) {
    try {
        co_await work();
    } catch (...) {
        ReportUnhandledFailure(DescribeFailure(std::current_exception()));
    }
    keepAlive.reset();
}

}  // namespace

void StartDetached(std::shared_ptr<void> keepAlive, std::function<QCoro::Task<>()> work) {
    // A QCoro task runs eagerly and frees its own frame once finished when nobody holds it.
    (void)RunDetached(std::move(keepAlive), std::move(work));
}

}  // namespace platform
