#pragma once

#include "platform/Types.h"

#include <QEvent>
#include <QObject>

#include <functional>
#include <type_traits>
#include <utility>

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
    // ReportUnhandledFailure, so a posted item can never end the program. An empty
    // DispatchedHandler does nothing.
    template <typename Work>
    void RunAsync(CoreDispatcherPriority priority, Work&& work) {
        Post(new Item<std::decay_t<Work>>(std::forward<Work>(work)), priority);
    }

protected:
    bool event(QEvent* event) override;

private:
    // The work travels inside its event: one allocation an item, where a std::function too small
    // for the work's state took a second one, freed on this thread for every item a watcher
    // thread posted.
    class WorkEvent : public QEvent {
    public:
        WorkEvent();
        virtual void Run() = 0;
    };
    template <typename Work>
    class Item final : public WorkEvent {
    public:
        explicit Item(Work work) : work_(std::move(work)) {}
        void Run() override {
            if constexpr (std::is_same_v<Work, DispatchedHandler>) {
                if (!work_) {
                    return;
                }
            }
            work_();
        }

    private:
        Work work_;
    };

    explicit CoreDispatcher(QObject* parent = nullptr);
    void Post(WorkEvent* item, CoreDispatcherPriority priority);
};

// Where failures of work that nobody waits for end up. The root page installs a sink that shows
// them on the status line; until then they go to the debug log.
using FailureSink = std::function<void(const QString& message)>;
void SetUnhandledFailureSink(FailureSink sink);
void ReportUnhandledFailure(const QString& message);

}  // namespace platform
