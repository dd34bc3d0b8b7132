#include "cli/Cli.h"

#include "cli/Discovery.h"
#include "cli/Report.h"
#include "cli/Secret.h"
#include "cli/Text.h"
#include "provisioning/WifiRules.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonValue>

#include <algorithm>

namespace cli {

using provisioning::ReportRow;
using provisioning::Target;

namespace {

QString Yes(bool value) {
    return value ? Text::tr("yes") : Text::tr("no");
}

QJsonObject Tagged(const QString& event, const platform::DeviceInformation& record) {
    return QJsonObject{{QStringLiteral("event"), event},
                       {QStringLiteral("device"), record.Name()},
                       {QStringLiteral("id"), record.Id()}};
}

}  // namespace

int ExitCodeFor(const Outcome& outcome) {
    if (provisioning::IsRadioProblem(outcome)) {
        return exitcode::NoRadio;
    }
    // What the operator gave must be mended: a name that only --ssid-hex can tell apart, a
    // password that the network does not take.
    if (outcome.kind == provisioning::OutcomeKind::NetworkAmbiguous ||
        outcome.kind == provisioning::OutcomeKind::InvalidPassword) {
        return exitcode::Usage;
    }
    return outcome.Ok() ? exitcode::Done : exitcode::DeviceFailed;
}

Program::Program(Options options, Output& output, MonitorFactory factory)
    : options_(std::move(options)), output_(output), factory_(std::move(factory)) {}

int Program::Finish(int code) const {
    return interrupted_ ? exitcode::Interrupted : code;
}

QCoro::Task<> Program::Interrupt() {
    interrupted_ = true;
    if (stopDiscovery_) {
        stopDiscovery_();
    }
    if (fleet_) {
        co_await fleet_->Interrupt();
    }
    if (monitor_ && !monitorClosed_) {
        co_await monitor_->Close();
        output_.Event(Tagged(QStringLiteral("closed"), *monitorRecord_));
    }
}

QString Program::Prepare() {
    // Found out before a venue's run rather than after it.
    if (!options_.reportFile.isEmpty()) {
        const QString unwritable = CheckReport(options_.reportFile);
        if (!unwritable.isEmpty()) {
            return unwritable;
        }
    }
    if (!options_.diagnosticsFile.isEmpty()) {
        const QString unwritable = CheckWritable(options_.diagnosticsFile);
        if (!unwritable.isEmpty()) {
            return Text::tr("Cannot write the diagnostics report %1: %2")
                .arg(options_.diagnosticsFile, unwritable);
        }
    }
    if (options_.command != Command::Provision) {
        return {};
    }
    using provisioning::WifiRules;
    if (!options_.fromFile.isEmpty()) {
        QString error;
        const QList<PlanRow> rows = ReadPlan(options_.fromFile, &error);
        if (!error.isEmpty()) {
            return error;
        }
        for (const PlanRow& row : rows) {
            const QString problem = WifiRules::SsidProblem(row.ssid);
            if (!problem.isEmpty()) {
                return Text::tr("%1 line %2: %3").arg(options_.fromFile).arg(row.line).arg(problem);
            }
            planned_.append(Planned{row, {}});
        }
    } else {
        const QString problem = WifiRules::SsidProblem(options_.ssid);
        if (!problem.isEmpty()) {
            return problem;
        }
        for (const QString& device : options_.devices) {
            planned_.append(Planned{PlanRow{device, options_.ssid, {}, 0}, {}});
        }
    }
    // Each password is read and checked once, before any device: the prompt's as well, so an
    // operator types it at the start of a venue's run and not after its discovery pass.
    std::optional<QString> ssidAsked = options_.all ? std::optional(options_.ssid) : std::nullopt;
    for (Planned& planned : planned_) {
        if (planned.row.passwordFile.isEmpty()) {
            ssidAsked = ssidAsked.value_or(planned.row.ssid);
            continue;
        }
        planned.password = ReadPasswordFile(planned.row.passwordFile);
        if (!planned.password.password) {
            return planned.password.error;
        }
        const QString problem = WifiRules::PasswordProblem(
            *planned.password.password,
            Text::tr("The password in %1").arg(planned.row.passwordFile), options_.force);
        if (!problem.isEmpty()) {
            return problem;
        }
    }
    if (ssidAsked) {
        shared_ = ReadPassword(PasswordSource{options_.passwordFile, options_.passwordStdin},
                               Text::tr("Password for %1: ").arg(Plain(*ssidAsked)));
        if (!shared_.password) {
            return shared_.error;
        }
        const QString problem =
            WifiRules::PasswordProblem(*shared_.password, Text::tr("The password"), options_.force);
        if (!problem.isEmpty()) {
            return problem;
        }
    }
    return {};
}

QCoro::Task<int> Program::Run() {
    const QString problem = Prepare();
    if (!problem.isEmpty()) {
        output_.Error(problem);
        co_return exitcode::Usage;
    }
    output_.Progress({}, Text::tr("looking for launch monitors..."));
    const DiscoveryResult discovered = co_await Discover(options_.seconds, &stopDiscovery_);
    if (!discovered.failure.isEmpty()) {
        output_.Error(discovered.failure);
        co_return Finish(discovered.radioOff ? exitcode::NoRadio : exitcode::DeviceFailed);
    }
    if (interrupted_) {
        co_return Finish(exitcode::Interrupted);
    }
    switch (options_.command) {
        case Command::Scan:
            co_return co_await Scan(discovered.devices);
        case Command::Networks:
        case Command::Status:
            co_return co_await Single(discovered.devices);
        case Command::Provision:
            co_return co_await Provision(discovered.devices);
    }
    co_return exitcode::Usage;
}

QCoro::Task<int> Program::Scan(const QList<Seen>& seen) {
    QList<QStringList> rows;
    for (const Seen& device : seen) {
        const auto& record = *device.record;
        const bool paired = device.record->Pairing().IsPaired();
        QJsonObject event = Tagged(QStringLiteral("device"), record);
        event.insert(QStringLiteral("name"), record.Name());
        event.remove(QStringLiteral("device"));
        event.insert(QStringLiteral("paired"), paired);
        event.insert(QStringLiteral("signal"),
                     device.signal ? QJsonValue(*device.signal) : QJsonValue());
        output_.Event(event);
        rows.append({record.Name(), record.Id(), Yes(paired),
                     device.signal ? QStringLiteral("%1 dBm").arg(*device.signal) : QString()});
    }
    output_.Table({Text::tr("NAME"), Text::tr("ID"), Text::tr("PAIRED"), Text::tr("SIGNAL")}, rows);
    co_return Finish(exitcode::Done);
}

QCoro::Task<int> Program::Single(const QList<Seen>& seen) {
    const Resolved resolved = Resolve(seen, options_.devices.first());
    if (!resolved.record) {
        output_.Error(resolved.error);
        co_return Finish(exitcode::Usage);
    }
    const auto record = resolved.record;
    auto fail = [&](const Outcome& result) {
        output_.Error(record->Name() + QStringLiteral(": ") + provisioning::MessageFor(result));
        return Finish(ExitCodeFor(result));
    };
    const Outcome paired = co_await Fleet::Pair(
        record, [&] { output_.Progress(record->Name(), Text::tr("pairing")); });
    if (!paired.Ok()) {
        co_return fail(paired);
    }
    if (interrupted_) {
        co_return Finish(exitcode::Interrupted);  // Ctrl+C came while it paired: not opened
    }
    monitor_ = factory_(record->Id());
    monitorRecord_ = record;
    monitor_->onMessage = [this, record](const QString& text, provisioning::MessageKind kind) {
        if (interrupted_) {
            return;  // what the device reports as it is closed under Ctrl+C
        }
        output_.Progress(record->Name(), text);
        QJsonObject event = Tagged(QStringLiteral("message"), *record);
        event.insert(QStringLiteral("kind"), kind == provisioning::MessageKind::Error
                                                 ? QStringLiteral("error")
                                                 : QStringLiteral("info"));
        event.insert(QStringLiteral("text"), text);
        output_.Event(event);
    };
    output_.Progress(record->Name(), Text::tr("connecting"));
    Outcome result = co_await monitor_->Open();
    QList<protocol::AccessPointRecord> networks;
    if (result.Ok() && options_.command == Command::Networks) {
        output_.Progress(record->Name(), Text::tr("scanning"));
        result = co_await monitor_->Scan(&networks);
    }
    const std::optional<protocol::BatteryLevel> battery = monitor_->Battery();
    const auto status = monitor_->WifiStatus();
    // In the operator's language; without a translation (--json) as the device's codes name it.
    const QString wifi =
        status ? QCoreApplication::translate("protocol", status->text.toUtf8().constData())
               : QString();
    // The battery level is what `status` is asked for: a read that failed is said as such.
    std::optional<Outcome> batteryProblem;
    for (const Outcome& reported : monitor_->Reports()) {
        if (reported.step == provisioning::Step::BatteryLevel && !reported.Ok()) {
            batteryProblem = reported;
        }
    }
    co_await monitor_->Close();
    monitorClosed_ = true;
    if (interrupted_) {
        co_return Finish(exitcode::Interrupted);
    }
    if (!result.Ok()) {
        co_return fail(result);
    }
    if (options_.command == Command::Status) {
        QJsonObject event = Tagged(QStringLiteral("status"), *record);
        event.insert(QStringLiteral("battery"),
                     battery ? QJsonValue(battery->percent) : QJsonValue());
        if (batteryProblem) {
            event.insert(QStringLiteral("battery_error"),
                         provisioning::MachineName(batteryProblem->kind));
        }
        event.insert(QStringLiteral("wifi"), wifi);
        output_.Event(event);
        const QString batteryText = battery          ? battery->text
                                    : batteryProblem ? MessageFor(*batteryProblem)
                                                     : QString();
        output_.Table({Text::tr("DEVICE"), Text::tr("BATTERY"), Text::tr("WIFI")},
                      {{record->Name(), batteryText, wifi}});
        if (batteryProblem && !battery) {
            output_.Error(record->Name() + QStringLiteral(": ") + MessageFor(*batteryProblem));
            co_return Finish(exitcode::DeviceFailed);
        }
        co_return Finish(exitcode::Done);
    }
    QList<QStringList> rows;
    for (const protocol::AccessPointRecord& network : networks) {
        const QString security =
            protocol::SecurityTypeName(protocol::BleWifiSecurityType(network.security));
        const int bars = protocol::SignalBarsFor(network.quality);
        const QString hex = QString::fromLatin1(network.name.toHex());
        QJsonObject event = Tagged(QStringLiteral("network"), *record);
        event.insert(QStringLiteral("ssid"), network.ssid);
        // The name's own bytes: two networks may show alike and still be two.
        event.insert(QStringLiteral("ssid_hex"), hex);
        event.insert(QStringLiteral("security"), security);
        event.insert(QStringLiteral("bars"), bars);
        event.insert(QStringLiteral("quality"), network.quality);
        output_.Event(event);
        rows.append({network.ssid, hex,
                     QCoreApplication::translate("protocol", security.toUtf8().constData()),
                     QString(bars, QLatin1Char('#')), QString::number(network.quality)});
    }
    output_.Table({Text::tr("SSID"), Text::tr("HEX"), Text::tr("SECURITY"), Text::tr("BARS"),
                   Text::tr("QUALITY")},
                  rows);
    co_return Finish(exitcode::Done);
}

QCoro::Task<int> Program::Provision(const QList<Seen>& seen) {
    if (options_.all) {
        for (const Seen& device : seen) {
            planned_.append(Planned{PlanRow{device.record->Id(), options_.ssid, {}, 0}, {}});
        }
        if (planned_.isEmpty()) {
            output_.Error(Text::tr("No launch monitor is in range."));
            co_return Finish(exitcode::DeviceFailed);
        }
    }
    QList<Target> targets;
    QStringList errors;
    for (const Planned& planned : planned_) {
        const PlanRow& row = planned.row;
        const Resolved resolved = Resolve(seen, row.device);
        if (!resolved.record) {
            errors << resolved.error;
            continue;
        }
        // One device at two places in the plan would be opened twice at once and end on
        // whichever network came last, yet be reported connected to both.
        const auto same = [&](const Target& target) {
            return target.record->Id() == resolved.record->Id();
        };
        if (std::any_of(targets.cbegin(), targets.cend(), same)) {
            const QString twice = QStringLiteral("%1 (%2) is listed more than once.")
                                      .arg(resolved.record->Name(), resolved.record->Id());
            if (!errors.contains(twice)) {
                errors << twice;
            }
            continue;
        }
        const PasswordResult& password = row.passwordFile.isEmpty() ? shared_ : planned.password;
        // A plan file names networks by name; the command line may give the bytes.
        provisioning::WantedNetwork network{row.ssid, std::nullopt};
        if (options_.fromFile.isEmpty() && options_.ssidBytes) {
            network = provisioning::WantedNetwork{QString(), options_.ssidBytes};
        }
        targets.append(Target{resolved.record, network, password.password.value_or(QString()),
                              password.given});
    }
    if (!errors.isEmpty()) {
        for (const QString& error : errors) {
            output_.Error(error);
        }
        co_return Finish(exitcode::Usage);
    }

    fleet_ = std::make_shared<Fleet>(provisioning::FleetOptions{options_.parallel, options_.retries,
                                                                options_.backoffMs, options_.force},
                                     factory_);
    auto fleet = fleet_;
    fleet->onStep = [this](const Target& target, const QString& step) {
        output_.Progress(target.record->Name(), step);
        QJsonObject event = Tagged(QStringLiteral("step"), *target.record);
        event.insert(QStringLiteral("step"), step);
        output_.Event(event);
    };
    fleet->onMessage = [this](const Target& target, const QString& text,
                              provisioning::MessageKind kind) {
        output_.Progress(target.record->Name(), text);
        QJsonObject event = Tagged(QStringLiteral("message"), *target.record);
        event.insert(QStringLiteral("kind"), kind == provisioning::MessageKind::Error
                                                 ? QStringLiteral("error")
                                                 : QStringLiteral("info"));
        event.insert(QStringLiteral("text"), text);
        output_.Event(event);
    };
    fleet->onWarning = [this](const Target& target, const QString& text) {
        output_.Warning(target.record->Name() + QStringLiteral(": ") + text);
        QJsonObject event = Tagged(QStringLiteral("message"), *target.record);
        event.insert(QStringLiteral("kind"), QStringLiteral("warning"));
        event.insert(QStringLiteral("text"), text);
        output_.Event(event);
    };
    fleet->onClosed = [this](const Target& target) {
        output_.Event(Tagged(QStringLiteral("closed"), *target.record));
    };
    fleet->onResult = [this](const ReportRow& row) {
        output_.Progress(row.device, provisioning::MachineName(row.outcome.kind) +
                                         QStringLiteral(": ") + RowMessage(row));
        QJsonObject event = RowJson(row);
        event.insert(QStringLiteral("event"), QStringLiteral("result"));
        output_.Event(event);
    };
    QElapsedTimer elapsed;
    elapsed.start();
    const QList<ReportRow> rows = co_await fleet->Run(targets);

    int connected = 0;
    int code = exitcode::Done;
    QList<QStringList> table;
    for (const ReportRow& row : rows) {
        connected += row.Ok() ? 1 : 0;
        // The radio before a name that must be told apart, before a device that failed: the
        // codes' own order.
        code = std::max(code, ExitCodeFor(row.outcome));
        if (row.outcome.kind == provisioning::OutcomeKind::NetworkAmbiguous) {
            output_.Error(row.device + QStringLiteral(": ") + RowMessage(row));
        }
        table.append({row.device, provisioning::MachineName(row.outcome.kind),
                      QString::number(row.attempts),
                      QStringLiteral("%1 s").arg(row.seconds, 0, 'f', 1), RowMessage(row)});
    }
    output_.Table({Text::tr("DEVICE"), Text::tr("RESULT"), Text::tr("ATTEMPTS"), Text::tr("TIME"),
                   Text::tr("MESSAGE")},
                  table);
    output_.Event(QJsonObject{{QStringLiteral("event"), QStringLiteral("summary")},
                              {QStringLiteral("connected"), connected},
                              {QStringLiteral("failed"), int(rows.size()) - connected},
                              {QStringLiteral("seconds"), double(elapsed.elapsed()) / 1000.0}});
    // A script reads the report it asked for: one that is missing is no success.
    bool reported = true;
    if (!options_.reportFile.isEmpty()) {
        const QString error = WriteReport(options_.reportFile, rows);
        if (!error.isEmpty()) {
            output_.Error(error);
            reported = false;
        }
    }
    co_return Finish(code == exitcode::Done && !reported ? exitcode::DeviceFailed : code);
}

}  // namespace cli
