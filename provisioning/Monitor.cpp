// A launch monitor for the fleet runner and the command line: the provisioning session, with
// every wait bounded; each step ends with the session's own outcome.
#include "provisioning/Monitor.h"

#include "provisioning/Session.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <coroutine>

namespace provisioning {
namespace {

using namespace std::chrono_literals;

// The session ends its own waits at its deadlines; these only stand behind them.
constexpr auto kScanDeadline = kScanResultDeadline + 5s;
constexpr auto kJoinDeadline = kJoinResultDeadline + 5s;

// Wakes the coroutines waiting for a change of the monitor's state. Each wait resumes once, from
// the event loop: at the next change or at its deadline, whichever comes first.
class Changes final : public QObject {
public:
    // One suspended coroutine, shared by the waiting list and by its deadline timer. Both may call
    // Resume(), and resuming a handle twice is undefined behaviour, so `resumed` is set before the
    // handle runs and the later caller does nothing.
    struct Wait {
        std::coroutine_handle<> handle;
        bool resumed = false;
        void Resume() {
            if (!resumed) {
                resumed = true;
                handle.resume();
            }
        }
    };

    // Takes the whole list out before waking anyone, so a coroutine that waits again lands in a
    // fresh list and needs a further change. The zero timers defer each resumption to the event
    // loop: the session signal or Close() call that reported the change finishes before a waiter
    // runs.
    void Changed() {
        const auto waiting = std::move(waiting_);
        waiting_.clear();
        for (const auto& wait : waiting) {
            QTimer::singleShot(0, this, [wait] { wait->Resume(); });
        }
    }

    // Suspends on each use, without looking at the state. Whoever awaits it must check its
    // condition first and again after waking, since waking does not tell a change from a passed
    // deadline.
    struct Awaiter {
        Changes* changes;
        std::chrono::milliseconds timeout;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> handle) {
            auto wait = std::make_shared<Wait>(Wait{handle});
            changes->waiting_.push_back(wait);
            // When the deadline wins, the entry stays in `waiting_` until the next Changed(),
            // whose Resume() then has no effect. With `changes` as context the timer dies with
            // that object, so a waiter must hold a reference to it or it could stay suspended for
            // good.
            QTimer::singleShot(timeout, changes, [wait] { wait->Resume(); });
        }
        void await_resume() const noexcept {}
    };
    Awaiter Next(std::chrono::milliseconds timeout) { return Awaiter{this, timeout}; }

private:
    std::vector<std::shared_ptr<Wait>> waiting_;
};

// Turns the session's signals into state that coroutines can wait on. The handlers set Open() up
// to store results in `scanned_`, `joined_` and `lost_` and then call Changed(); Scan() and Join()
// look at these through WaitFor(). `closing_` is set once by the first Close() and never cleared,
// so later steps end as Cancelled.
class SessionMonitor final : public Monitor, public std::enable_shared_from_this<SessionMonitor> {
public:
    SessionMonitor(QString id, Sequence sequence) : id_(std::move(id)), sequence_(sequence) {}

    QCoro::Task<Outcome> Open() override;
    std::optional<protocol::BatteryLevel> Battery() const override {
        return session_ ? session_->Battery() : std::nullopt;
    }
    std::optional<protocol::ConnectionStatus> WifiStatus() const override {
        return session_ ? session_->WifiStatus() : std::nullopt;
    }
    QList<Outcome> Reports() const override { return reports_; }
    QCoro::Task<Outcome> Scan(QList<protocol::AccessPointRecord>* networks) override;
    QCoro::Task<Outcome> Join(protocol::AccessPointRecord network, QString password) override;
    QCoro::Task<> Close() override;

private:
    // Waits until `ended` holds an outcome, the link drops, the monitor is closed or `deadline`
    // passes; gives the outcome, or the one of the wait that ended otherwise.
    QCoro::Task<Outcome> WaitFor(const std::optional<Outcome>& ended, Step step,
                                 std::chrono::milliseconds deadline);

    QString id_;
    Sequence sequence_;
    std::shared_ptr<Session> session_;
    QList<Outcome> reports_;
    std::optional<Outcome> scanned_;
    std::optional<Outcome> joined_;
    bool lost_ = false;
    bool closing_ = false;
    bool closed_ = false;
    std::shared_ptr<Changes> changes_ = std::make_shared<Changes>();
};

// `ended` is a reference read again after every wake-up, so it must name a member of an object the
// caller keeps alive. The checks have an order: an outcome already stored wins over closing,
// closing over a lost link, and a lost link over the deadline.
QCoro::Task<Outcome> SessionMonitor::WaitFor(const std::optional<Outcome>& ended, Step step,
                                             std::chrono::milliseconds deadline) {
    QElapsedTimer elapsed;
    elapsed.start();
    auto changes = changes_;
    while (!ended) {
        if (closing_) {
            co_return At(step, OutcomeKind::Cancelled);
        }
        if (lost_) {
            co_return At(step, OutcomeKind::LinkLost);
        }
        // Worked out anew on each pass, so unrelated changes do not extend the wait: a wake-up 2 s
        // into a 10 s deadline leaves 8 s.
        const auto left = deadline - std::chrono::milliseconds(elapsed.elapsed());
        if (left <= 0ms) {
            co_return At(step,
                         step == Step::JoinResult ? OutcomeKind::NoResult : OutcomeKind::Timeout);
        }
        co_await changes->Next(left);
    }
    co_return *ended;
}

// Creates a new session and connects its signals before Connect() starts, so nothing reported
// during the connect sequence is missed. The handlers hold the monitor weakly: the monitor owns
// the session, and a strong pointer in the session's connections would keep both alive for ever.
QCoro::Task<Outcome> SessionMonitor::Open() {
    auto self = shared_from_this();
    session_ = Session::Create();
    session_->SetSequence(sequence_);
    reports_.clear();
    std::weak_ptr<SessionMonitor> weak = self;
    // Stores first and wakes second, so a resumed waiter finds the new state. If the monitor is
    // gone, the signal is dropped.
    const auto changed = [weak](auto apply) {
        if (auto monitor = weak.lock()) {
            apply(*monitor);
            monitor->changes_->Changed();
        }
    };
    QObject::connect(session_.get(), &Session::Reported, session_.get(),
                     [changed](const Outcome& outcome) {
                         changed([&](SessionMonitor& m) { m.reports_.append(outcome); });
                     });
    QObject::connect(session_.get(), &Session::Message, session_.get(),
                     [weak](const QString& text, MessageKind kind) {
                         // Passed straight on without Changed(), as no wait depends on a message.
                         if (auto monitor = weak.lock(); monitor && monitor->onMessage) {
                             monitor->onMessage(text, kind);
                         }
                     });
    QObject::connect(session_.get(), &Session::ScanFinished, session_.get(),
                     [changed](const Outcome& outcome) {
                         changed([&](SessionMonitor& m) { m.scanned_ = outcome; });
                     });
    QObject::connect(session_.get(), &Session::Disconnected, session_.get(),
                     [changed] { changed([](SessionMonitor& m) { m.lost_ = true; }); });
    QObject::connect(session_.get(), &Session::JoinFinished, session_.get(),
                     [changed](const Outcome& outcome) {
                         changed([&](SessionMonitor& m) { m.joined_ = outcome; });
                     });
    // Held here as well: Close() lets go of the session while this may still wait for it.
    const std::shared_ptr<Session> session = session_;
    Outcome opened;
    try {
        opened = co_await session->Connect(id_);
    } catch (...) {
        opened = Raised(Step::Opening, std::current_exception(), OutcomeKind::Unreachable);
    }
    // Closing outranks whatever Connect() gave, an exception caught above included.
    if (closing_) {
        co_return At(Step::Opening, OutcomeKind::Cancelled);
    }
    co_return opened;
}

QCoro::Task<Outcome> SessionMonitor::Scan(QList<protocol::AccessPointRecord>* networks) {
    auto self = shared_from_this();
    // Cleared before the request goes out. A result that arrives while session->Scan() is still
    // awaited is then kept, and WaitFor() returns it at once.
    scanned_.reset();
    const std::shared_ptr<Session> session = session_;
    if (!session || closing_) {
        co_return At(Step::ScanRequest, OutcomeKind::Cancelled);
    }
    const Outcome requested = co_await session->Scan();
    if (closing_) {
        co_return At(Step::ScanRequest, OutcomeKind::Cancelled);
    }
    if (!requested.Ok()) {
        co_return requested;
    }
    const Outcome scanned = co_await WaitFor(scanned_, Step::Scanning, kScanDeadline);
    // The caller's list is written only on success; after any other outcome it holds what it held
    // before.
    if (scanned.Ok()) {
        *networks = session->Networks();
    }
    co_return scanned;
}

// Has two parts: the write, then the wait for the device's verdict. A failed write returns at
// once, unless Close() has begun meanwhile. `joined_` is cleared before the write for the same
// reason as `scanned_` in Scan().
QCoro::Task<Outcome> SessionMonitor::Join(protocol::AccessPointRecord network, QString password) {
    auto self = shared_from_this();
    joined_.reset();
    const std::shared_ptr<Session> session = session_;
    if (!session || closing_) {
        co_return At(Step::ConfigurationWrite, OutcomeKind::Cancelled);
    }
    const Outcome written = co_await session->Join(std::move(network), std::move(password));
    if (!written.Ok() && !closing_) {
        co_return written;
    }
    // Closed while it joined: the device has what was written all the same.
    Outcome joined = closing_ ? At(Step::ConfigurationWrite, OutcomeKind::Cancelled)
                              : co_await WaitFor(joined_, Step::JoinResult, kJoinDeadline);
    // Keeps the fact of the write whatever the wait gave: a successful write followed by silence
    // until the deadline ends as NoResult with `configurationSent` true.
    joined.configurationSent = joined.configurationSent || written.Ok();
    co_return joined;
}

// The first caller does the work and later ones wait for it. Setting `closing_` before Changed()
// lets a step suspended in WaitFor() wake and end as Cancelled.
QCoro::Task<> SessionMonitor::Close() {
    auto self = shared_from_this();
    auto changes = changes_;
    if (closing_) {
        // Another caller is tearing down: the device is closed once that has ended.
        while (!closed_) {
            // The second is only an upper limit for looking again; the Changed() at the end of the
            // first call normally wakes this sooner.
            co_await changes->Next(1s);
        }
        co_return;
    }
    closing_ = true;
    changes->Changed();
    if (const std::shared_ptr<Session> session = session_) {
        try {
            (void)co_await session->Close();
        } catch (const std::exception&) {
            // A descriptor write raised: the device is closed all the same when the session goes.
        }
    }
    // Gives up this object's share only. A step still running holds its own pointer, so the
    // session lives until that step returns.
    session_.reset();
    closed_ = true;
    changes->Changed();
}

}  // namespace

MonitorFactory MonitorsWith(Sequence sequence) {
    // The work runs in the shared object, which its coroutines keep alive while they run.
    class Handle final : public Monitor {
    public:
        explicit Handle(std::shared_ptr<SessionMonitor> inner) : inner_(std::move(inner)) {}
        // A coroutine may outlive the handle, so the callback is removed here; otherwise a late
        // message could call into objects its owner has already destroyed.
        ~Handle() override { inner_->onMessage = nullptr; }
        QCoro::Task<Outcome> Open() override {
            // Copied at this moment, so `onMessage` has to be set before Open(); a later change to
            // the handle's callback is not seen by the running session.
            inner_->onMessage = onMessage;
            return inner_->Open();
        }
        std::optional<protocol::BatteryLevel> Battery() const override { return inner_->Battery(); }
        std::optional<protocol::ConnectionStatus> WifiStatus() const override {
            return inner_->WifiStatus();
        }
        QList<Outcome> Reports() const override { return inner_->Reports(); }
        QCoro::Task<Outcome> Scan(QList<protocol::AccessPointRecord>* networks) override {
            return inner_->Scan(networks);
        }
        QCoro::Task<Outcome> Join(protocol::AccessPointRecord network, QString password) override {
            return inner_->Join(std::move(network), std::move(password));
        }
        QCoro::Task<> Close() override { return inner_->Close(); }

    private:
        std::shared_ptr<SessionMonitor> inner_;
    };
    // Each call builds a separate monitor and session state, so the factory can serve several
    // devices at once.
    return [sequence](const QString& deviceId) -> std::unique_ptr<Monitor> {
        return std::make_unique<Handle>(std::make_shared<SessionMonitor>(deviceId, sequence));
    };
}

std::unique_ptr<Monitor> OpenMonitor(const QString& deviceId) {
    return MonitorsWith(Sequence{})(deviceId);
}

}  // namespace provisioning
