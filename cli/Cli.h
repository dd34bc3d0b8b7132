#pragma once

#include "cli/Options.h"
#include "cli/Output.h"
#include "cli/Secret.h"
#include "provisioning/Fleet.h"
#include "provisioning/Monitor.h"

#include "cli/Live.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonObject>

#include <memory>

namespace cli {

using provisioning::Fleet;
using provisioning::Monitor;
using provisioning::MonitorFactory;
using provisioning::OpenMonitor;
using provisioning::Outcome;

// Exit codes, as README documents them.
namespace exitcode {
inline constexpr int Done = 0;
inline constexpr int DeviceFailed = 1;
inline constexpr int Usage = 2;
inline constexpr int NoRadio = 3;
inline constexpr int Interrupted = 130;
}  // namespace exitcode

// The exit code a failed outcome stands for: a radio or adapter problem, an ambiguous name the
// operator gave, or a device that failed.
int ExitCodeFor(const Outcome& outcome);

// Runs one command of qxprov-cli on the selected Bluetooth backend.
class Program {
public:
    // Without a factory, monitors over the session that connect with only what the command
    // reports.
    Program(Options options, Output& output, MonitorFactory factory = {});

    QCoro::Task<int> Run();
    // Ctrl+C: closes every open device; Run then ends with exitcode::Interrupted.
    QCoro::Task<> Interrupt();
    // A line for the operator above the live lines of a run (or alone without one).
    void Note(const QString& line);

private:
    QCoro::Task<int> Scan(const QList<struct Seen>& seen);
    QCoro::Task<int> Single(const QList<struct Seen>& seen);
    QCoro::Task<int> Provision(const QList<struct Seen>& seen);
    // What can be checked without a device: the options' files, and for provision the plan and
    // the passwords (read, the prompt's included). The error text, empty when all is well.
    QString Prepare();
    int Finish(int code) const;
    QJsonObject RunOptions() const;

    // provision: each row to run with its password, as Prepare() read them; with --all the
    // rows come from the discovery pass.
    struct Planned {
        PlanRow row;
        PasswordResult password;
    };
    QList<Planned> planned_;
    PasswordResult shared_;  // the run's password, when a row has none of its own

    Options options_;
    Output& output_;
    MonitorFactory factory_;
    std::shared_ptr<Monitor> monitor_;  // networks, status
    std::shared_ptr<platform::DeviceInformation> monitorRecord_;
    bool monitorClosed_ = false;
    std::shared_ptr<Fleet> fleet_;  // provision
    std::function<void()> stopDiscovery_;
    bool interrupted_ = false;
    QDateTime started_;
    QElapsedTimer startedTimer_;
    ViewOptions viewOptions_;
    FleetView* view_ = nullptr;  // while provision runs
};

}  // namespace cli
