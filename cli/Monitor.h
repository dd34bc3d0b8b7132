#pragma once

#include "protocol/WifiTypes.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace cli {

// How a step on a launch monitor ended. The runner retries the transient ones.
enum class Failure {
    None,
    Unreachable,  // could not open or reach the device, or the adapter refused one more link
    LinkLost,     // the link dropped while the device was busy
    Timeout,      // the device did not answer or report in time
    RadioOff,
    WrongPassword,    // the device reported "Failed to Connect"
    NetworkError,     // the device reported "Error" (network out of range) or another end
    NotSeen,          // the device does not see the network and --force was not given
    InvalidPassword,  // the network the device listed does not take the password (or none)
    PairingRefused,
    NotLaunchMonitor,  // no launch monitor service, or a part of it missing
    Interrupted,
};

bool IsTransient(Failure failure);
QString FailureName(Failure failure);  // "unreachable", "link-lost", ...

struct StepResult {
    Failure failure = Failure::None;
    QString message;
    bool Ok() const { return failure == Failure::None; }
};

struct Network {
    QString ssid;
    QString security;  // "None", "WPA2", ... or the number the device sent
    int bars = 0;      // 1..5
    int quality = 0;   // 0..255 as the device reports it
    std::optional<protocol::BleWifiSecurityType> type;  // none: not known
};

// One launch monitor, opened through the provisioning session. Every step ends: by the
// device's answer, by a lost link or by a deadline.
class Monitor {
public:
    virtual ~Monitor() = default;

    // The session's own messages, as the window would show them on its status line.
    std::function<void(const QString& text, bool error)> onMessage;

    // The connect sequence: open, services, characteristics, battery and status.
    virtual QCoro::Task<StepResult> Open() = 0;
    virtual std::optional<int> Battery() const = 0;  // percent
    virtual QString WifiStatus() const = 0;          // "Idle", "Connected", ...
    // Asks the device to scan and gives the networks it sees.
    virtual QCoro::Task<StepResult> Scan(QList<Network>* networks) = 0;
    // Writes the network and follows the device's status to "Connected" or a failure.
    virtual QCoro::Task<StepResult> Join(QString ssid, QString password) = 0;
    // Unsubscribes and closes the device. Safe to call at any time, also while a step runs
    // (which then ends as Interrupted), and more than once.
    virtual QCoro::Task<> Close() = 0;
};

using MonitorFactory = std::function<std::unique_ptr<Monitor>(const QString& deviceId)>;
// Monitors over the provisioning session, on the selected Bluetooth backend.
std::unique_ptr<Monitor> OpenMonitor(const QString& deviceId);

}  // namespace cli
