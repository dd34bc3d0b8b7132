/*
 * Puts a provisioning result into words and decides what may follow from it. An Outcome carries a
 * step, a kind and optional details; Raised() builds one from an exception, and the other
 * functions only read it. MessageFor() gives the status line's text, where the step often chooses
 * between two wordings of one kind, while OutcomeSentence() gives a full sentence about a subject
 * and goes by the kind. The MachineName() functions derive names from the enumerators, and
 * IsTransient() tells whether another attempt may help. Nothing is stored between calls, but a new
 * OutcomeKind has to be considered in each of the switches.
 */
#include "provisioning/Outcome.h"

#include "platform/PlatformException.h"
#include "protocol/GattProfile.h"

#include <QCoreApplication>
#include <QMetaEnum>

namespace provisioning {
namespace {

// The session's messages keep the translation context they had when the session wrote them.
QString Tr(const char* text) {
    // QT_TRANSLATE_NOOP at the call sites only marks the literal for extraction and returns it
    // unchanged; the lookup happens here. The context in the macro and the one here must be the
    // same, or the translation is not found and the source text is shown.
    return QCoreApplication::translate("provisioning::Session", text);
}

// Empty when the outcome has no GATT status, in which case a message such as "Write failed: %1"
// ends after its colon.
QString StatusName(const Outcome& outcome) {
    return outcome.gattStatus ? platform::EnumName(*outcome.gattStatus) : QString();
}

// A failure raised inside a guarded stretch of the connect sequence is said with the guard's
// words; elsewhere with the platform's own.
QString RaisedMessage(const Outcome& outcome) {
    // The step alone selects the words, as the kind plays no part for a raised failure. With the
    // detail "X", Opening gives "Device unreachable: X", BatteryLevel gives the restricted-service
    // text with X at its end, and a step not listed gives just "X".
    switch (outcome.step) {
        case Step::Opening:
        case Step::DeviceAccess:
        case Step::BatteryService:
        case Step::LaunchMonitorService:
            return Tr(QT_TRANSLATE_NOOP("provisioning::Session", "Device unreachable: %1"))
                .arg(outcome.detail);
        case Step::BatteryLevel:
        case Step::Characteristics:
            return Tr(QT_TRANSLATE_NOOP("provisioning::Session",
                                        "Restricted service. Can't read characteristics: %1"))
                .arg(outcome.detail);
        default:
            return outcome.detail;
    }
}

QString MissingCharacteristicMessage(const Outcome& outcome) {
    namespace profile = protocol::profile;
    // Goes by the characteristic that was not found. The step matters only for the access point
    // list, which can be missed while connecting or later when the networks are read. A UUID that
    // matches none of the four ends in the general text at the bottom.
    const QUuid& uuid = outcome.characteristic;
    if (uuid == profile::WifiStatusCharacteristic) {
        return Tr(
            QT_TRANSLATE_NOOP("provisioning::Session", "Cannot get WIFI Status characteristic"));
    }
    if (uuid == profile::WifiScannerApListCharacteristic) {
        return outcome.step == Step::NetworkList
                   ? Tr(QT_TRANSLATE_NOOP(
                         "provisioning::Session",
                         "Could not read the network list: the launch monitor has none."))
                   : Tr(QT_TRANSLATE_NOOP("provisioning::Session",
                                          "Cannot get WIFI Scanner AP List characteristic"));
    }
    if (uuid == profile::WifiScannerStateCharacteristic) {
        return Tr(QT_TRANSLATE_NOOP("provisioning::Session",
                                    "Cannot get WIFI Scanner State characteristic"));
    }
    if (uuid == profile::WifiConfigCharacteristic) {
        return Tr(
            QT_TRANSLATE_NOOP("provisioning::Session", "Cannot get WIFI Config characteristic"));
    }
    return Tr(QT_TRANSLATE_NOOP("provisioning::Session", "This device is not a launch monitor."));
}

// Needs an enum registered with Qt's meta-object system. The result follows the enumerator's
// spelling, so renaming an enumerator changes the output. A value without a key gives an empty
// string.
template <typename E>
QString Kebab(E value) {
    // "WrongPassword" -> "wrong-password"
    const QString name = QString::fromLatin1(QMetaEnum::fromType<E>().valueToKey(int(value)));
    QString out;
    for (const QChar c : name) {
        // Each capital but the first starts a new word, so "SentNoResult" becomes
        // "sent-no-result". Capitals in a row would each get a hyphen: an enumerator spelt
        // "GATTError" would come out as "g-a-t-t-error".
        if (c.isUpper() && !out.isEmpty()) {
            out += QLatin1Char('-');
        }
        out += c.toLower();
    }
    return out;
}

}  // namespace

// Records an exception as an outcome. `kind` is the caller's reading of the failure and stands
// unless the exception itself says more. `failure` must not be null, because rethrowing a null
// exception_ptr is undefined.
Outcome Raised(Step step, std::exception_ptr failure, OutcomeKind kind) {
    Outcome outcome = At(step, kind);
    outcome.raised = true;
    outcome.detail = platform::DescribeFailure(failure);
    try {
        // Rethrowing is how the type behind an exception_ptr is found. A PlatformException adds
        // its error code; anything else is swallowed by the last handler and leaves the outcome
        // with its description only.
        std::rethrow_exception(failure);
    } catch (const platform::PlatformException& e) {
        outcome.errorCode = e.HResult();
        if (e.HResult() == platform::hresult::DeviceNotAvailable) {
            // Replaces the caller's kind, which also changes the retry decision: Open() passes
            // Unreachable, which IsTransient() accepts, but RadioOff is not accepted.
            outcome.kind = OutcomeKind::RadioOff;
        }
    } catch (...) {
    }
    return outcome;
}

// Meant for a state that ends a join. Every state other than the two named becomes NetworkError,
// so a caller has to sort out states that are still in progress before it asks.
OutcomeKind KindForJoinState(protocol::ConnectionState state) {
    switch (state) {
        case protocol::ConnectionState::Connected:
            return OutcomeKind::Connected;
        case protocol::ConnectionState::FailedToConnect:
            return OutcomeKind::WrongPassword;
        default:
            return OutcomeKind::NetworkError;
    }
}

// Looks at the special cases first and at the kind last. An empty string is a regular answer and
// means there is nothing to say for this outcome.
QString MessageFor(const Outcome& outcome) {
    // Comes before everything else, so the text of a raised failure ignores its kind: one that
    // Raised() turned into RadioOff at Opening still reads "Device unreachable: ..." with the
    // exception's description.
    if (outcome.raised) {
        return RaisedMessage(outcome);
    }
    // Applies to success and refusal alike whenever the platform gave a pairing status. Only a
    // pairing outcome without one reaches the switch below.
    if (outcome.step == Step::Pairing && outcome.pairingStatus) {
        return QCoreApplication::translate("cli", "Pairing: %1")
            .arg(platform::EnumName(*outcome.pairingStatus));
    }
    switch (outcome.kind) {
        case OutcomeKind::Done:
            // Four steps announce their success; the rest finish silently with an empty text.
            switch (outcome.step) {
                case Step::Subscription:
                    return Tr(QT_TRANSLATE_NOOP("provisioning::Session",
                                                "Successfully subscribed for value changes"));
                case Step::ScanRequest:
                    return Tr(QT_TRANSLATE_NOOP("provisioning::Session",
                                                "Write WIFI Scan State succeeded"));
                case Step::Scanning:
                    return Tr(QT_TRANSLATE_NOOP("provisioning::Session", "Device scanned WIFI..."));
                case Step::ConfigurationWrite:
                    return Tr(QT_TRANSLATE_NOOP("provisioning::Session",
                                                "Successfully wrote value to device"));
                default:
                    return {};
            }
        // Scanning is the one step that has words for being in progress.
        case OutcomeKind::Underway:
            return outcome.step == Step::Scanning
                       ? Tr(QT_TRANSLATE_NOOP("provisioning::Session", "Device scanning WIFI..."))
                       : QString();
        case OutcomeKind::Connected:
        case OutcomeKind::WrongPassword:
        case OutcomeKind::NetworkError:
            // Not said on the status line: the device's own status shows it.
            return outcome.wifiStatus ? protocol::ConnectionStateText(*outcome.wifiStatus)
                                      : QString();
        case OutcomeKind::NetworkNotSeen:
            return Tr(QT_TRANSLATE_NOOP("provisioning::Session",
                                        "The launch monitor does not see the network '%1'."))
                .arg(outcome.network);
        // Names that look the same can differ in bytes, so the bytes are listed in hex. For "Café"
        // in UTF-8 and in Latin-1 the text ends in "2 networks named 'Café': 436166c3a9,
        // 436166e9."
        case OutcomeKind::NetworkAmbiguous: {
            QStringList listed;
            for (const QByteArray& bytes : outcome.candidates) {
                listed << QString::fromLatin1(bytes.toHex());  // as --ssid-hex takes it
            }
            // The count fills %1 first. The name and the list then go in together through the
            // two-argument arg(), so a network name that itself contains something like "%3" is
            // not taken for a placeholder.
            return Tr(QT_TRANSLATE_NOOP("provisioning::Session",
                                        "The launch monitor sees %1 networks named '%2': %3."))
                .arg(outcome.candidates.size())
                .arg(outcome.network, listed.join(QStringLiteral(", ")));
        }
        case OutcomeKind::InvalidPassword:
            return outcome.detail;  // the rule the network's password breaks, in words
        // The kind WaitFor() in the monitor gives when the wait for a join result runs out; other
        // waits that run out give Timeout.
        case OutcomeKind::NoResult:
            return Tr(QT_TRANSLATE_NOOP("provisioning::Session",
                                        "The launch monitor did not report a result."));
        // The status line does not distinguish the two; OutcomeSentence() has separate wording for
        // each.
        case OutcomeKind::LinkLost:
        case OutcomeKind::SentNoResult:
            return Tr(
                QT_TRANSLATE_NOOP("provisioning::Session", "The launch monitor disconnected."));
        // The scan request is also a write to the device, so the step decides whether the message
        // names the scan state or speaks of a write in general.
        case OutcomeKind::WriteFailed:
            return outcome.step == Step::ScanRequest
                       ? Tr(QT_TRANSLATE_NOOP("provisioning::Session",
                                              "Write WIFI Scan State failed: %1"))
                             .arg(StatusName(outcome))
                       : Tr(QT_TRANSLATE_NOOP("provisioning::Session", "Write failed: %1"))
                             .arg(StatusName(outcome));
        // NetworkList gets its own words, and a failed read at any other step shares the general
        // ones.
        case OutcomeKind::ReadFailed:
            return outcome.step == Step::NetworkList
                       ? Tr(QT_TRANSLATE_NOOP("provisioning::Session",
                                              "Could not read the network list: %1"))
                             .arg(StatusName(outcome))
                       : Tr(QT_TRANSLATE_NOOP("provisioning::Session", "Read failed: %1"))
                             .arg(StatusName(outcome));
        // Told apart by characteristic and not by step. Whatever is not the Wi-Fi status is
        // described as the battery level, so a further parsed value would need its own branch
        // here.
        case OutcomeKind::Malformed:
            return outcome.characteristic == protocol::profile::WifiStatusCharacteristic
                       ? Tr(QT_TRANSLATE_NOOP("provisioning::Session",
                                              "Could not parse launch monitor connection status"))
                       : Tr(QT_TRANSLATE_NOOP("provisioning::Session",
                                              "Could not parse battery level"));
        // Three wordings by step. Following the status may fail with a GATT status or with a
        // description only, so the status is preferred and the detail fills in when there is none;
        // the last wording uses the status alone.
        case OutcomeKind::SubscriptionFailed:
            if (outcome.step == Step::StatusFollowing) {
                return Tr(QT_TRANSLATE_NOOP("provisioning::Session",
                                            "Cannot follow the launch monitor's Wi-Fi status: %1"))
                    .arg(outcome.gattStatus ? StatusName(outcome) : outcome.detail);
            }
            return outcome.step == Step::Scanning
                       ? Tr(QT_TRANSLATE_NOOP(
                             "provisioning::Session",
                             "The launch monitor cannot report its scan: its scanner state "
                             "could not be subscribed to."))
                       : Tr(QT_TRANSLATE_NOOP("provisioning::Session",
                                              "Error registering for value changes: %1"))
                             .arg(StatusName(outcome));
        case OutcomeKind::ScanFailed:
            return Tr(QT_TRANSLATE_NOOP("provisioning::Session", "Device failed to scan WIFI..."));
        case OutcomeKind::NoNetworks:
            return Tr(QT_TRANSLATE_NOOP("provisioning::Session",
                                        "The launch monitor found no networks."));
        // The text speaks of a scan whatever the step is. This fits the monitor, where Scan() is
        // the one caller of WaitFor() that can get a Timeout.
        case OutcomeKind::Timeout:
            return Tr(QT_TRANSLATE_NOOP("provisioning::Session",
                                        "The launch monitor did not report a scan result."));
        // Opening means the device could not be reached at all; later steps use the shorter text.
        // Neither shows a detail, as failures with an exception have already returned through
        // RaisedMessage().
        case OutcomeKind::Unreachable:
            return outcome.step == Step::Opening
                       ? Tr(QT_TRANSLATE_NOOP("provisioning::Session",
                                              "Failed to connect to device."))
                       : Tr(QT_TRANSLATE_NOOP("provisioning::Session", "Device unreachable"));
        case OutcomeKind::AccessRefused:
            return Tr(QT_TRANSLATE_NOOP("provisioning::Session", "Error accessing service."));
        case OutcomeKind::Restricted:
            return Tr(QT_TRANSLATE_NOOP("provisioning::Session",
                                        "Restricted service. Can't read characteristics: %1"))
                .arg(outcome.detail);
        case OutcomeKind::MissingCharacteristic:
            return Tr(QT_TRANSLATE_NOOP("provisioning::Session", "Could not get characteristis"));
        case OutcomeKind::NotLaunchMonitor:
            // The general kind is refined by the missing characteristic, so the status line can
            // name what was not found.
            return MissingCharacteristicMessage(outcome);
        case OutcomeKind::NotConnected:
            return Tr(
                QT_TRANSLATE_NOOP("provisioning::Session", "The launch monitor is not connected."));
        case OutcomeKind::ResetFailed:
            return outcome.step == Step::Reset
                       ? Tr(QT_TRANSLATE_NOOP("provisioning::Session",
                                              "Error: Unable to reset state, try again."))
                       : Tr(QT_TRANSLATE_NOOP("provisioning::Session",
                                              "Error: Unable to reset app state"));
        case OutcomeKind::NotConnectable:
            return QCoreApplication::translate("cli", "Device not connectable.");
        case OutcomeKind::PairingRefused:
            return Tr(QT_TRANSLATE_NOOP("provisioning::Session",
                                        "The launch monitor refused the pairing."));
        // A detail, when there is one, replaces the standard text instead of being added to it.
        // NoAdapter works the same way.
        case OutcomeKind::NotFound:
            return outcome.detail.isEmpty()
                       ? Tr(QT_TRANSLATE_NOOP("provisioning::Session",
                                              "The launch monitor is not in range."))
                       : outcome.detail;
        case OutcomeKind::RadioOff:
            // At these three steps no link is in use yet, so the radio itself is named as the
            // cause.
            switch (outcome.step) {
                case Step::Discovery:
                case Step::Pairing:
                case Step::Opening:
                    return Tr(
                        QT_TRANSLATE_NOOP("provisioning::Session", "Bluetooth radio is not on."));
                default:
                    // Found out as the link went with it.
                    return Tr(QT_TRANSLATE_NOOP("provisioning::Session",
                                                "The launch monitor disconnected."));
            }
        case OutcomeKind::NoAdapter:
            return outcome.detail.isEmpty()
                       ? Tr(QT_TRANSLATE_NOOP("provisioning::Session",
                                              "No Bluetooth adapter was found."))
                       : outcome.detail;
        case OutcomeKind::Cancelled:
            return QCoreApplication::translate("cli", "Interrupted.");
    }
    // Reached only by a value outside the enumerators, as each case above returns. Leaving out a
    // default lets compilers that check enum switches warn when a new kind has no text.
    return {};
}

// Sorts a message for the status line: finished or under way is information, and anything else is
// an error. Cancelled is therefore an error here, unlike in SentenceKindOf().
MessageKind MessageKindOf(const Outcome& outcome) {
    if (outcome.step == Step::Pairing && outcome.kind == OutcomeKind::Done) {
        return MessageKind::Information;
    }
    return outcome.kind == OutcomeKind::Done || outcome.kind == OutcomeKind::Underway
               ? MessageKind::Information
               : MessageKind::Error;
}

// Three kinds have fixed names that differ from their spelling; Kebab() would give
// "not-launch-monitor", "cancelled" and "malformed". The others follow the enumerator, so NoResult
// is "no-result".
QString MachineName(OutcomeKind kind) {
    switch (kind) {
        case OutcomeKind::NotLaunchMonitor:
            return QStringLiteral("not-a-launch-monitor");
        case OutcomeKind::Cancelled:
            return QStringLiteral("interrupted");
        case OutcomeKind::Malformed:
            return QStringLiteral("malformed-value");
        default:
            return Kebab(kind);
    }
}

// Has no exceptions, so every step's name depends directly on how its enumerator is spelt.
QString MachineName(Step step) {
    return Kebab(step);
}

// True for failures that may pass by themselves. What falls to the default, such as a wrong or
// invalid password, a refused pairing or an absent adapter, would meet the same obstacle again. A
// new kind also lands there, so it is not retried until it is listed.
bool IsTransient(const Outcome& outcome) {
    switch (outcome.kind) {
        case OutcomeKind::Unreachable:
        case OutcomeKind::NotConnectable:
        case OutcomeKind::LinkLost:
        case OutcomeKind::SentNoResult:
        case OutcomeKind::NoResult:
        case OutcomeKind::Timeout:
        case OutcomeKind::ScanFailed:
        case OutcomeKind::NoNetworks:
        case OutcomeKind::ReadFailed:
        case OutcomeKind::SubscriptionFailed:
            return true;
        // Only a write that came back with the status Unreachable qualifies. An empty `gattStatus`
        // compares unequal to any value, so a failed write without a status is not retried, and
        // neither is one that raised.
        case OutcomeKind::WriteFailed:
            // Not answered in time may go through another time; refused will be refused again.
            return !outcome.raised &&
                   outcome.gattStatus == platform::GattCommunicationStatus::Unreachable;
        default:
            return false;
    }
}

// Groups the two kinds that concern this computer's Bluetooth and not one device. IsTransient() is
// false for both.
bool IsRadioProblem(const Outcome& outcome) {
    return outcome.kind == OutcomeKind::RadioOff || outcome.kind == OutcomeKind::NoAdapter;
}

}  // namespace provisioning

namespace provisioning {

namespace {

// Looks up in a different context from Tr(), so literals passed here must be marked with
// "provisioning::Outcome".
QString Sentence(const char* text) {
    return QCoreApplication::translate("provisioning::Outcome", text);
}

}  // namespace

// Says the outcome as a sentence that begins with `subject`. The kind selects it; step, detail and
// exception text are left out, so a raised failure reads like any other of its kind. The cases
// only choose the literal, and the lookup is done once at the end.
QString OutcomeSentence(const Outcome& outcome, const QString& subject) {
    // Every case has to set this or return by itself, since the last line uses it without a check.
    const char* text = nullptr;
    switch (outcome.kind) {
        case OutcomeKind::Done:
            text = QT_TRANSLATE_NOOP("provisioning::Outcome", "%1: done.");
            break;
        case OutcomeKind::Underway:
            text = QT_TRANSLATE_NOOP("provisioning::Outcome", "%1: in progress.");
            break;
        case OutcomeKind::Connected:
            text =
                QT_TRANSLATE_NOOP("provisioning::Outcome", "%1: the launch monitor is connected.");
            break;
        // KindForJoinState() derives this kind from a plain failure to connect, which is why the
        // sentence asks to check the password and does not call it wrong.
        case OutcomeKind::WrongPassword:
            text = QT_TRANSLATE_NOOP("provisioning::Outcome",
                                     "%1: the launch monitor could not connect. Check the "
                                     "password.");
            break;
        // Returns from inside the switch because it has a second placeholder. Without a recorded
        // Wi-Fi status the generic Error state is reported. The state's text is itself a key for
        // the "protocol" context, so it is translated separately, and the two-argument arg() keeps
        // a "%2" within `subject` from being replaced.
        case OutcomeKind::NetworkError:
            // The device's own word for how it ended, in the operator's language.
            return Sentence(QT_TRANSLATE_NOOP(
                                "provisioning::Outcome",
                                "%1: the launch monitor could not connect. It reports: %2."))
                .arg(subject, QCoreApplication::translate(
                                  "protocol",
                                  protocol::ConnectionStateText(
                                      outcome.wifiStatus.value_or(protocol::ConnectionState::Error))
                                      .toUtf8()
                                      .constData()));
        case OutcomeKind::NetworkNotSeen:
            text = QT_TRANSLATE_NOOP("provisioning::Outcome",
                                     "%1: the launch monitor does not see this network.");
            break;
        // Gives no byte strings, unlike MessageFor(), so the operator needs that other text to
        // tell the networks apart.
        case OutcomeKind::NetworkAmbiguous:
            text = QT_TRANSLATE_NOOP("provisioning::Outcome",
                                     "%1: the launch monitor sees several networks by this name.");
            break;
        case OutcomeKind::InvalidPassword:
            text = QT_TRANSLATE_NOOP("provisioning::Outcome",
                                     "%1: this network cannot take that password.");
            break;
        // Not a plain failure: the write went through, and only the verdict is missing.
        case OutcomeKind::NoResult:
            text = QT_TRANSLATE_NOOP("provisioning::Outcome",
                                     "%1: the launch monitor took the settings but did not say "
                                     "whether it connected.");
            break;
        case OutcomeKind::LinkLost:
            text = QT_TRANSLATE_NOOP("provisioning::Outcome",
                                     "%1: the launch monitor disconnected before it got the "
                                     "settings.");
            break;
        case OutcomeKind::SentNoResult:
            text = QT_TRANSLATE_NOOP("provisioning::Outcome",
                                     "%1: the launch monitor got the settings, then "
                                     "disconnected.");
            break;
        case OutcomeKind::WriteFailed:
            text = QT_TRANSLATE_NOOP("provisioning::Outcome",
                                     "%1: the settings could not be sent to the launch monitor.");
            break;
        case OutcomeKind::ReadFailed:
            text = QT_TRANSLATE_NOOP("provisioning::Outcome",
                                     "%1: a value could not be read from the launch monitor.");
            break;
        case OutcomeKind::Malformed:
            text = QT_TRANSLATE_NOOP("provisioning::Outcome",
                                     "%1: the launch monitor sent a value that makes no sense.");
            break;
        case OutcomeKind::SubscriptionFailed:
            text = QT_TRANSLATE_NOOP("provisioning::Outcome",
                                     "%1: the launch monitor's reports cannot be followed.");
            break;
        case OutcomeKind::ScanFailed:
            text = QT_TRANSLATE_NOOP("provisioning::Outcome",
                                     "%1: the launch monitor could not search for networks.");
            break;
        case OutcomeKind::NoNetworks:
            text = QT_TRANSLATE_NOOP("provisioning::Outcome",
                                     "%1: the launch monitor found no networks.");
            break;
        // Worded for any step, whereas MessageFor() names the scan result.
        case OutcomeKind::Timeout:
            text = QT_TRANSLATE_NOOP("provisioning::Outcome",
                                     "%1: the launch monitor did not answer in time.");
            break;
        case OutcomeKind::Unreachable:
            text = QT_TRANSLATE_NOOP("provisioning::Outcome",
                                     "%1: the launch monitor cannot be reached.");
            break;
        case OutcomeKind::AccessRefused:
            text = QT_TRANSLATE_NOOP("provisioning::Outcome",
                                     "%1: the launch monitor refused access.");
            break;
        case OutcomeKind::Restricted:
            text = QT_TRANSLATE_NOOP("provisioning::Outcome",
                                     "%1: the launch monitor keeps part of its service closed.");
            break;
        // Says that the battery level is missing, while the lack of a characteristic that
        // provisioning needs is the separate kind NotLaunchMonitor.
        case OutcomeKind::MissingCharacteristic:
            text = QT_TRANSLATE_NOOP("provisioning::Outcome",
                                     "%1: the launch monitor does not tell its battery level.");
            break;
        case OutcomeKind::NotLaunchMonitor:
            text = QT_TRANSLATE_NOOP("provisioning::Outcome",
                                     "%1: this device is not a launch monitor.");
            break;
        case OutcomeKind::NotConnected:
            text = QT_TRANSLATE_NOOP("provisioning::Outcome",
                                     "%1: the launch monitor is not connected over Bluetooth.");
            break;
        // One sentence for both cases that MessageFor() separates by step.
        case OutcomeKind::ResetFailed:
            text = QT_TRANSLATE_NOOP("provisioning::Outcome",
                                     "%1: the previous connection could not be closed. Try again.");
            break;
        case OutcomeKind::NotConnectable:
            text = QT_TRANSLATE_NOOP("provisioning::Outcome",
                                     "%1: the launch monitor takes no connections now.");
            break;
        case OutcomeKind::PairingRefused:
            text = QT_TRANSLATE_NOOP("provisioning::Outcome",
                                     "%1: the launch monitor refused the pairing.");
            break;
        // A detail is not shown here, though MessageFor() would put it in place of its own text.
        case OutcomeKind::NotFound:
            text = QT_TRANSLATE_NOOP("provisioning::Outcome",
                                     "%1: the launch monitor is not in range.");
            break;
        case OutcomeKind::RadioOff:
            text = QT_TRANSLATE_NOOP("provisioning::Outcome",
                                     "%1: Bluetooth is off. Switch it on and try again.");
            break;
        case OutcomeKind::NoAdapter:
            text =
                QT_TRANSLATE_NOOP("provisioning::Outcome", "%1: no Bluetooth adapter was found.");
            break;
        // The same kind reads "Interrupted." in MessageFor() and "interrupted" in MachineName(),
        // so the three texts should not be compared with each other.
        case OutcomeKind::Cancelled:
            text = QT_TRANSLATE_NOOP("provisioning::Outcome", "%1: cancelled.");
            break;
    }
    // Fills the single placeholder after translation, so a translation may move %1 to another
    // place in the sentence but must keep it.
    return Sentence(text).arg(subject);
}

// Goes with OutcomeSentence() as MessageKindOf() goes with MessageFor(). It relies on Ok() for
// success and counts a cancelled step as information, so stopping a run does not show up as an
// error.
MessageKind SentenceKindOf(const Outcome& outcome) {
    return outcome.Ok() || outcome.kind == OutcomeKind::Cancelled ? MessageKind::Information
                                                                  : MessageKind::Error;
}

}  // namespace provisioning
