// A launch monitor for the command line: the provisioning session, with every wait bounded and
// its outcome told apart for the retry rules.
#include "cli/Monitor.h"
#include "cli/Text.h"

#include "platform/CoreDispatcher.h"
#include "platform/PlatformException.h"
#include "protocol/WifiTypes.h"
#include "provisioning/Session.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <coroutine>

namespace cli {

// Trouble with the link and missed deadlines count as passing; a refused password, a radio that is
// off or an interrupt do not.
bool IsTransient(Failure failure) {
    return failure == Failure::Unreachable || failure == Failure::LinkLost ||
           failure == Failure::Timeout;
}

// These names are fixed and not translated, unlike the messages. The switch has no default, so a
// compiler can warn when a new failure lacks a name; the return after it serves values outside the
// enumeration.
QString FailureName(Failure failure) {
    switch (failure) {
        case Failure::None:
            return QStringLiteral("connected");
        case Failure::Unreachable:
            return QStringLiteral("unreachable");
        case Failure::LinkLost:
            return QStringLiteral("link-lost");
        case Failure::Timeout:
            return QStringLiteral("timeout");
        case Failure::RadioOff:
            return QStringLiteral("radio-off");
        case Failure::WrongPassword:
            return QStringLiteral("wrong-password");
        case Failure::NetworkError:
            return QStringLiteral("network-error");
        case Failure::NotSeen:
            return QStringLiteral("network-not-seen");
        case Failure::InvalidPassword:
            return QStringLiteral("invalid-password");
        case Failure::PairingRefused:
            return QStringLiteral("pairing-refused");
        case Failure::NotLaunchMonitor:
            return QStringLiteral("not-a-launch-monitor");
        case Failure::Interrupted:
            return QStringLiteral("interrupted");
    }
    return QStringLiteral("failed");
}

namespace {

using namespace std::chrono_literals;
using provisioning::JoinResult;
using provisioning::MessageKind;
using provisioning::Session;

// The session ends its own waits at its deadlines; these only stand behind them.
constexpr auto kScanDeadline = provisioning::kScanResultDeadline + 5s;
constexpr auto kJoinDeadline = provisioning::kJoinResultDeadline + 5s;

// Wakes the coroutines waiting for a change of the monitor's state. Each wait resumes once, from
// the event loop: at the next change or at its deadline, whichever comes first.
class Changes final : public QObject {
public:
    // Shared by the two timers that may end one wait. Resuming a coroutine that has already moved
    // on is undefined, so the first timer sets the flag and the second does nothing. The flag is
    // set before the call because the coroutine runs on inside it.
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

    // Takes the whole list first, so a coroutine that waits again joins a fresh list for the next
    // change. Resuming through a zero timer lets the code that reported the change finish before
    // any waiter runs.
    void Changed() {
        const auto waiting = std::move(waiting_);
        waiting_.clear();
        for (const auto& wait : waiting) {
            QTimer::singleShot(0, this, [wait] { wait->Resume(); });
        }
    }

    struct Awaiter {
        Changes* changes;
        std::chrono::milliseconds timeout;
        bool await_ready() const noexcept { return false; }
        // Registers the same wait for the next change and for the timeout. One that timed out
        // stays in the list until the next change, where its flag makes the second call harmless.
        void await_suspend(std::coroutine_handle<> handle) {
            auto wait = std::make_shared<Wait>(Wait{handle});
            changes->waiting_.push_back(wait);
            QTimer::singleShot(timeout, changes, [wait] { wait->Resume(); });
        }
        void await_resume() const noexcept {}
    };
    Awaiter Next(std::chrono::milliseconds timeout) { return Awaiter{this, timeout}; }

private:
    std::vector<std::shared_ptr<Wait>> waiting_;
};

// Why a wait for the device ended without its answer; `late` is for its deadline.
QString Unanswered(Failure waited, const QString& late) {
    // The default stands for Timeout: callers handle None before they ask, and WaitFor() returns
    // nothing else.
    switch (waited) {
        case Failure::LinkLost:
            return Text::tr("The launch monitor disconnected.");
        case Failure::Interrupted:
            return Text::tr("Interrupted.");
        default:
            return late;
    }
}

// Session signals store what happened in the fields below and then call Changed(); the coroutines
// sleep in WaitFor() and look at those fields again on each wake. Open() comes first, then Scan()
// or Join(), and Close() may come at any time, even while another step is waiting. The object has
// to be owned by a shared_ptr, because each step takes a reference to itself to outlive its owner.
class SessionMonitor final : public Monitor, public std::enable_shared_from_this<SessionMonitor> {
public:
    explicit SessionMonitor(QString id) : id_(std::move(id)) {}

    QCoro::Task<StepResult> Open() override;
    std::optional<int> Battery() const override {
        const auto level = session_ ? session_->Battery() : std::nullopt;
        return level ? std::optional<int>(level->percent) : std::nullopt;
    }
    QString WifiStatus() const override {
        const auto status = session_ ? session_->WifiStatus() : std::nullopt;
        // In the operator's language; without a translation (--json) as the device's codes name it.
        return status ? QCoreApplication::translate("protocol", status->text.toUtf8().constData())
                      : QString();
    }
    QCoro::Task<StepResult> Scan(QList<Network>* networks) override;
    QCoro::Task<StepResult> Join(QString ssid, QString password) override;
    QCoro::Task<> Close() override;

private:
    // Waits until `done` holds, the link drops, the monitor is closed or `deadline` passes.
    QCoro::Task<Failure> WaitFor(std::function<bool()> done, std::chrono::milliseconds deadline);
    void OnMessage(const QString& text, MessageKind kind);

    QString id_;
    std::shared_ptr<Session> session_;
    // Holds the latest error only. Scan() and Join() clear it before they start, so an old error
    // cannot explain a new failure.
    QString lastError_;
    QStringList informed_;  // information messages since the step began
    // Empty until the session reports the end of a scan; false means that it ended without a list
    // that could be read.
    std::optional<bool> scanned_;
    std::optional<JoinResult> joined_;
    // Never reset, so one monitor serves one connection; another try needs a new monitor.
    bool lost_ = false;
    // Set as soon as Close() begins, which ends running waits as interrupted; closed_ follows only
    // when the session has been let go.
    bool closing_ = false;
    bool closed_ = false;
    std::shared_ptr<Changes> changes_ = std::make_shared<Changes>();
};

void SessionMonitor::OnMessage(const QString& text, MessageKind kind) {
    if (kind == MessageKind::Error) {
        lastError_ = text;
    } else {
        informed_ << text;
    }
    if (onMessage) {
        onMessage(text, kind == MessageKind::Error);
    }
    changes_->Changed();
}

// Checks the condition before the flags, so an answer that arrived just ahead of a lost link still
// counts. Any message wakes the loop, but the time left is worked out from the start: with a
// deadline of 20 s, a wake after 8 s leaves a wait of 12 s, not another 20.
QCoro::Task<Failure> SessionMonitor::WaitFor(std::function<bool()> done,
                                             std::chrono::milliseconds deadline) {
    QElapsedTimer elapsed;
    elapsed.start();
    // The timers belong to this object and die with it, so the coroutine holds its own reference
    // while it sleeps.
    auto changes = changes_;
    while (!done()) {
        if (closing_) {
            co_return Failure::Interrupted;
        }
        if (lost_) {
            co_return Failure::LinkLost;
        }
        const auto left = deadline - std::chrono::milliseconds(elapsed.elapsed());
        if (left <= 0ms) {
            co_return Failure::Timeout;
        }
        co_await changes->Next(left);
    }
    co_return Failure::None;
}

QCoro::Task<StepResult> SessionMonitor::Open() {
    auto self = shared_from_this();
    session_ = Session::Create();
    // The session's handlers hold the monitor weakly. The monitor owns the session, so a strong
    // reference here would keep both alive for as long as the session is held.
    std::weak_ptr<SessionMonitor> weak = self;
    QObject::connect(session_.get(), &Session::Message, session_.get(),
                     [weak](const QString& text, MessageKind kind) {
                         if (auto monitor = weak.lock()) {
                             monitor->OnMessage(text, kind);
                         }
                     });
    QObject::connect(session_.get(), &Session::ScanFinished, session_.get(), [weak](bool listed) {
        if (auto monitor = weak.lock()) {
            monitor->scanned_ = listed;
            monitor->changes_->Changed();
        }
    });
    QObject::connect(session_.get(), &Session::Disconnected, session_.get(), [weak] {
        if (auto monitor = weak.lock()) {
            monitor->lost_ = true;
            monitor->changes_->Changed();
        }
    });
    QObject::connect(session_.get(), &Session::JoinFinished, session_.get(),
                     [weak](JoinResult result) {
                         if (auto monitor = weak.lock()) {
                             monitor->joined_ = result;
                             monitor->changes_->Changed();
                         }
                     });
    // Held here as well: Close() lets go of the session while this may still wait for it.
    const std::shared_ptr<Session> session = session_;
    // Whatever the connection throws becomes Unreachable, which IsTransient() accepts.
    try {
        co_await session->Connect(id_);
    } catch (const platform::PlatformException& e) {
        co_return StepResult{Failure::Unreachable, e.Message()};
    } catch (...) {
        co_return StepResult{Failure::Unreachable,
                             platform::DescribeFailure(std::current_exception())};
    }
    // Close() may have run while the connection was being made; this comes before the checks below
    // so that an interrupt is not taken for a fault of the device.
    if (closing_) {
        co_return StepResult{Failure::Interrupted, Text::tr("Interrupted.")};
    }
    if (session->CanScan() && session->CanJoin() && !session->LinkLost()) {
        co_return StepResult{};
    }
    // The session said what went wrong; its words decide whether another try may help. A link
    // that never came up (the adapter refused one more) is unreachable, not lost.
    if (lastError_ == Session::tr("Bluetooth radio is not on.")) {
        co_return StepResult{Failure::RadioOff, lastError_};
    }
    // These tests compare against the session's own wording, looked up through the same
    // translation, so they hold in any language. If a text changes in the session, it must change
    // here too, or the failure falls through to a later case.
    if (lastError_.startsWith(Session::tr("Device unreachable")) ||
        lastError_ == Session::tr("Failed to connect to device.")) {
        co_return StepResult{Failure::Unreachable, lastError_};
    }
    if (session->LinkLost() || !session->bluetoothLeDevice) {
        co_return StepResult{session->LinkLost() ? Failure::LinkLost : Failure::Unreachable,
                             lastError_.isEmpty() ? Text::tr("Device unreachable") : lastError_};
    }
    // What remains is a device that was reached and still has its link but cannot both scan and
    // join. This is not transient.
    co_return StepResult{
        Failure::NotLaunchMonitor,
        lastError_.isEmpty() ? Text::tr("This device is not a launch monitor.") : lastError_};
}

// Fills the list only on success and leaves it untouched on failure. The caller must keep it alive
// until the task ends, as the pointer is used after the waits.
QCoro::Task<StepResult> SessionMonitor::Scan(QList<Network>* networks) {
    auto self = shared_from_this();
    scanned_.reset();
    informed_.clear();
    lastError_.clear();
    const std::shared_ptr<Session> session = session_;
    if (!session) {
        co_return StepResult{Failure::Interrupted, Text::tr("Interrupted.")};
    }
    co_await session->Scan();
    // Whether the request went out is read from the session's messages, which is why they were
    // cleared before the call.
    if (!informed_.contains(Session::tr("Write WIFI Scan State succeeded"))) {
        co_return StepResult{
            lost_ ? Failure::LinkLost : Failure::Unreachable,
            lastError_.isEmpty() ? Text::tr("The scan request was not sent.") : lastError_};
    }
    // The end of the scan may be reported before this line is reached; scanned_ was reset ahead of
    // the request, so that report is kept and the wait returns at once.
    const Failure waited = co_await WaitFor([this] { return scanned_.has_value(); }, kScanDeadline);
    if (waited != Failure::None) {
        co_return StepResult{
            waited, Unanswered(waited, Text::tr("The launch monitor did not finish its scan."))};
    }
    if (!*scanned_) {
        co_return StepResult{
            Failure::Unreachable,
            lastError_.isEmpty() ? Text::tr("Could not read the network list.") : lastError_};
    }
    networks->clear();
    for (const auto& record : session->Networks()) {
        const auto security = protocol::BleWifiSecurityType(record.security);
        networks->append(Network{record.ssid, protocol::SecurityTypeName(security),
                                 protocol::SignalBarsFor(record.quality), record.quality,
                                 security});
    }
    co_return StepResult{};
}

// Takes both strings by value, since a reference could dangle once the coroutine is suspended. The
// old result is dropped before sending, so that only an answer to this request ends the wait.
QCoro::Task<StepResult> SessionMonitor::Join(QString ssid, QString password) {
    auto self = shared_from_this();
    joined_.reset();
    lastError_.clear();
    const std::shared_ptr<Session> session = session_;
    if (!session) {
        co_return StepResult{Failure::Interrupted, Text::tr("Interrupted.")};
    }
    co_await session->Join(std::move(ssid), std::move(password));
    const Failure waited = co_await WaitFor([this] { return joined_.has_value(); }, kJoinDeadline);
    if (waited != Failure::None) {
        co_return StepResult{
            waited, Unanswered(waited, Text::tr("The launch monitor did not report a result."))};
    }
    // For the results that come from the device itself, its own status text is the message; the
    // others use the session's last error.
    const QString status = WifiStatus();
    switch (*joined_) {
        case JoinResult::Connected:
            co_return StepResult{Failure::None, status};
        case JoinResult::Refused:
            co_return StepResult{Failure::WrongPassword, status};
        case JoinResult::Failed:
            co_return StepResult{Failure::NetworkError, status};
        case JoinResult::LinkLost:
            co_return StepResult{Failure::LinkLost, lastError_};
        case JoinResult::NoResult:
            co_return StepResult{Failure::Timeout, lastError_};
        // Leaves the switch for the return below, where lost_ decides between a dropped link and
        // an unreachable device.
        case JoinResult::NotSent:
            break;
    }
    co_return StepResult{
        lost_ ? Failure::LinkLost : Failure::Unreachable,
        lastError_.isEmpty() ? Text::tr("The configuration was not sent.") : lastError_};
}

QCoro::Task<> SessionMonitor::Close() {
    auto self = shared_from_this();
    auto changes = changes_;
    if (closing_) {
        // Another caller is tearing down: the device is closed once that has ended.
        while (!closed_) {
            // The last step of the first caller wakes this wait; the one second is only a limit
            // after which closed_ is looked at again.
            co_await changes->Next(1s);
        }
        co_return;
    }
    closing_ = true;
    // Wakes a running scan or join before the session is closed, so it ends as interrupted instead
    // of sitting out its deadline.
    changes->Changed();
    if (const std::shared_ptr<Session> session = session_) {
        try {
            (void)co_await session->Close();
        } catch (const platform::PlatformException&) {
            // A descriptor write raised: the device is closed all the same when the session goes.
        }
    }
    // Steps still running hold their own reference, so the session itself goes when the last of
    // them ends.
    session_.reset();
    closed_ = true;
    changes->Changed();
}

}  // namespace

std::unique_ptr<Monitor> OpenMonitor(const QString& deviceId) {
    // The work runs in the shared object, which its coroutines keep alive while they run.
    class Handle final : public Monitor {
    public:
        explicit Handle(std::shared_ptr<SessionMonitor> inner) : inner_(std::move(inner)) {}
        // The shared object can outlive this handle, so the callback is removed to keep late
        // messages from reaching an owner that is gone.
        ~Handle() override { inner_->onMessage = nullptr; }
        QCoro::Task<StepResult> Open() override {
            // The callback is copied here, so it has to be set on the handle before Open() is
            // called; one set later is not passed on.
            inner_->onMessage = onMessage;
            return inner_->Open();
        }
        std::optional<int> Battery() const override { return inner_->Battery(); }
        QString WifiStatus() const override { return inner_->WifiStatus(); }
        QCoro::Task<StepResult> Scan(QList<Network>* networks) override {
            return inner_->Scan(networks);
        }
        QCoro::Task<StepResult> Join(QString ssid, QString password) override {
            return inner_->Join(std::move(ssid), std::move(password));
        }
        QCoro::Task<> Close() override { return inner_->Close(); }

    private:
        std::shared_ptr<SessionMonitor> inner_;
    };
    return std::make_unique<Handle>(std::make_shared<SessionMonitor>(deviceId));
}

}  // namespace cli
