#pragma once

#include "cli/Monitor.h"
#include "platform/DeviceInformation.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace cli {

// One device to provision and the network it joins.
struct Target {
    std::shared_ptr<platform::DeviceInformation> record;
    QString ssid;
    QString password;
    bool passwordGiven = true;  // false: no source had one, and `password` is empty
};

struct FleetOptions {
    int parallel = 3;
    int retries = 2;
    int backoffMs = 500;  // before the first retry, doubled for each further one
    bool force = false;   // send a network the device does not see, a password it refuses
};

// One row of the report.
struct ReportRow {
    QString device;  // name
    QString id;
    QString ssid;
    Failure failure = Failure::Interrupted;
    int attempts = 0;
    double seconds = 0;
    QString message;  // the last message of the last attempt
    bool Ok() const { return failure == Failure::None; }
};

// Provisions many launch monitors with bounded concurrency: at most `parallel` at once (one
// adapter holds only a handful of links), retrying a transient failure with a short backoff and
// never a wrong password. Rows come back in the order of the targets.
class Fleet {
public:
    Fleet(FleetOptions options, MonitorFactory factory);

    std::function<void(const Target&, const QString& text, bool error)> onMessage;
    std::function<void(const Target&, const QString& step)> onStep;
    std::function<void(const ReportRow&)> onResult;
    // Something the operator should know that does not stop the device (a password left out).
    std::function<void(const Target&, const QString& text)> onWarning;
    // A device that Interrupt() closed.
    std::function<void(const Target&)> onClosed;

    QCoro::Task<QList<ReportRow>> Run(QList<Target> targets);
    // Closes every open device; attempts in progress end as interrupted, none starts anew.
    QCoro::Task<> Interrupt();
    bool Interrupted() const { return interrupted_; }

    // Takes the device on as the window does: released when it reports a connection, refused
    // when neither connectable nor connected, paired when not paired yet (`pairingStarted` is
    // called then).
    static QCoro::Task<StepResult> Pair(std::shared_ptr<platform::DeviceInformation> record,
                                        std::function<void()> pairingStarted = {});

private:
    QCoro::Task<> Worker(std::shared_ptr<std::vector<Target>> targets,
                         std::shared_ptr<QList<ReportRow>> rows);
    QCoro::Task<> Provision(const Target& target, ReportRow& row);
    QCoro::Task<StepResult> Attempt(const Target& target);

    FleetOptions options_;
    MonitorFactory factory_;
    qsizetype next_ = 0;
    bool interrupted_ = false;
    struct Open {
        const Target* target;
        std::shared_ptr<Monitor> monitor;
    };
    std::vector<Open> open_;
};

}  // namespace cli
