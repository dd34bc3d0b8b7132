/*
 * Runs one timed or untimed pass of the device watcher and then matches what the operator typed
 * against the devices it found. Discover is a coroutine whose wait ends through one Ended object,
 * which the watcher's callbacks, the timer and the caller's stop function all share. It then stops
 * the watcher and copies the records out. Resolve works on that finished list alone and waits for
 * nothing.
 */
#include "cli/Discovery.h"

#include "cli/Text.h"
#include "platform/PlatformException.h"
#include "provisioning/Discovery.h"

#include <QCoro/QCoroSignal>
#include <QObject>
#include <QTimer>

namespace cli {
namespace {

// A null QVariant of a numeric type can convert to 0 with `ok` true, which would pass for a
// reading of 0 dBm; hence the null check beside `ok`.
std::optional<int> SignalOf(const QVariantMap& properties) {
    const QVariant value = properties.value(platform::DeviceProperty::SignalStrength);
    bool ok = false;
    const int dbm = value.toInt(&ok);
    return value.isValid() && !value.isNull() && ok ? std::optional<int>(dbm) : std::nullopt;
}

// Ends the wait for a pass once.
class Ended final : public QObject {
    Q_OBJECT
public:
    bool ended = false;
    void Finish() {
        if (!ended) {
            ended = true;
            Q_EMIT finished();
        }
    }
Q_SIGNALS:
    void finished();
};

}  // namespace

QCoro::Task<DiscoveryResult> Discover(std::optional<int> seconds, std::function<void()>* stop) {
    DiscoveryResult result;
    provisioning::ShownRecords shown;
    auto discovery = provisioning::Discovery::Create(&shown);
    // Timed: watched for the whole time, devices that come after the first enumeration too.
    discovery->keepWatching = seconds.has_value();
    Ended ended;
    discovery->onEnumerationCompleted = [&ended] {
        ended.Finish();
    };
    discovery->onStopped = [&result, &ended](bool aborted, const QString& reason) {
        if (aborted) {
            result.failure =
                reason.isEmpty() ? Text::tr("No longer watching for devices.") : reason;
            result.radioOff = true;
        }
        ended.Finish();
    };
    // Start may throw before there is anything to wait for. The result then carries the failure
    // and no devices, and `*stop` is left as the caller had it.
    try {
        discovery->Start();
    } catch (const platform::PlatformException& e) {
        result.failure = e.Message();
        result.radioOff = e.HResult() == platform::hresult::DeviceNotAvailable;
        co_return result;
    }
    if (seconds) {
        // `ended` is the timer's context object, so a pass that ends sooner takes the pending call
        // with it.
        QTimer::singleShot(*seconds * 1000, &ended, &Ended::Finish);
    }
    if (stop) {
        *stop = [&ended] {
            ended.Finish();
        };
    }
    // The signal may already have been emitted while Start ran; waiting for it now would never
    // return.
    if (!ended.ended) {
        co_await qCoro(&ended, &Ended::finished);
    }
    if (stop) {
        *stop = nullptr;
    }
    discovery->Stop();
    // Both callbacks hold references to locals of this coroutine, so they are detached before it
    // returns.
    discovery->onEnumerationCompleted = nullptr;
    discovery->onStopped = nullptr;
    // Devices found before the watcher aborted are returned too, next to `failure`.
    for (const auto& record : shown.records.Items()) {
        result.devices.append(Seen{record, SignalOf(record->Properties())});
    }
    co_return result;
}

Resolved Resolve(const QList<Seen>& seen, const QString& device) {
    for (const Seen& candidate : seen) {
        if (candidate.record->Id() == device) {
            return {candidate.record, {}};
        }
    }
    // Typed names come in any case; a name in the very case typed goes first, so two devices
    // whose names differ only in case can still be told apart.
    QList<const Seen*> named;
    // With "Tee" and "tee" in range, "tee" picks the second in the first round, while "TEE"
    // matches neither there and both in the next, which is an error. Leaving after a round with
    // matches also keeps a device from being listed twice.
    for (const Qt::CaseSensitivity sensitivity : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
        for (const Seen& candidate : seen) {
            if (candidate.record->Name().compare(device, sensitivity) == 0) {
                named.append(&candidate);
            }
        }
        if (!named.isEmpty()) {
            break;
        }
    }
    if (named.size() == 1) {
        return {named.first()->record, {}};
    }
    if (named.isEmpty()) {
        // An address typed in another case ("c0:ff:ee..." for "C0:FF:EE...") is the same one.
        for (const Seen& candidate : seen) {
            if (candidate.record->Id().compare(device, Qt::CaseInsensitive) == 0) {
                return {candidate.record, {}};
            }
        }
        return {nullptr,
                Text::tr("No launch monitor named or with the id '%1' is in range.").arg(device),
                true};
    }
    QStringList ids;
    for (const Seen* candidate : named) {
        ids << QStringLiteral("  ") + candidate->record->Id();
    }
    // The device and the ids go in with one arg() call, so a "%3" inside the typed name is not
    // taken for a placeholder.
    return {nullptr, QStringLiteral("%1 launch monitors are named '%2'; give one of their ids:\n%3")
                         .arg(named.size())
                         .arg(device, ids.join(QLatin1Char('\n')))};
}

}  // namespace cli

#include "Discovery.moc"
