/*
 * Provisions a list of devices with several coroutines at once and gives back one report row for
 * each. Run starts the workers, each worker takes the next target until none is left, Provision
 * repeats Attempt with a growing backoff, and Attempt takes one device through pairing,
 * connecting, scanning, joining and closing. Interrupt sets a flag that these steps look at
 * between waits, and closes the monitors listed in `open_`. The shared members have no lock, so
 * all of it has to run on one thread.
 */
#include "cli/Fleet.h"

#include "cli/Text.h"
#include "platform/PlatformException.h"
#include "provisioning/Pairing.h"
#include "provisioning/WifiRules.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>

#include <algorithm>
#include <chrono>

namespace cli {

using platform::DevicePairingResultStatus;

Fleet::Fleet(FleetOptions options, MonitorFactory factory)
    : options_(options), factory_(std::move(factory)) {}

// Turns each way pairing can end into a StepResult, exceptions of the platform included, so that
// Provision can decide on a retry from the Failure alone.
QCoro::Task<StepResult> Fleet::Pair(std::shared_ptr<platform::DeviceInformation> record,
                                    std::function<void()> pairingStarted) {
    provisioning::PairingResult result;
    try {
        result = co_await provisioning::PairAsync(record, std::move(pairingStarted));
    } catch (const platform::PlatformException& e) {
        co_return StepResult{e.HResult() == platform::hresult::DeviceNotAvailable
                                 ? Failure::RadioOff
                                 : Failure::Unreachable,
                             e.Message()};
    }
    if (result.outcome == provisioning::PairingOutcome::NotConnectable) {
        co_return StepResult{Failure::Unreachable, Text::tr("Device not connectable.")};
    }
    // Has to come before the status is read below: a device that was paired already has none.
    if (!result.status) {
        co_return StepResult{};  // paired before
    }
    const QString message = Text::tr("Pairing: %1").arg(platform::EnumName(*result.status));
    if (result.Paired()) {
        co_return StepResult{Failure::None, message};
    }
    switch (*result.status) {
        case DevicePairingResultStatus::TooManyConnections:
        case DevicePairingResultStatus::NotReadyToPair:
            co_return StepResult{Failure::Unreachable, message};
        case DevicePairingResultStatus::AuthenticationTimeout:
            co_return StepResult{Failure::Timeout, message};
        default:
            co_return StepResult{Failure::PairingRefused, message};
    }
}

QCoro::Task<QList<ReportRow>> Fleet::Run(QList<Target> targets) {
    auto shared = std::make_shared<std::vector<Target>>(targets.cbegin(), targets.cend());
    auto rows = std::make_shared<QList<ReportRow>>();
    // Rows are all added before a worker starts, because workers hold references into the list
    // across their waits; nothing may be added to it later.
    for (const Target& target : targets) {
        ReportRow row;
        row.device = target.record->Name();
        row.id = target.record->Id();
        row.ssid = target.ssid;
        rows->append(row);
    }
    // Only the position starts over. `interrupted_` stays set, so a Run after an interrupt reports
    // its targets as interrupted.
    next_ = 0;
    std::vector<QCoro::Task<>> workers;
    // Three parallel with two targets gives two workers. The lower bound of one covers a
    // `parallel` of 0 and an empty list, where the one worker returns at once.
    const int width = std::max(1, std::min<int>(options_.parallel, int(targets.size())));
    for (int i = 0; i < width; ++i) {
        // A QCoro task runs as soon as it is called, up to its first wait, so the workers already
        // overlap here; the loop below just waits until the last is done.
        workers.push_back(Worker(shared, rows));
    }
    for (auto& worker : workers) {
        co_await worker;
    }
    co_return *rows;
}

QCoro::Task<> Fleet::Worker(std::shared_ptr<std::vector<Target>> targets,
                            std::shared_ptr<QList<ReportRow>> rows) {
    while (next_ < qsizetype(targets->size())) {
        // Taken and advanced before the wait below, so no other worker can get the same target.
        const qsizetype index = next_++;
        co_await Provision((*targets)[std::size_t(index)], (*rows)[index]);
        if (onResult) {
            onResult((*rows)[index]);
        }
    }
}

// Fills in `row` and returns when an attempt succeeds, fails for good or was the last one allowed,
// or on an interrupt. After an interrupt the workers still pass through here for the remaining
// targets, which end at the first check with 0 attempts.
QCoro::Task<> Fleet::Provision(const Target& target, ReportRow& row) {
    QElapsedTimer elapsed;
    elapsed.start();
    for (int attempt = 1;; ++attempt) {
        if (interrupted_) {
            row.failure = Failure::Interrupted;
            row.message = Text::tr("Interrupted.");
            break;
        }
        row.attempts = attempt;
        if (attempt > 1 && onStep) {
            onStep(target, Text::tr("attempt %1").arg(attempt));
        }
        const StepResult result = co_await Attempt(target);
        // A join that succeeded despite the interrupt stays a success; a failure under it counts
        // as Interrupted, which keeps the message of the step.
        row.failure = interrupted_ && !result.Ok() ? Failure::Interrupted : result.failure;
        row.message = result.message;
        // `retries` does not count the first attempt: with 2, attempts 1 to 3 run, and 3 > 2 ends
        // the loop.
        if (row.Ok() || !IsTransient(row.failure) || attempt > options_.retries) {
            break;
        }
        // 500 ms gives 500, 1000, 2000 and so on. The shift stops at 10, so the wait grows to at
        // most 1024 times the base, 512 s here.
        const qint64 backoffMs = qint64(options_.backoffMs) << std::min(attempt - 1, 10);
        if (onStep) {
            onStep(target, QStringLiteral("%1, retrying in %2 ms")
                               .arg(FailureName(row.failure))
                               .arg(backoffMs));
        }
        // In short steps, so that Ctrl+C does not wait out a long backoff.
        QElapsedTimer waited;
        waited.start();
        // What is left is taken from the clock rather than by subtracting steps, so sleeps that
        // run over do not add up.
        for (qint64 left = backoffMs; !interrupted_ && left > 0;
             left = backoffMs - waited.elapsed()) {
            const auto step = std::chrono::milliseconds(std::min<qint64>(left, 100));
            co_await QCoro::sleepFor(step);
        }
    }
    row.seconds = double(elapsed.elapsed()) / 1000.0;
}

// Once the monitor is in `open_`, no step returns early: a failure is kept in `result` and the
// later steps are skipped, so that closing and removal at the end are reached.
QCoro::Task<StepResult> Fleet::Attempt(const Target& target) {
    auto step = [&](const QString& text) {
        if (onStep) {
            onStep(target, text);
        }
    };
    const StepResult paired = co_await Pair(target.record, [&] { step(Text::tr("pairing")); });
    if (!paired.Ok()) {
        co_return paired;
    }
    if (interrupted_) {
        // Ctrl+C came while it paired: it is not opened after that.
        co_return StepResult{Failure::Interrupted, Text::tr("Interrupted.")};
    }
    std::shared_ptr<Monitor> monitor = factory_(target.record->Id());
    monitor->onMessage = [this, &target](const QString& text, bool error) {
        // What a device reports as it is closed under Ctrl+C (its link gone, a step failed)
        // would come after it was said to be closed.
        if (onMessage && !interrupted_) {
            onMessage(target, text, error);
        }
    };
    // Listed before the connection is awaited, so that Interrupt() can also close a device that is
    // still connecting.
    open_.push_back(Open{&target, monitor});
    StepResult result;
    step(Text::tr("connecting"));
    result = co_await monitor->Open();
    // Ctrl+C may come while another device is being closed, as a step of this one succeeds:
    // nothing more is sent to it, and an attempt that did not join is no success.
    const auto stop = [this](StepResult& done) {
        if (done.Ok() && interrupted_) {
            done = StepResult{Failure::Interrupted, Text::tr("Interrupted.")};
        }
    };
    stop(result);
    QList<Network> networks;
    if (result.Ok()) {
        step(Text::tr("scanning"));
        result = co_await monitor->Scan(&networks);
    }
    // After a failed step `networks` may be empty and `listed` the end; the conditions below test
    // for that before they read `listed`.
    const auto listed = std::find_if(networks.cbegin(), networks.cend(),
                                     [&](const Network& n) { return n.ssid == target.ssid; });
    if (result.Ok() && listed == networks.cend() && !options_.force) {
        result = StepResult{Failure::NotSeen,
                            Text::tr("The launch monitor does not see the network '%1'. "
                                     "Use --force to send it anyway (a hidden network).")
                                .arg(target.ssid)};
    }
    // What the network takes is known once the device has listed it: a password it refuses
    // would only wait out a join that cannot succeed, so it is not sent, nor tried again.
    QString password = target.password;
    // A network listed without a type skips these rules, and the password goes out as given.
    if (result.Ok() && !options_.force && listed != networks.cend() && listed->type) {
        using provisioning::WifiRules;
        const QString refusal =
            WifiRules::Refusal(target.ssid, *listed->type, password, target.passwordGiven);
        if (!refusal.isEmpty()) {
            result = StepResult{Failure::InvalidPassword, refusal};
        } else if (!WifiRules::Secured(*listed->type) && !password.isEmpty()) {
            // Given a password, a device may try it on the open network and fail.
            password.clear();
            if (onWarning) {
                onWarning(target, WifiRules::OpenNetworkNote(target.ssid));
            }
        }
    }
    stop(result);
    if (result.Ok()) {
        step(Text::tr("joining %1").arg(target.ssid));
        result = co_await monitor->Join(target.ssid, password);
    }
    // Interrupt() may have closed this monitor already, so Close() has to bear a second call.
    co_await monitor->Close();
    // Interrupt() may still hold the monitor through its copy of the list, while the callback
    // refers to this attempt's target.
    monitor->onMessage = nullptr;
    std::erase_if(open_, [&](const Open& entry) { return entry.monitor == monitor; });
    co_return result;
}

QCoro::Task<> Fleet::Interrupt() {
    // Set before the first wait, so that attempts resuming while devices are being closed already
    // see it.
    interrupted_ = true;
    // A copy, because attempts remove their entries from `open_` while this loop waits; it also
    // keeps the monitors alive until they are closed.
    const auto open = open_;
    for (const Open& entry : open) {
        co_await entry.monitor->Close();
        if (onClosed) {
            onClosed(*entry.target);
        }
    }
}

}  // namespace cli
