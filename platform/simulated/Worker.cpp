/*
 * Keeps posted work in a map ordered by due time and runs it one piece at a time, on a thread of
 * its own or on whichever thread calls RunDue. One lock covers the queue and both flags and is
 * released while a task runs, so a task may itself post more work. Posting, advancing and stopping
 * wake the waiting thread, which then looks at the queue afresh.
 */
#include "platform/simulated/Worker.h"

#include "platform/CoreDispatcher.h"
#include "platform/PlatformException.h"

#include <pthread.h>

namespace sim::detail {

Worker::Worker(bool ownThread) {
    if (ownThread) {
        thread_ = std::thread([this] { Run(); });
    }
}

Worker::~Worker() {
    // Declared outside the locked block so that the dropped tasks are destroyed after the lock is
    // released and the thread joined. A destructor among them may then call Post, which returns
    // without queueing.
    std::multimap<Clock::time_point, Task> dropped;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        dropped.swap(queue_);
    }
    wake_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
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

void Worker::Advance(Clock::duration by) {
    if (by <= Clock::duration::zero()) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        std::multimap<Clock::time_point, Task> earlier;
        // In order, each at the end of its equal keys: work due at the same time keeps its order.
        while (!queue_.empty()) {
            auto node = queue_.extract(queue_.begin());
            node.key() -= by;
            earlier.insert(earlier.end(), std::move(node));
        }
        queue_.swap(earlier);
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
            // A notification can end this wait early, so the loop reads the earliest due time
            // again: Post may have added sooner work, or Advance moved it.
            wake_.wait_until(lock, due);
            continue;
        }
        RunFirst(lock);
    }
}

void Worker::RunDue() {
    std::unique_lock lock(mutex_);
    while (!stopping_ && !queue_.empty() && queue_.begin()->first <= Clock::now()) {
        RunFirst(lock);
    }
}

void Worker::RunFirst(std::unique_lock<std::mutex>& lock) {
    Task task = std::move(queue_.begin()->second);
    queue_.erase(queue_.begin());
    // Set before unlocking, or Idle could see an empty queue and report true while the task is
    // still running.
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

}  // namespace sim::detail
