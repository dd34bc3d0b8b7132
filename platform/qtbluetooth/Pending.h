#pragma once

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace qtbt {

// One awaited outcome of a Qt operation that reports through a success signal and an error
// signal. Create it and hook its Resolve into both signals before starting the operation (Qt
// may answer synchronously); the first Resolve wins. The waiter resumes from the event loop of
// the user-interface thread, never inside the Qt signal that resolved it, so the resumed code may
// start new operations or release Qt objects freely.
template <typename T>
class Pending {
public:
    void Resolve(T value) {
        if (result_) {
            return;
        }
        result_ = std::move(value);
        if (waiter_) {
            auto waiter = std::exchange(waiter_, {});
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
        }
    }
    bool Done() const { return result_.has_value(); }

    struct Awaiter {
        Pending* pending;
        bool await_ready() const noexcept { return pending->result_.has_value(); }
        void await_suspend(std::coroutine_handle<> handle) noexcept { pending->waiter_ = handle; }
        T await_resume() { return std::move(*pending->result_); }
    };
    Awaiter operator co_await() { return Awaiter{this}; }

private:
    std::optional<T> result_;
    std::coroutine_handle<> waiter_;
};

// The waits still open on one owner (here: the backend). Its deadline timers die with the
// application, so an owner that goes must end its waits itself, or their callers (and whatever
// holds them, a page say) stay suspended for good. Ending resumes each waiter as Resolve does;
// a wait added afterwards ends at once. Holds the waits weakly.
class Waits {
public:
    template <typename T>
    void Add(const std::shared_ptr<Pending<T>>& pending, T onEnd) {
        if (ended_) {
            pending->Resolve(std::move(onEnd));
            return;
        }
        std::erase_if(ends_, [](const End& end) { return end.alive.expired(); });
        ends_.push_back({pending, [weak = std::weak_ptr(pending), onEnd = std::move(onEnd)] {
                             if (auto p = weak.lock()) {
                                 p->Resolve(onEnd);
                             }
                         }});
    }
    // Ends every wait with the outcome it was added with.
    void EndAll() {
        ended_ = true;
        const auto ends = std::exchange(ends_, {});
        for (const End& end : ends) {
            end.end();
        }
    }
    bool Ended() const { return ended_; }

private:
    struct End {
        std::weak_ptr<void> alive;
        std::function<void()> end;
    };
    std::vector<End> ends_;
    bool ended_ = false;
};

// Waits for `pending`, or gives `onTimeout` once `timeoutMs` has passed without an outcome.
template <typename T>
QCoro::Task<T> Await(std::shared_ptr<Pending<T>> pending, int timeoutMs, T onTimeout) {
    std::weak_ptr<Pending<T>> weak = pending;
    QTimer::singleShot(std::chrono::milliseconds(timeoutMs), QCoreApplication::instance(),
                       [weak, onTimeout] {
                           if (auto p = weak.lock()) {
                               p->Resolve(onTimeout);
                           }
                       });
    co_return co_await *pending;
}

}  // namespace qtbt
