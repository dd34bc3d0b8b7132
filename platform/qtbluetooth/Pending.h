#pragma once

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>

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
