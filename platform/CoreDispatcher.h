#pragma once

#include "platform/Types.h"

#include <QObject>

#include <functional>

namespace platform {

// The user-interface thread's work queue. Any thread may post; items run later on the thread the
// dispatcher lives on, and items of equal priority run in the order they were posted.
class CoreDispatcher : public QObject {
    Q_OBJECT
public:
    using DispatchedHandler = std::function<void()>;

    // The dispatcher of the application's main thread, created on first use.
    static CoreDispatcher* Main();

    bool HasThreadAccess() const;

    // Never blocks and never throws. A failure raised by the work item is reported through
    // ReportUnhandledFailure, so a posted item can never end the program.
    void RunAsync(CoreDispatcherPriority priority, DispatchedHandler work);

protected:
    bool event(QEvent* event) override;

private:
    explicit CoreDispatcher(QObject* parent = nullptr);
};

// Where failures of work that nobody waits for end up. The root page installs a sink that shows
// them on the status line; until then they go to the debug log.
using FailureSink = std::function<void(const QString& message)>;
void SetUnhandledFailureSink(FailureSink sink);
void ReportUnhandledFailure(const QString& message);

}  // namespace platform
