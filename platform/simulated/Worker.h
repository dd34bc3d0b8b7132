#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

namespace sim::detail {

// The simulator's own thread: runs posted work at its due time, work with equal due times in the
// order it was posted. Stands in for the platform threads that raise Bluetooth events. Without a
// thread of its own, the work waits for its owner to call RunDue.
class Worker {
public:
    using Clock = std::chrono::steady_clock;
    using Task = std::function<void()>;

    explicit Worker(bool ownThread = true);
    // Drops the work not yet run and joins the thread. Must not run on the worker itself.
    ~Worker();
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    void Post(Clock::time_point due, Task task);
    void PostAfter(int delayMs, Task task) {
        Post(Clock::now() + std::chrono::milliseconds(delayMs < 0 ? 0 : delayMs), std::move(task));
    }
    // Nothing queued and nothing running: whatever the thread was asked to do has been done.
    bool Idle();
    std::optional<Clock::time_point> NextDue();
    // Time skips ahead by `by` for everything queued: each piece of work comes that much earlier,
    // so the order and the spacing of what is queued stay as they were.
    void Advance(Clock::duration by);
    // Without a thread of its own: runs, on the calling thread, the work that is due now, and what
    // that work posts that is due now as well.
    void RunDue();

private:
    void Run();
    // Runs the earliest queued work, without the lock; called and returns with it held.
    void RunFirst(std::unique_lock<std::mutex>& lock);

    std::mutex mutex_;
    std::condition_variable wake_;
    std::multimap<Clock::time_point, Task> queue_;  // equal keys keep insertion order
    bool stopping_ = false;
    bool running_ = false;
    std::thread thread_;  // last: starts once the rest is ready
};

}  // namespace sim::detail
