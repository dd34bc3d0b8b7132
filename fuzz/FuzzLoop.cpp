/*
 * Delivers posted events and fires timers, and passes time by moving due times closer to now, as
 * the clock itself cannot be moved. Settle repeats processEvents until it is quiet, and RunFor
 * alternates Settle with jumps to the next due time. The free functions use the calling thread's
 * dispatcher, which must be a FuzzDispatcher: Loop casts without a check.
 */
#include "fuzz/FuzzLoop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimerEvent>

#include <algorithm>
#include <cstdlib>
#include <thread>

namespace {
std::chrono::milliseconds Ms(qint64 ms) {
    return std::chrono::milliseconds(ms);
}
FuzzDispatcher* Loop() {
    return static_cast<FuzzDispatcher*>(QAbstractEventDispatcher::instance());
}
}  // namespace

bool FuzzDispatcher::processEvents(QEventLoop::ProcessEventsFlags flags) {
    interrupted_ = false;
    // Cleared before the posted events go out, so a wakeUp made while they run counts for the next
    // pass instead of being lost.
    bool worked = woken_.exchange(false);
    Q_EMIT awake();
    QCoreApplication::sendPostedEvents();
    worked = FireDue() || worked;
    if (!worked && flags.testFlag(QEventLoop::WaitForMoreEvents) && !interrupted_) {
        std::unique_lock lock(mutex_);
        const auto wake = [this] {
            return woken_.load() || interrupted_.load();
        };
        // The pointer holds through the wait, since only this thread changes timers_.
        if (Timer* next = Earliest()) {
            idle_.wait_until(lock, next->due, wake);
        } else {
            idle_.wait(lock, wake);
        }
    }
    return worked;
}

void FuzzDispatcher::registerSocketNotifier(QSocketNotifier*) {
    std::abort();
}

void FuzzDispatcher::registerTimer(int id, qint64 interval, Qt::TimerType type, QObject* object) {
    timers_.push_back({id, interval, type, object, Clock::now() + Ms(interval)});
}

bool FuzzDispatcher::unregisterTimer(int id) {
    return std::erase_if(timers_, [id](const Timer& t) { return t.id == id; }) > 0;
}

bool FuzzDispatcher::unregisterTimers(QObject* object) {
    return std::erase_if(timers_, [object](const Timer& t) { return t.object == object; }) > 0;
}

QList<FuzzDispatcher::TimerInfo> FuzzDispatcher::registeredTimers(QObject* object) const {
    QList<TimerInfo> found;
    for (const Timer& t : timers_) {
        if (t.object == object) {
            found.append({t.id, int(t.interval), t.type});
        }
    }
    return found;
}

int FuzzDispatcher::remainingTime(int id) {
    for (const Timer& t : timers_) {
        if (t.id == id) {
            // Rounded up: with 0.3 ms left the answer is 1, as 0 would say the timer is due. An
            // overdue timer gives 0.
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(t.due - Clock::now());
            return int(std::max<qint64>(left.count(), 0));
        }
    }
    return -1;
}

void FuzzDispatcher::wakeUp() {
    woken_ = true;
    std::lock_guard lock(mutex_);  // a waiting pass sees the flag or the notification
    idle_.notify_all();
}

void FuzzDispatcher::interrupt() {
    // A pass clears this flag as it starts, but the woken_ that wakeUp sets still keeps that pass
    // from waiting.
    interrupted_ = true;
    wakeUp();
}

std::optional<FuzzDispatcher::Clock::time_point> FuzzDispatcher::NextDue() const {
    const Timer* next = const_cast<FuzzDispatcher*>(this)->Earliest();
    return next ? std::optional(next->due) : std::nullopt;
}

void FuzzDispatcher::Advance(Clock::duration by) {
    for (Timer& t : timers_) {
        t.due -= by;
    }
}

FuzzDispatcher::Timer* FuzzDispatcher::Earliest() {
    Timer* next = nullptr;
    for (Timer& t : timers_) {
        if (!next || t.due < next->due) {
            next = &t;
        }
    }
    return next;
}

// Fires each timer due now once, earliest first; one started or restarted meanwhile waits for
// the next pass, as with Qt's loop.
bool FuzzDispatcher::FireDue() {
    // Read once, so a timer that falls due while the handlers run waits for the next pass.
    const auto now = Clock::now();
    due_.clear();
    for (const Timer& t : timers_) {
        if (t.due <= now) {
            due_.emplace_back(t.due, t.id);
        }
    }
    std::sort(due_.begin(), due_.end());
    for (const auto& [when, id] : due_) {
        // Stopped, or stopped and started again, by a timer fired before it in this pass.
        const auto t = std::find_if(timers_.begin(), timers_.end(),
                                    [id = id](const Timer& x) { return x.id == id; });
        if (t == timers_.end() || t->due != when) {
            continue;
        }
        // Qt's rule: the next due time keeps the beat unless the timer is behind it.
        t->due += Ms(t->interval);
        // A 10 ms timer due at 100 and fired at 103 is next due at 110. Fired at 125, it finds 110
        // already past and is next due at 135.
        if (t->due < now) {
            t->due = now + Ms(t->interval);
        }
        // Taken before the event is sent: the handler may start or stop timers, which can
        // invalidate t, so t is not used afterwards.
        QObject* object = t->object;
        QTimerEvent event(id);
        QCoreApplication::sendEvent(object, &event);
    }
    return !due_.empty();
}

namespace {
// What waits earliest, here or on `other`'s side.
std::optional<FuzzDispatcher::Clock::time_point> Earliest(const Elsewhere* other) {
    const auto timer = Loop()->NextDue();
    // idle, nextDue and advance must be set in any Elsewhere passed in, as they are called
    // untested; only runDue may be empty.
    const auto work = other ? other->nextDue() : std::nullopt;
    if (timer && work) {
        return std::min(*timer, *work);
    }
    return timer ? timer : work;
}

void Advance(FuzzDispatcher::Clock::duration by, const Elsewhere* other) {
    // A negative step, from work already overdue, would push every due time later.
    if (by <= FuzzDispatcher::Clock::duration::zero()) {
        return;
    }
    Loop()->Advance(by);
    if (other) {
        other->advance(by);
    }
}
}  // namespace

bool SkipAhead(const Elsewhere* other) {
    const auto next = Earliest(other);
    if (!next) {
        return false;
    }
    // Overdue work moves no time but still returns true: something waits.
    Advance(*next - FuzzDispatcher::Clock::now(), other);
    return true;
}

void Settle(const Elsewhere* other, int capMs) {
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    QElapsedTimer elapsed;
    elapsed.start();
    int quiet = 0;
    int waits = 0;
    while (elapsed.elapsed() < capMs) {
        if (dispatcher->processEvents(QEventLoop::AllEvents)) {
            quiet = 0;
            continue;
        }
        if (other && !other->idle()) {
            quiet = 0;
            // Work for later is reached by skipping time, work due now runs here if runDue is set,
            // and otherwise the other thread needs time to finish.
            const auto due = other->nextDue();
            if (due && *due > FuzzDispatcher::Clock::now()) {
                SkipAhead(other);
            } else if (due && other->runDue) {
                other->runDue();
            } else if (++waits > 16) {
                // The other thread has work in hand: give it the core rather than spin, as
                // fuzzing processes may share cores.
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            } else {
                std::this_thread::yield();
            }
            continue;
        }
        // Twice in a row: work the other thread posted just before it went idle has arrived.
        if (++quiet == 2) {
            return;
        }
    }
}

void RunFor(int ms, const Elsewhere* other) {
    FuzzDispatcher::Clock::duration left = Ms(ms);
    // With 10 ms to pass and a 4 ms timer just started, jumps of 4 and 4 leave 2, less than the
    // next 4, so it fires twice. The limit of 64 ends the loop when jumps of zero length use up
    // nothing.
    for (int fired = 0; fired < 64; ++fired) {
        Settle(other);
        const auto next = Earliest(other);
        if (!next) {
            break;
        }
        const auto by = std::max(*next - FuzzDispatcher::Clock::now(), left.zero());
        if (by > left) {
            break;
        }
        Advance(by, other);
        left -= by;
    }
    // Fires what the last jump made due when the loop ends at its limit.
    Settle(other);
}

void DeleteReleased() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
