#pragma once

#include "protocol/Codecs.h"
#include "provisioning/Outcome.h"
#include "provisioning/Session.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace provisioning {

// One launch monitor, worked on step by step by the fleet runner and the command line. Every
// step ends with an Outcome: by the device's answer, by a lost link or by a deadline.
class Monitor {
public:
    virtual ~Monitor() = default;

    // The session's own messages, as the window would show them on its status line.
    std::function<void(const QString& text, MessageKind kind)> onMessage;

    // The connect sequence: open, services, characteristics, battery and status. Done when the
    // device can scan and join.
    virtual QCoro::Task<Outcome> Open() = 0;
    virtual std::optional<protocol::BatteryLevel> Battery() const = 0;
    virtual std::optional<protocol::ConnectionStatus> WifiStatus() const = 0;
    // What each step of the last Open() reported, in order (a failed battery read among them).
    virtual QList<Outcome> Reports() const = 0;
    // Asks the device to scan and gives the networks it sees, each with the bytes it named it by.
    virtual QCoro::Task<Outcome> Scan(QList<protocol::AccessPointRecord>* networks) = 0;
    // Writes the network and follows the device's status to "Connected" or a failure.
    virtual QCoro::Task<Outcome> Join(protocol::AccessPointRecord network, QString password) = 0;
    // Unsubscribes and closes the device. Safe to call at any time, also while a step runs
    // (which then ends as Cancelled), and more than once.
    virtual QCoro::Task<> Close() = 0;
};

using MonitorFactory = std::function<std::unique_ptr<Monitor>(const QString& deviceId)>;
// Monitors over the provisioning session, on the selected Bluetooth backend: with the window's
// whole connect sequence, or with `sequence`.
std::unique_ptr<Monitor> OpenMonitor(const QString& deviceId);
MonitorFactory MonitorsWith(Sequence sequence);

}  // namespace provisioning
