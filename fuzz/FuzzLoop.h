#pragma once

#include <QAbstractEventDispatcher>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

// The event loop of a fuzz target that watches no descriptor: posted events and timers only.
// Qt's own loop asks the kernel for ready descriptors on every pass, and a step makes dozens of
// passes (each batch of completions is one). Its time can skip ahead (Advance), so the targets
// wait for no timer in real time. Install it before the application is made:
// QCoreApplication::setEventDispatcher(new FuzzDispatcher). Built without coverage, as the
// loop's own branches say nothing about the code under test.
class FuzzDispatcher final : public QAbstractEventDispatcher {
public:
    using Clock = std::chrono::steady_clock;

    // True when a timer fired or an event was posted since the last pass.
    bool processEvents(QEventLoop::ProcessEventsFlags flags) override;
    // Nothing here reads a descriptor; one that asked would never hear.
    void registerSocketNotifier(QSocketNotifier*) override;
    void unregisterSocketNotifier(QSocketNotifier*) override {}
    void registerTimer(int id, qint64 interval, Qt::TimerType type, QObject* object) override;
    bool unregisterTimer(int id) override;
    bool unregisterTimers(QObject* object) override;
    QList<TimerInfo> registeredTimers(QObject* object) const override;
    int remainingTime(int id) override;
    void wakeUp() override;
    void interrupt() override;

    // The earliest timer's due time, if there is a timer.
    std::optional<Clock::time_point> NextDue() const;
    // Time skips ahead by `by`: every timer is due that much earlier.
    void Advance(Clock::duration by);

private:
    struct Timer {
        int id;
        qint64 interval;
        Qt::TimerType type;
        QObject* object;
        Clock::time_point due;
    };
    Timer* Earliest();
    bool FireDue();

    std::vector<Timer> timers_;  // this thread only
    std::vector<std::pair<Clock::time_point, int>> due_;
    std::atomic<bool> woken_{false};
    std::atomic<bool> interrupted_{false};
    std::mutex mutex_;
    std::condition_variable idle_;
};

// What runs on another thread (the simulator's), as the loop sees it.
struct Elsewhere {
    std::function<bool()> idle;  // nothing queued there, and nothing it posted waits here
    std::function<std::optional<FuzzDispatcher::Clock::time_point>()> nextDue;
    std::function<void(FuzzDispatcher::Clock::duration)> advance;  // its time skips ahead
    // Runs its work that is due now on this thread, when it has no thread of its own.
    std::function<void()> runDue;
};

// Time skips ahead to the earliest of what waits, a timer of this loop or `other`'s work, on both
// sides alike. So a delay costs no real time, and events still come in the order and at the
// distances of their due times: a poll every millisecond fires as often while a reply takes four
// as it would in real time. False when nothing waits.
bool SkipAhead(const Elsewhere* other);

// Runs the event loop until nothing is left to do now: no posted event, no due timer, and
// `other` has nothing queued. Time skips ahead to work `other` has queued for later, and a timer
// here that would have fired before it fires first; timers due after it wait for a later step.
// Gives up after `capMs`.
void Settle(const Elsewhere* other = nullptr, int capMs = 50);

// Lets `ms` pass: every timer due within it fires, in order, without waiting for it.
void RunFor(int ms, const Elsewhere* other = nullptr);

// Deletes what was handed to deleteLater. The application's event loop does so as it returns
// to its top level; a fuzz target runs no loop of its own, so without this every object it had
// released that way would live on into the next input.
void DeleteReleased();
