#include "platform/simulated/Worker.h"

#include "platform/CoreDispatcher.h"
#include "platform/PlatformException.h"

#include <pthread.h>

namespace sim::detail {

Worker::Worker() : thread_([this] { Run(); }) {}

Worker::~Worker() {
    std::multimap<Clock::time_point, Task> dropped;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        dropped.swap(queue_);
    }
    wake_.notify_all();
    thread_.join();
}

void Worker::Post(Clock::time_point due, Task task) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) {
            return;
        }
        queue_.emplace(due, std::move(task));
    }
    wake_.notify_all();
}

bool Worker::Idle() {
    std::lock_guard lock(mutex_);
    return queue_.empty() && !running_;
}

std::optional<Worker::Clock::time_point> Worker::NextDue() {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) {
        return std::nullopt;
    }
    return queue_.begin()->first;
}

void Worker::Hurry() {
    {
        std::lock_guard lock(mutex_);
        const auto now = Clock::now();
        if (queue_.empty() || queue_.begin()->first <= now) {
            return;
        }
        // Everything else queued is due later than its old time, so later than now as well.
        auto earliest = queue_.extract(queue_.begin());
        earliest.key() = now;
        queue_.insert(std::move(earliest));
    }
    wake_.notify_all();
}

void Worker::Run() {
    pthread_setname_np(pthread_self(), "sim-radio");
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (queue_.empty()) {
            wake_.wait(lock);
            continue;
        }
        const auto due = queue_.begin()->first;
        if (due > Clock::now()) {
            wake_.wait_until(lock, due);
            continue;
        }
        Task task = std::move(queue_.begin()->second);
        queue_.erase(queue_.begin());
        running_ = true;
        lock.unlock();
        try {
            task();
        } catch (...) {
            // An event handler that throws must not take the radio thread down with it.
            platform::ReportUnhandledFailure(platform::DescribeFailure(std::current_exception()));
        }
        task = nullptr;  // release what the work held before taking the lock again
        lock.lock();
        running_ = false;
    }
}

}  // namespace sim::detail
