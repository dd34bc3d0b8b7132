#include "provisioning/Fleet.h"

#include "platform/Logging.h"
#include "platform/PlatformException.h"
#include "provisioning/Pairing.h"
#include "provisioning/WifiRules.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <coroutine>

namespace provisioning {

using platform::DevicePairingResultStatus;

namespace {

// Resumes its waiter from the event loop of `context`'s thread once `span` has passed, unless
// `context` has gone by then.
struct Elapsed {
    std::chrono::milliseconds span;
    QObject* context;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter) const {
        QTimer::singleShot(span, context, [waiter] { waiter.resume(); });
    }
    void await_resume() const noexcept {}
};

// A pause on this thread's event loop. QCoro's own pause lives in its shared library, which the
// window would otherwise load at every start for this alone. The timer's context dies with the
// frame, so a pause whose waiter is gone never resumes it.
QCoro::Task<> Pause(std::chrono::milliseconds span) {
    QObject context;
    co_await Elapsed{span, &context};
}

}  // namespace

QString MachineName(FleetStage stage) {
    switch (stage) {
        case FleetStage::Waiting:
            return QStringLiteral("waiting");
        case FleetStage::Pairing:
            return QStringLiteral("pairing");
        case FleetStage::Connecting:
            return QStringLiteral("connecting");
        case FleetStage::Scanning:
            return QStringLiteral("scanning");
        case FleetStage::Joining:
            return QStringLiteral("joining");
        case FleetStage::Retrying:
            return QStringLiteral("retrying");
    }
    return {};
}

QString WantedNetwork::Shown() const {
    return bytes ? protocol::DisplayName(*bytes) : name;
}

QList<protocol::AccessPointRecord> WantedNetwork::In(
    const QList<protocol::AccessPointRecord>& networks) const {
    QList<protocol::AccessPointRecord> named;
    for (const protocol::AccessPointRecord& network : networks) {
        if (bytes ? network.name == *bytes : network.ssid == name) {
            named.append(network);
        }
    }
    return named;
}

protocol::AccessPointRecord WantedNetwork::Unlisted() const {
    protocol::AccessPointRecord record = protocol::TypedNetwork(name);
    if (bytes) {
        record.name = *bytes;
        record.ssid = protocol::DisplayName(*bytes);
    }
    return record;
}

Fleet::Fleet(FleetOptions options, MonitorFactory factory)
    : options_(options), factory_(std::move(factory)) {}

QCoro::Task<Outcome> Fleet::Pair(std::shared_ptr<platform::DeviceInformation> record,
                                 std::function<void()> pairingStarted) {
    PairingResult result;
    try {
        result = co_await PairAsync(record, std::move(pairingStarted));
    } catch (...) {
        co_return Raised(Step::Pairing, std::current_exception(), OutcomeKind::Unreachable);
    }
    Outcome paired = At(Step::Pairing);
    if (result.outcome == PairingOutcome::NotConnectable) {
        paired.kind = OutcomeKind::NotConnectable;
        co_return paired;
    }
    if (!result.status || result.Paired()) {
        paired.pairingStatus = result.status;  // none: paired before
        co_return paired;
    }
    const DevicePairingResultStatus status = *result.status;
    paired.pairingStatus = status;
    switch (status) {
        case DevicePairingResultStatus::TooManyConnections:
        case DevicePairingResultStatus::NotReadyToPair:
            paired.kind = OutcomeKind::Unreachable;
            break;
        case DevicePairingResultStatus::AuthenticationTimeout:
            paired.kind = OutcomeKind::Timeout;
            break;
        default:
            paired.kind = OutcomeKind::PairingRefused;
    }
    co_return paired;
}

QCoro::Task<QList<ReportRow>> Fleet::Run(QList<Target> targets) {
    auto shared = std::make_shared<std::vector<Target>>(targets.cbegin(), targets.cend());
    auto rows = std::make_shared<QList<ReportRow>>();
    for (const Target& target : targets) {
        ReportRow row;
        row.device = target.record->Name();
        row.id = target.record->Id();
        row.ssid = target.network.Shown();
        rows->append(row);
    }
    next_ = 0;
    std::vector<QCoro::Task<>> workers;
    const int width = std::max(1, std::min<int>(options_.parallel, int(targets.size())));
    for (int i = 0; i < width; ++i) {
        workers.push_back(Worker(shared, rows));
    }
    for (auto& worker : workers) {
        co_await worker;
    }
    // The last device's attempt ends as Interrupt() closes it, before Interrupt() has said so:
    // the run is over once every device is closed and said to be.
    while (closing_) {
        co_await Pause(std::chrono::milliseconds(5));
    }
    co_return *rows;
}

QCoro::Task<> Fleet::Worker(std::shared_ptr<std::vector<Target>> targets,
                            std::shared_ptr<QList<ReportRow>> rows) {
    while (next_ < qsizetype(targets->size())) {
        const qsizetype index = next_++;
        co_await Provision((*targets)[std::size_t(index)], (*rows)[index]);
        const ReportRow& row = (*rows)[index];
        qxlog::DeviceLine(
            row.id,
            QStringLiteral("result %1 after %2 attempts in %3 s%4: %5")
                .arg(MachineName(row.outcome.kind))
                .arg(row.attempts)
                .arg(row.seconds, 0, 'f', 1)
                .arg(row.sent ? QStringLiteral(", configuration sent") : QString(), row.message));
        if (onResult) {
            onResult(row);
        }
    }
}

QCoro::Task<> Fleet::Provision(const Target& target, ReportRow& row) {
    QElapsedTimer elapsed;
    elapsed.start();
    std::optional<Outcome> sentWithoutResult;
    for (int attempt = 1;; ++attempt) {
        if (interrupted_) {
            row.outcome = At(Step::None, OutcomeKind::Cancelled);
            break;
        }
        row.attempts = attempt;
        Outcome result = co_await Attempt(target, attempt);
        if (interrupted_ && !result.Ok()) {
            const bool sent = result.configurationSent;
            result = At(result.step, OutcomeKind::Cancelled);
            result.configurationSent = sent;
        }
        row.sent = row.sent || result.configurationSent;
        if (result.configurationSent && !result.wifiStatus) {
            sentWithoutResult = result;
        } else if (sentWithoutResult && !result.configurationSent &&
                   result.kind != OutcomeKind::Cancelled) {
            // This try never reached the device's answer; the one before did send it.
            result = *sentWithoutResult;
        }
        row.outcome = result;
        if (row.Ok() || !IsTransient(row.outcome) || attempt > options_.retries) {
            break;
        }
        const qint64 backoffMs = qint64(options_.backoffMs) << std::min(attempt - 1, 10);
        Tell(target, FleetProgress{FleetStage::Retrying, attempt, row.outcome, backoffMs});
        // In short steps, so that Ctrl+C does not wait out a long backoff.
        QElapsedTimer waited;
        waited.start();
        for (qint64 left = backoffMs; !interrupted_ && left > 0;
             left = backoffMs - waited.elapsed()) {
            const auto step = std::chrono::milliseconds(std::min<qint64>(left, 100));
            co_await Pause(step);
        }
    }
    row.message = MessageFor(row.outcome);
    row.seconds = double(elapsed.elapsed()) / 1000.0;
}

QCoro::Task<Outcome> Fleet::Attempt(const Target& target, int attempt) {
    const auto step = [&](FleetStage stage) {
        Tell(target, FleetProgress{stage, attempt, {}, 0});
    };
    const Outcome paired = co_await Pair(target.record, [&] { step(FleetStage::Pairing); });
    if (!paired.Ok()) {
        co_return paired;
    }
    if (interrupted_) {
        // Ctrl+C came while it paired: it is not opened after that.
        co_return At(Step::Pairing, OutcomeKind::Cancelled);
    }
    std::shared_ptr<Monitor> monitor = factory_(target.record->Id());
    monitor->onMessage = [this, &target](const QString& text, MessageKind kind) {
        // What a device reports as it is closed under Ctrl+C (its link gone, a step failed)
        // would come after it was said to be closed.
        if (onMessage && !interrupted_) {
            onMessage(target, text, kind);
        }
    };
    open_.push_back(Open{&target, monitor});
    step(FleetStage::Connecting);
    Outcome result = co_await monitor->Open();
    // Ctrl+C may come while another device is being closed, as a step of this one succeeds:
    // nothing more is sent to it, and an attempt that did not join is no success.
    const auto stop = [this](Outcome& done) {
        if (done.Ok() && interrupted_) {
            done = At(done.step, OutcomeKind::Cancelled);
        }
    };
    stop(result);
    QList<protocol::AccessPointRecord> networks;
    if (result.Ok()) {
        step(FleetStage::Scanning);
        result = co_await monitor->Scan(&networks);
    }
    protocol::AccessPointRecord chosen;
    bool listed = false;
    if (result.Ok()) {
        const QList<protocol::AccessPointRecord> named = target.network.In(networks);
        if (named.size() == 1) {
            chosen = named.first();
            listed = true;
        } else if (named.isEmpty() && options_.force) {
            chosen = target.network.Unlisted();
        } else {
            result = At(Step::NetworkChoice, named.isEmpty() ? OutcomeKind::NetworkNotSeen
                                                             : OutcomeKind::NetworkAmbiguous);
            result.network = target.network.Shown();
            for (const protocol::AccessPointRecord& network : named) {
                result.candidates.append(network.name);
            }
        }
    }
    // What the network takes is known once the device has listed it: a password it refuses
    // would only wait out a join that cannot succeed, so it is not sent, nor tried again.
    QString password = target.password;
    if (result.Ok() && !options_.force && listed) {
        const auto security = protocol::BleWifiSecurityType(chosen.security);
        const QString refusal =
            WifiRules::Refusal(chosen.ssid, security, password, target.passwordGiven);
        if (!refusal.isEmpty()) {
            result = At(Step::NetworkChoice, OutcomeKind::InvalidPassword);
            result.network = chosen.ssid;
            result.detail = refusal;
        } else if (!WifiRules::Secured(security) && !password.isEmpty()) {
            // Given a password, a device may try it on the open network and fail.
            password.clear();
            if (onWarning) {
                onWarning(target, WifiRules::OpenNetworkNote(chosen.ssid));
            }
        }
    }
    stop(result);
    if (result.Ok()) {
        step(FleetStage::Joining);
        result = co_await monitor->Join(chosen, password);
    }
    co_await monitor->Close();
    monitor->onMessage = nullptr;
    std::erase_if(open_, [&](const Open& entry) { return entry.monitor == monitor; });
    co_return result;
}

QCoro::Task<> Fleet::Interrupt() {
    interrupted_ = true;
    closing_ = true;
    const auto open = open_;
    for (const Open& entry : open) {
        co_await entry.monitor->Close();
        if (onClosed) {
            onClosed(*entry.target);
        }
    }
    closing_ = false;
}

void Fleet::Tell(const Target& target, const FleetProgress& progress) {
    // Each device's steps in its own log, for the diagnostics report.
    QString line =
        QStringLiteral("%1, attempt %2").arg(MachineName(progress.stage)).arg(progress.attempt);
    if (progress.stage == FleetStage::Retrying) {
        line += QStringLiteral(" after %1 at %2, next in %3 ms")
                    .arg(MachineName(progress.outcome.kind), MachineName(progress.outcome.step))
                    .arg(progress.retryInMs);
    }
    qxlog::DeviceLine(target.record->Id(), line);
    if (onProgress) {
        onProgress(target, progress);
    }
}

}  // namespace provisioning
