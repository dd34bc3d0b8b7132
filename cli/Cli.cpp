/*
 * Turns parsed options into one command run and an exit code. Run first checks what needs no
 * device, then looks for devices, then hands the found list to Scan, Single or Provision. Single
 * drives one monitor itself, while Provision builds a list of targets and leaves them to a Fleet,
 * merging its results back into the plan's order. Results go out twice, as JSON events and as
 * tables or notes for people. Interrupt runs alongside these coroutines: it sets a shared flag and
 * closes what is open, and the commands test that flag after their waits and end with the
 * interrupted code.
 */
#include "cli/Cli.h"

#include "cli/Discovery.h"
#include "cli/Live.h"
#include "cli/Report.h"
#include "cli/Secret.h"
#include "cli/Text.h"
#include "platform/Logging.h"
#include "provisioning/WifiRules.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonValue>
#include <QMap>

#include <algorithm>

namespace cli {

using provisioning::ReportRow;
using provisioning::Target;

namespace {

// Translated, so for tables only; the JSON events carry the bool itself.
QString Yes(bool value) {
    return value ? Text::tr("yes") : Text::tr("no");
}

// The common start of the events about one device: callers insert their own fields into the
// returned object. The id goes in beside the name so that devices of the same name can be told
// apart.
QJsonObject Tagged(const QString& event, const platform::DeviceInformation& record) {
    return QJsonObject{{QStringLiteral("event"), event},
                       {QStringLiteral("device"), record.Name()},
                       {QStringLiteral("id"), record.Id()}};
}

}  // namespace

int ExitCodeFor(const Outcome& outcome) {
    // Tested before the outcome's kind, so a radio problem gives NoRadio whatever kind it came
    // with.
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

namespace {
// The connect sequence a command needs: status reports the battery and the Wi-Fi status, the
// others only what the scan and the join give.
provisioning::Sequence SequenceFor(Command command) {
    provisioning::Sequence sequence = provisioning::Sequence::ResultOnly();
    if (command == Command::Status) {
        // Both reads are switched on here because Single takes the battery level and the Wi-Fi
        // status from the monitor after Open, with no further request of its own.
        sequence.battery = true;
        sequence.readStatus = true;
        sequence.scanFirst = false;  // it neither scans nor joins
        sequence.follow = false;
    }
    return sequence;
}
}  // namespace

// The initializers depend on the order of the members in the class: options_ is declared before
// factory_, so SequenceFor reads the command from the member already filled. The parameter has
// been moved from by then. A factory passed in is used as it is, and SequenceFor is not consulted.
Program::Program(Options options, Output& output, MonitorFactory factory)
    : options_(std::move(options)),
      output_(output),
      factory_(factory ? std::move(factory)
                       : provisioning::MonitorsWith(SequenceFor(options_.command))),
      started_(QDateTime::currentDateTimeUtc()) {
    // started_ holds the time of day for the report; the duration comes from this timer. It starts
    // at construction, so the reported time includes the password prompt and the discovery pass.
    startedTimer_.start();
    viewOptions_.terminal = IsTerminal(stderr) && !options_.verbose;
    // NO_COLOR set to anything but empty turns colour off, unless asked for by name.
    const bool noColor = !qEnvironmentVariableIsEmpty("NO_COLOR");
    // Always wins over NO_COLOR and over a redirected stderr. With Auto, NO_COLOR=1 or stderr sent
    // to a file gives plain text.
    viewOptions_.color = options_.color == Options::Color::Always ||
                         (options_.color == Options::Color::Auto && IsTerminal(stderr) && !noColor);
    viewOptions_.quiet = options_.quiet;
}

// An interrupt replaces whatever code was reached, Done included, so a run cut short ends with 130
// even if its last step succeeded.
int Program::Finish(int code) const {
    return interrupted_ ? exitcode::Interrupted : code;
}

QCoro::Task<> Program::Interrupt() {
    // Set before the first co_await: closing a device can resume Run's coroutine, which must
    // already see the flag, or it would report the closing as a device failure.
    interrupted_ = true;
    // Empty until a discovery pass has been given it to fill, hence the test. The three steps here
    // cover the stages Run may be in when Ctrl+C comes.
    if (stopDiscovery_) {
        stopDiscovery_();
    }
    if (fleet_) {
        co_await fleet_->Interrupt();
    }
    // Only Single sets monitor_ and only Provision sets fleet_, so at most one of the two is
    // closed here. monitorRecord_ is set right after monitor_ with no suspension between them, so
    // it can be dereferenced whenever monitor_ is set.
    if (monitor_ && !monitorClosed_) {
        co_await monitor_->Close();
        output_.Event(Tagged(QStringLiteral("closed"), *monitorRecord_));
    }
}

// Works from the cheapest check to the one that needs the operator: output files, then the network
// names, then the passwords. It stops at the first problem and returns its text. For provision it
// also fills planned_ and shared_, which Provision relies on.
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
    // The other commands have no plan and no password, so planned_ and shared_ stay empty for
    // them.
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
        // The whole plan is refused for one bad name, with its line number, so a mistake in the
        // last row is found before the first device is touched.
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
            // Keeps the first network that needs the shared password, for the prompt's text. If
            // rows for A and B both lack a password file, the prompt names A and the one password
            // serves both.
            ssidAsked = ssidAsked.value_or(planned.row.ssid);
            continue;
        }
        planned.password = ReadPasswordFile(planned.row.passwordFile);
        // An unset password means that the reading failed. Past this loop, each row with a file of
        // its own holds a password.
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
    // Skipped when each row has its own password file, so such a run asks for nothing. With --all
    // it is set from the start, as the rows do not exist yet.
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
    // Nothing has been opened at this point, so the function can return at once without cleaning
    // up.
    if (!problem.isEmpty()) {
        output_.Error(problem);
        co_return exitcode::Usage;
    }
    output_.Progress({}, Text::tr("looking for launch monitors..."));
    // Interrupt calls stopDiscovery_ to end the pass early. The pass is given the member's
    // address, so this Program must outlive it.
    const DiscoveryResult discovered = co_await Discover(options_.seconds, &stopDiscovery_);
    if (!discovered.failure.isEmpty()) {
        output_.Error(discovered.failure);
        co_return Finish(discovered.radioOff ? exitcode::NoRadio : exitcode::DeviceFailed);
    }
    // A pass that was stopped may come back without a failure; without this test the command would
    // go on to pair or open devices after Ctrl+C.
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
        // This event gives the name under "name", so the "device" key that Tagged put in is taken
        // out again.
        event.remove(QStringLiteral("device"));
        event.insert(QStringLiteral("paired"), paired);
        // A device without a signal reading gets a JSON null, so the key is present in every
        // device event; its table cell is left empty.
        event.insert(QStringLiteral("signal"),
                     device.signal ? QJsonValue(*device.signal) : QJsonValue());
        output_.Event(event);
        rows.append({record.Name(), record.Id(), Yes(paired),
                     device.signal ? QStringLiteral("%1 dBm").arg(*device.signal) : QString()});
    }
    output_.Table({Text::tr("NAME"), Text::tr("ID"), Text::tr("PAIRED"), Text::tr("SIGNAL")}, rows);
    co_return Finish(exitcode::Done);
}

// Takes one device through resolving, pairing, opening, an optional network scan and closing, and
// prints the result only after the closing. It needs at least one entry in options_.devices, as
// first() has no fallback.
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
    // Kept in a member and not a local, so that Interrupt can close the device while this
    // coroutine waits.
    monitor_ = factory_(record->Id());
    monitorRecord_ = record;
    // Set before Open so that messages sent during the connecting are not lost. The record is
    // captured by value, so the handler holds its own reference to it.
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
        // A failed scan replaces the result of Open, so both failures go through the same closing
        // and the same error path below.
        result = co_await monitor_->Scan(&networks);
    }
    // Taken into locals before Close, since the output that uses them comes after it.
    const std::optional<protocol::BatteryLevel> battery = monitor_->Battery();
    const auto status = monitor_->WifiStatus();
    // In the operator's language; without a translation (--json) as the device's codes name it.
    const QString wifi =
        status ? QCoreApplication::translate("protocol", status->text.toUtf8().constData())
               : QString();
    // The battery level is what `status` is asked for: a read that failed is said as such.
    std::optional<Outcome> batteryProblem;
    // Goes through the whole list, so the last failed battery report is the one kept.
    for (const Outcome& reported : monitor_->Reports()) {
        if (reported.step == provisioning::Step::BatteryLevel && !reported.Ok()) {
            batteryProblem = reported;
        }
    }
    // Runs before the result is looked at, so a device whose opening or scan failed is closed too.
    co_await monitor_->Close();
    // From here on Interrupt leaves the monitor alone and does not send a "closed" event for it.
    monitorClosed_ = true;
    // Tested before the result: a step that failed because Ctrl+C closed the device must end as
    // interrupted and print no device error.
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
        // Tells the two empty cases apart: a null battery with battery_error was a failed read, a
        // null battery alone means that no level and no failure were reported.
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
        // Only a missing level fails the command. If a level was read and a failure was reported
        // as well, the command still ends with Done; the Wi-Fi status is printed in either case.
        if (batteryProblem && !battery) {
            output_.Error(record->Name() + QStringLiteral(": ") + MessageFor(*batteryProblem));
            co_return Finish(exitcode::DeviceFailed);
        }
        co_return Finish(exitcode::Done);
    }
    QList<QStringList> rows;
    for (const protocol::AccessPointRecord& network : networks) {
        // Left untranslated for the event, so scripts see the same word in any language; only the
        // table cell below is translated.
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
        // The bars are drawn by repeating a character: 3 gives "###" and 0 gives an empty cell.
        rows.append({network.ssid, hex,
                     QCoreApplication::translate("protocol", security.toUtf8().constData()),
                     QString(bars, QLatin1Char('#')), QString::number(network.quality)});
    }
    output_.Table({Text::tr("SSID"), Text::tr("HEX"), Text::tr("SECURITY"), Text::tr("BARS"),
                   Text::tr("QUALITY")},
                  rows);
    co_return Finish(exitcode::Done);
}

// Resolves the whole plan first, and starts the fleet only if no row has an error that must be
// mended. Rows out of range skip the fleet and rejoin its results afterwards, so the table and the
// report follow the plan.
QCoro::Task<int> Program::Provision(const QList<Seen>& seen) {
    if (options_.all) {
        for (const Seen& device : seen) {
            // The rows are made from ids and then pass through the same resolving and duplicate
            // check as typed ones. They have no password file, so they use shared_.
            planned_.append(Planned{PlanRow{device.record->Id(), options_.ssid, {}, 0}, {}});
        }
        if (planned_.isEmpty()) {
            output_.Error(Text::tr("No launch monitor is in range."));
            co_return Finish(exitcode::DeviceFailed);
        }
    }
    // Rows in the plan's order: a device not in range keeps its place as not-found.
    struct Place {
        std::optional<qsizetype> target;
        ReportRow missing;
    };
    // One entry for each row to report, holding either an index into targets or a finished
    // not-found row. For A out of range with B and C in range, places holds A's row, 0 and 1,
    // while targets holds B and C.
    QList<Place> places;
    QList<Target> targets;
    QStringList errors;
    for (const Planned& planned : planned_) {
        const PlanRow& row = planned.row;
        const Resolved resolved = Resolve(seen, row.device);
        // Only a device that was not found becomes a row of its own. Other resolving errors are
        // collected below and stop the run.
        if (!resolved.record && resolved.notFound) {
            // The others are provisioned all the same; this row is reported.
            const QString where = options_.fromFile.isEmpty() ? resolved.error
                                                              : Text::tr("%1 line %2: %3")
                                                                    .arg(options_.fromFile)
                                                                    .arg(row.line)
                                                                    .arg(resolved.error);
            ReportRow missing;
            missing.device = row.device;
            missing.ssid = row.ssid;
            missing.outcome = provisioning::At(provisioning::Step::Discovery,
                                               provisioning::OutcomeKind::NotFound);
            missing.outcome.detail = where;
            missing.message = where;
            places.append(Place{std::nullopt, missing});
            continue;
        }
        if (!resolved.record) {
            errors << resolved.error;
            continue;
        }
        // One device at two places in the plan would be opened twice at once and end on
        // whichever network came last, yet be reported connected to both.
        const auto same = [&](const Target& target) {
            return target.record->Id() == resolved.record->Id();
        };
        // Compared by the resolved id, so a device listed once by name and once by id is caught
        // too.
        if (std::any_of(targets.cbegin(), targets.cend(), same)) {
            const QString twice = QStringLiteral("%1 (%2) is listed more than once.")
                                      .arg(resolved.record->Name(), resolved.record->Id());
            // A device listed three times is still reported once.
            if (!errors.contains(twice)) {
                errors << twice;
            }
            continue;
        }
        const PasswordResult& password = row.passwordFile.isEmpty() ? shared_ : planned.password;
        // A plan file names networks by name; the command line may give the bytes.
        provisioning::WantedNetwork network{row.ssid, std::nullopt};
        // Given bytes take the place of the name, which is left empty so that the network is
        // chosen by one of them only.
        if (options_.fromFile.isEmpty() && options_.ssidBytes) {
            network = provisioning::WantedNetwork{QString(), options_.ssidBytes};
        }
        // The size is read before the append below, which makes it the index of the target about
        // to be added; swapping the two lines would point each place one too far.
        places.append(Place{targets.size(), {}});
        targets.append(Target{resolved.record, network, password.password.value_or(QString()),
                              password.given});
    }
    if (targets.isEmpty() && errors.isEmpty()) {
        // Not one of them in range: likely the wrong place, or the wrong file.
        for (const Place& place : places) {
            output_.Error(place.missing.message);
        }
        co_return Finish(exitcode::Usage);
    }
    // One such error stops the run for the good rows as well. No device has been opened yet, so
    // the command can be mended and run again from the start. All errors are printed, not just the
    // first.
    if (!errors.isEmpty()) {
        for (const QString& error : errors) {
            output_.Error(error);
        }
        co_return Finish(exitcode::Usage);
    }

    // Lives in this coroutine's frame, and both view_ and the fleet's handlers refer to it, so it
    // has to last until the fleet's run is over.
    FleetView view(viewOptions_);
    view_ = &view;
    for (const Place& place : places) {
        if (!place.target) {
            view.Note(place.missing.message);
        }
    }
    // Held in a member so that Interrupt can reach the devices that are open. It uses the same
    // factory as Single, so a factory given to the constructor serves both paths.
    fleet_ = std::make_shared<Fleet>(provisioning::FleetOptions{options_.parallel, options_.retries,
                                                                options_.backoffMs, options_.force},
                                     factory_);
    auto fleet = fleet_;
    fleet->onProgress = [this, &view](const Target& target,
                                      const provisioning::FleetProgress& progress) {
        view.Changed(target, progress);
        QJsonObject event = Tagged(QStringLiteral("step"), *target.record);
        event.insert(QStringLiteral("step"), provisioning::MachineName(progress.stage));
        event.insert(QStringLiteral("attempt"), progress.attempt);
        // Only a retry carries these two fields: why the last attempt failed and how long the wait
        // is before the next.
        if (progress.stage == provisioning::FleetStage::Retrying) {
            event.insert(QStringLiteral("after"), provisioning::MachineName(progress.outcome.kind));
            event.insert(QStringLiteral("retry_in_ms"), progress.retryInMs);
        }
        output_.Event(event);
    };
    fleet->onMessage = [this](const Target& target, const QString& text,
                              provisioning::MessageKind kind) {
        // Step by step, for --verbose and the diagnostics report.
        qxlog::DeviceLine(target.record->Id(),
                          QStringLiteral("%1: %2").arg(Plain(target.record->Name()), text));
        QJsonObject event = Tagged(QStringLiteral("message"), *target.record);
        event.insert(QStringLiteral("kind"), kind == provisioning::MessageKind::Error
                                                 ? QStringLiteral("error")
                                                 : QStringLiteral("info"));
        event.insert(QStringLiteral("text"), text);
        output_.Event(event);
    };
    // Unlike the messages above, a warning is also shown to the operator. Plain() is applied to
    // what is shown, while the event carries the text as it came.
    fleet->onWarning = [this, &view](const Target& target, const QString& text) {
        view.Note(QStringLiteral("qxprov-cli: ") + Text::tr("warning: ") +
                  Plain(target.record->Name()) + QStringLiteral(": ") + Plain(text));
        QJsonObject event = Tagged(QStringLiteral("message"), *target.record);
        event.insert(QStringLiteral("kind"), QStringLiteral("warning"));
        event.insert(QStringLiteral("text"), text);
        output_.Event(event);
    };
    fleet->onClosed = [this](const Target& target) {
        output_.Event(Tagged(QStringLiteral("closed"), *target.record));
    };
    // Called for rows that the fleet ran; rows out of range do not pass here and are added when
    // the lists are merged below.
    fleet->onResult = [this, &view](const ReportRow& row) {
        view.Finished(row, ResultName(row), RowMessage(row));
        QJsonObject event = RowJson(row);
        event.insert(QStringLiteral("event"), QStringLiteral("result"));
        output_.Event(event);
    };
    // The first try counts as an attempt, so 2 retries are shown as 3 attempts.
    view.Begin(int(targets.size()), options_.retries + 1);
    // The merge below picks rows by index, so it depends on the result holding one row per target
    // in the order of targets.
    const QList<ReportRow> provisioned = co_await fleet->Run(targets);
    view.End();
    // Cleared once the live lines have ended, so that Note writes through output_ again and does
    // not reach a view that goes away with this frame.
    view_ = nullptr;
    QList<ReportRow> rows;
    for (const Place& place : places) {
        // For A out of range with B and C in range, this gives A's prepared row, then
        // provisioned[0], then provisioned[1].
        rows.append(place.target ? provisioned[*place.target] : place.missing);
    }

    int connected = 0;
    int code = exitcode::Done;
    QList<QStringList> table;
    QMap<QString, int> failures;
    for (const ReportRow& row : rows) {
        connected += row.Ok() ? 1 : 0;
        if (!row.Ok()) {
            failures[ResultName(row)] += 1;
        }
        // The radio before a name that must be told apart, before a device that failed: the
        // codes' own order.
        code = std::max(code, ExitCodeFor(row.outcome));
        if (row.outcome.kind == provisioning::OutcomeKind::NetworkAmbiguous) {
            output_.Error(row.device + QStringLiteral(": ") + RowMessage(row));
        }
        table.append({row.device, ResultName(row), QString::number(row.attempts),
                      QStringLiteral("%1 s").arg(row.seconds, 0, 'f', 1), RowMessage(row)});
    }
    output_.Table({Text::tr("DEVICE"), Text::tr("RESULT"), Text::tr("ATTEMPTS"), Text::tr("TIME"),
                   Text::tr("MESSAGE")},
                  table);
    // The elapsed time is read once, so the closing note, the report file and the summary event
    // agree on it.
    const RunInfo run{started_, startedTimer_.elapsed(), RunOptions()};
    // Counts rows that were never in range as failed, along with those the fleet could not
    // connect.
    const int failed = int(rows.size()) - connected;
    if (!options_.quiet) {
        // "27 connected, 3 failed (wrong password 2, unreachable 1) in 1 min 38 s"
        QList<std::pair<QString, int>> counted;
        for (auto it = failures.cbegin(); it != failures.cend(); ++it) {
            counted.append({it.key(), it.value()});
        }
        // The map yields its keys in alphabetical order and the sort is stable, so kinds with
        // equal counts stay alphabetical. Unreachable 1 and wrong-password 2 come out as wrong
        // password first.
        std::stable_sort(counted.begin(), counted.end(),
                         [](const auto& a, const auto& b) { return a.second > b.second; });
        QStringList kinds;
        for (const auto& [name, count] : counted) {
            // The hyphens are replaced in a copy, for reading only; the summary event below keeps
            // the names as they are.
            kinds << QStringLiteral("%1 %2")
                         .arg(QString(name).replace(QLatin1Char('-'), QLatin1Char(' ')))
                         .arg(count);
        }
        output_.Note(Text::tr("%1 connected, %2 failed").arg(connected).arg(failed) +
                     (kinds.isEmpty() ? QString()
                                      : QStringLiteral(" (") + kinds.join(QStringLiteral(", ")) +
                                            QLatin1Char(')')) +
                     QLatin1Char(' ') + Text::tr("in %1").arg(Duration(run.ms)));
    }
    // A script reads the report it asked for: one that is missing is no success.
    bool reported = true;
    if (!options_.reportFile.isEmpty()) {
        // A failed write is printed but does not end the function, so the summary event still goes
        // out.
        const QString error = WriteReport(options_.reportFile, rows, run);
        if (!error.isEmpty()) {
            output_.Error(error);
            reported = false;
        }
    }
    QJsonObject summary = RunJson(run);
    summary.insert(QStringLiteral("event"), QStringLiteral("summary"));
    summary.insert(QStringLiteral("connected"), connected);
    summary.insert(QStringLiteral("failed"), failed);
    QJsonObject kinds;
    for (auto it = failures.cbegin(); it != failures.cend(); ++it) {
        kinds.insert(it.key(), it.value());
    }
    summary.insert(QStringLiteral("failures"), kinds);
    // The last line: a script that reads up to it has read the whole run.
    output_.Event(summary);
    // A report that could not be written only turns 0 into 1; a run that already ended with 2 or 3
    // keeps its more telling code.
    co_return Finish(code == exitcode::Done && !reported ? exitcode::DeviceFailed : code);
}

QJsonObject Program::RunOptions() const {
    // What the run was asked, so that a report can be read without the command line; where the
    // password came from, never the password.
    QJsonObject asked{
        {QStringLiteral("command"), QStringLiteral("provision")},
        {QStringLiteral("parallel"), options_.parallel},
        {QStringLiteral("retries"), options_.retries},
        {QStringLiteral("backoff_ms"), options_.backoffMs},
        {QStringLiteral("force"), options_.force},
        {QStringLiteral("simulate"), options_.simulate},
    };
    // Empty values are left out, so a missing key means that the option was not given.
    const auto add = [&asked](const char* name, const QString& value) {
        if (!value.isEmpty()) {
            asked.insert(QLatin1String(name), value);
        }
    };
    if (!options_.devices.isEmpty()) {
        asked.insert(QStringLiteral("devices"), QJsonArray::fromStringList(options_.devices));
    }
    if (options_.all) {
        asked.insert(QStringLiteral("all"), true);
    }
    add("from", options_.fromFile);
    add("ssid", options_.ssid);
    if (options_.ssidBytes) {
        add("ssid_hex", QString::fromLatin1(options_.ssidBytes->toHex()));
    }
    // Records the path of the file and nothing of what it holds.
    add("password_file", options_.passwordFile);
    if (options_.passwordStdin) {
        asked.insert(QStringLiteral("password_stdin"), true);
    }
    add("report", options_.reportFile);
    if (options_.venue > 0) {
        asked.insert(QStringLiteral("venue"), options_.venue);
    }
    // Tested for being set and not for its value, so a given 0 is recorded too, unlike the venue
    // above.
    if (options_.seconds) {
        asked.insert(QStringLiteral("seconds"), *options_.seconds);
    }
    return asked;
}

// While a view exists the line goes to it even under --quiet, as the view was given that setting
// in its own options; without one the setting is tested here.
void Program::Note(const QString& line) {
    if (view_) {
        view_->Note(line);
    } else if (!options_.quiet) {
        output_.Progress({}, line);
    }
}

}  // namespace cli
