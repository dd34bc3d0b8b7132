#pragma once

#include "platform/DeviceInformation.h"
#include "provisioning/Monitor.h"
#include "provisioning/Outcome.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace provisioning {

// The network a launch monitor is to join, as the operator named it: by its name as shown, or by
// its exact bytes.
struct WantedNetwork {
    QString name;
    std::optional<QByteArray> bytes;

    // The name as the operator reads it.
    QString Shown() const;
    // The networks of `networks` it names: those with these bytes, or those shown by this name.
    // Several byte strings may show alike ("Café" in UTF-8 and in one byte per character).
    QList<protocol::AccessPointRecord> In(const QList<protocol::AccessPointRecord>& networks) const;
    // The record to send when the device does not list it (a hidden network): the bytes given,
    // or the UTF-8 of the name.
    protocol::AccessPointRecord Unlisted() const;
};

// One device to provision and the network it joins.
struct Target {
    std::shared_ptr<platform::DeviceInformation> record;
    WantedNetwork network;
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
    QString ssid;  // the wanted network as shown
    Outcome outcome = At(Step::None, OutcomeKind::Cancelled);
    int attempts = 0;
    double seconds = 0;
    QString message;  // MessageFor(outcome)
    // Some attempt wrote the configuration to the device: whatever came after, it has it.
    bool sent = false;
    bool Ok() const { return outcome.Ok(); }
};

// Where the work on one device of a run stands, for a face that follows every device.
enum class FleetStage { Waiting, Pairing, Connecting, Scanning, Joining, Retrying };
// "waiting", "pairing", ..., for logs and scripts.
QString MachineName(FleetStage stage);
struct FleetProgress {
    FleetStage stage = FleetStage::Waiting;
    int attempt = 1;
    Outcome outcome;       // Retrying: the failure that is tried again
    qint64 retryInMs = 0;  // Retrying: the wait before the next attempt
};

// Provisions many launch monitors with bounded concurrency: at most `parallel` at once (one
// adapter holds only a handful of links), retrying a transient failure (IsTransient) with a short
// backoff and never a wrong password. Rows come back in the order of the targets. An attempt that
// wrote the configuration and got no result is not hidden by a later attempt that never got as
// far: the row then tells the first.
class Fleet {
public:
    Fleet(FleetOptions options, MonitorFactory factory);

    // Each is called on the thread the run is on. The session's own messages, as the window's
    // status line would show them:
    std::function<void(const Target&, const QString& text, MessageKind kind)> onMessage;
    // Each device's steps as values, in order, before its result; each also goes to the
    // device's log (qxprov.run) for the diagnostics report.
    std::function<void(const Target&, const FleetProgress&)> onProgress;
    std::function<void(const ReportRow&)> onResult;
    // Something the operator should know that does not stop the device (a password left out).
    std::function<void(const Target&, const QString& text)> onWarning;
    // A device that Interrupt() closed.
    std::function<void(const Target&)> onClosed;

    QCoro::Task<QList<ReportRow>> Run(QList<Target> targets);
    // Closes every open device; attempts in progress end as cancelled, none starts anew.
    QCoro::Task<> Interrupt();
    bool Interrupted() const { return interrupted_; }

    // Takes the device on as the window does: released when it reports a connection, refused
    // when neither connectable nor connected, paired when not paired yet (`pairingStarted` is
    // called then).
    static QCoro::Task<Outcome> Pair(std::shared_ptr<platform::DeviceInformation> record,
                                     std::function<void()> pairingStarted = {});

private:
    QCoro::Task<> Worker(std::shared_ptr<std::vector<Target>> targets,
                         std::shared_ptr<QList<ReportRow>> rows);
    QCoro::Task<> Provision(const Target& target, ReportRow& row);
    QCoro::Task<Outcome> Attempt(const Target& target, int attempt);
    void Tell(const Target& target, const FleetProgress& progress);

    FleetOptions options_;
    MonitorFactory factory_;
    qsizetype next_ = 0;
    bool interrupted_ = false;
    bool closing_ = false;  // Interrupt() is closing the open devices
    struct Open {
        const Target* target;
        std::shared_ptr<Monitor> monitor;
    };
    std::vector<Open> open_;
};

}  // namespace provisioning
