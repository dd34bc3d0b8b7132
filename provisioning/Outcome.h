#pragma once

#include "platform/Types.h"
#include "protocol/Codecs.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <exception>
#include <optional>

// What happened on a launch monitor, as values: every step of pairing, connect, scan and join
// ends with an Outcome, and the operator's messages, the window's colours, the command line's
// retries, exit codes, tables and reports are all read from it. Nothing decides anything by
// comparing a message's text.
namespace provisioning {
Q_NAMESPACE

// The kind of a message: shown green and red by the window.
enum class MessageKind : int { Information = 0, Error = 1 };
Q_ENUM_NS(MessageKind)

// Where in the work on one launch monitor an outcome came about, in the order of that work.
enum class Step : int {
    None,
    Discovery,
    Pairing,
    Reset,                 // letting go of what the previous connection held
    Opening,               // opening the device by its id
    DeviceAccess,          // the device's access request
    BatteryService,        // looking the battery service up
    BatteryLevel,          // the battery service's access, characteristic and read
    LaunchMonitorService,  // looking the launch monitor service up
    Characteristics,       // its access, characteristics and the reads at connect
    Subscription,          // switching a characteristic's notifications on
    StatusFollowing,       // following the device's Wi-Fi status (read, then notified)
    ScanRequest,           // writing the scan request
    Scanning,              // the device's scan, until it reports its end
    NetworkList,           // reading the networks it found
    NetworkChoice,         // finding the wanted network among them
    ConfigurationWrite,    // writing the connection configuration
    JoinResult,            // the device's status, until it is final
    Closing,               // unsubscribing and closing the device
};
Q_ENUM_NS(Step)

enum class OutcomeKind : int {
    Done,                   // the step went as it should
    Underway,               // the step has begun and goes on (the device scans)
    Connected,              // the launch monitor joined the network
    WrongPassword,          // it reported "Failed to Connect"
    NetworkError,           // it ended in another state: "Error", "Idle" or "Unknown"
    NetworkNotSeen,         // the wanted network is not among those it sees
    NetworkAmbiguous,       // several networks it sees go by the wanted name
    InvalidPassword,        // the network as listed does not take the password (or none)
    NoResult,               // the configuration was sent; nothing final came before the deadline
    LinkLost,               // the link dropped before the configuration was written
    SentNoResult,           // the link dropped after the configuration was written
    WriteFailed,            // a write failed (with its status, or raised)
    ReadFailed,             // a read failed
    Malformed,              // a value that does not decode
    SubscriptionFailed,     // notifications could not be switched on
    ScanFailed,             // the device reported a failed scan
    NoNetworks,             // its scan found no networks
    Timeout,                // the device did not answer in time (its scan, a pairing)
    Unreachable,            // the device could not be opened or reached
    AccessRefused,          // a service refused access
    Restricted,             // a service's part raised while it was read
    MissingCharacteristic,  // the battery level characteristic is missing
    NotLaunchMonitor,       // its service, or a part of it, is missing
    NotConnected,           // a join with no connection to send it over
    ResetFailed,            // what a connection held could not be let go of cleanly
    NotConnectable,         // neither connectable nor connected: not taken on
    PairingRefused,
    NotFound,  // no device in range goes by the name or id asked for
    RadioOff,  // the Bluetooth radio is off (at any step)
    NoAdapter,
    Cancelled,  // left, or interrupted by the operator
};
Q_ENUM_NS(OutcomeKind)

struct Outcome {
    OutcomeKind kind = OutcomeKind::Done;
    Step step = Step::None;
    // The status of the GATT request that failed, where one did.
    std::optional<platform::GattCommunicationStatus> gattStatus;
    // The characteristic concerned, where a step has several (a lookup, a decoded value).
    QUuid characteristic;
    // What the launch monitor reported as its state at the end of a join.
    std::optional<protocol::ConnectionState> wifiStatus;
    std::optional<platform::DevicePairingResultStatus> pairingStatus;
    // A failure that was raised instead of returned: its error code and its own text.
    bool raised = false;
    std::int32_t errorCode = 0;
    QString detail;
    // The launch monitor took the configuration (its write succeeded) before this came about.
    bool configurationSent = false;
    // The network concerned (its name as shown), and for an ambiguous one each byte string
    // that goes by it.
    QString network;
    QList<QByteArray> candidates;

    // The step, or the whole operation, went well.
    bool Ok() const {
        return kind == OutcomeKind::Done || kind == OutcomeKind::Underway ||
               kind == OutcomeKind::Connected;
    }
    bool operator==(const Outcome&) const = default;
};

// An outcome of `kind` at `step`; the other fields are left empty.
inline Outcome At(Step step, OutcomeKind kind = OutcomeKind::Done) {
    Outcome outcome;
    outcome.step = step;
    outcome.kind = kind;
    return outcome;
}
// A failure raised at `step`: its code and text kept, counted as `kind` unless the code says the
// radio is off.
Outcome Raised(Step step, std::exception_ptr failure, OutcomeKind kind);
// How a join ends when the device reports `state`.
OutcomeKind KindForJoinState(protocol::ConnectionState state);

// The message the operator reads for the outcome (translated in the window); empty for outcomes
// that are not said (a connect that went well).
QString MessageFor(const Outcome& outcome);
MessageKind MessageKindOf(const Outcome& outcome);
// What became of the work on `subject` (the network joined, or the device) when it ended with
// `outcome`, as one sentence for the operator: "RangeNet: the launch monitor is connected."
// Every kind has its own; shown in SentenceKindOf's colour. A cancel is neither good nor bad
// news, and is shown as information.
QString OutcomeSentence(const Outcome& outcome, const QString& subject);
MessageKind SentenceKindOf(const Outcome& outcome);
// A short stable name for scripts and reports: "connected", "wrong-password", "write-failed",
// "sent-no-result", ...
QString MachineName(OutcomeKind kind);
QString MachineName(Step step);  // "pairing", "configuration-write", ...
// Whether trying the device again may end otherwise: a link that came and went, a device out of
// reach or slow to answer; never a wrong password, a refusal or a missing part.
bool IsTransient(const Outcome& outcome);
// Whether the radio (or the adapter) is what failed.
bool IsRadioProblem(const Outcome& outcome);

}  // namespace provisioning

Q_DECLARE_METATYPE(provisioning::Outcome)
