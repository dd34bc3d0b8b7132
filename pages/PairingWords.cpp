/*
 * Turns a pairing status into text for the operator, in two forms: the name shown in the pairing
 * message and the words a screen reader speaks. Both public functions look the status up in one
 * constant table through Find and translate the string they get at the moment of the call. A
 * status that is not in the table comes out as its number, so neither function returns an empty
 * string for an unknown value. Nothing here is changed after start-up.
 */
#include "pages/PairingWords.h"

#include <QCoreApplication>

namespace pages {
namespace {

using Status = platform::DevicePairingResultStatus;

// One row of the table. Both strings are untranslated source literals, so they serve as lookup
// keys for the translator and must not be shown without going through translate.
struct Entry {
    Status status;
    const char* name;   // as the pairing message names it
    const char* words;  // as it is spoken
};

// QT_TRANSLATE_NOOP only marks a literal for the translation tools and leaves it as it is, which
// is why it can stand in a constexpr table. The context given here must match the one passed to
// translate below, letter for letter, or the lookup misses and the English text appears. A new
// status needs one row with both strings; the order of rows does not matter as long as no status
// appears twice.
constexpr Entry kEntries[] = {
    {Status::Paired, QT_TRANSLATE_NOOP("pages::PairingResult", "Paired"),
     QT_TRANSLATE_NOOP("pages::PairingResultWords", "paired")},
    {Status::NotReadyToPair, QT_TRANSLATE_NOOP("pages::PairingResult", "NotReadyToPair"),
     QT_TRANSLATE_NOOP("pages::PairingResultWords", "not ready to pair")},
    {Status::NotPaired, QT_TRANSLATE_NOOP("pages::PairingResult", "NotPaired"),
     QT_TRANSLATE_NOOP("pages::PairingResultWords", "not paired")},
    {Status::AlreadyPaired, QT_TRANSLATE_NOOP("pages::PairingResult", "AlreadyPaired"),
     QT_TRANSLATE_NOOP("pages::PairingResultWords", "already paired")},
    {Status::ConnectionRejected, QT_TRANSLATE_NOOP("pages::PairingResult", "ConnectionRejected"),
     QT_TRANSLATE_NOOP("pages::PairingResultWords", "connection rejected")},
    {Status::TooManyConnections, QT_TRANSLATE_NOOP("pages::PairingResult", "TooManyConnections"),
     QT_TRANSLATE_NOOP("pages::PairingResultWords", "too many connections")},
    {Status::HardwareFailure, QT_TRANSLATE_NOOP("pages::PairingResult", "HardwareFailure"),
     QT_TRANSLATE_NOOP("pages::PairingResultWords", "hardware failure")},
    {Status::AuthenticationTimeout,
     QT_TRANSLATE_NOOP("pages::PairingResult", "AuthenticationTimeout"),
     QT_TRANSLATE_NOOP("pages::PairingResultWords", "authentication timed out")},
    {Status::AuthenticationNotAllowed,
     QT_TRANSLATE_NOOP("pages::PairingResult", "AuthenticationNotAllowed"),
     QT_TRANSLATE_NOOP("pages::PairingResultWords", "authentication not allowed")},
    {Status::AuthenticationFailure,
     QT_TRANSLATE_NOOP("pages::PairingResult", "AuthenticationFailure"),
     QT_TRANSLATE_NOOP("pages::PairingResultWords", "authentication failed")},
    {Status::NoSupportedProfiles, QT_TRANSLATE_NOOP("pages::PairingResult", "NoSupportedProfiles"),
     QT_TRANSLATE_NOOP("pages::PairingResultWords", "no supported profiles")},
    {Status::ProtectionLevelCouldNotBeMet,
     QT_TRANSLATE_NOOP("pages::PairingResult", "ProtectionLevelCouldNotBeMet"),
     QT_TRANSLATE_NOOP("pages::PairingResultWords", "protection level could not be met")},
    {Status::AccessDenied, QT_TRANSLATE_NOOP("pages::PairingResult", "AccessDenied"),
     QT_TRANSLATE_NOOP("pages::PairingResultWords", "access denied")},
    {Status::InvalidCeremonyData, QT_TRANSLATE_NOOP("pages::PairingResult", "InvalidCeremonyData"),
     QT_TRANSLATE_NOOP("pages::PairingResultWords", "invalid pairing data")},
    {Status::PairingCanceled, QT_TRANSLATE_NOOP("pages::PairingResult", "PairingCanceled"),
     QT_TRANSLATE_NOOP("pages::PairingResultWords", "pairing cancelled")},
    {Status::OperationAlreadyInProgress,
     QT_TRANSLATE_NOOP("pages::PairingResult", "OperationAlreadyInProgress"),
     QT_TRANSLATE_NOOP("pages::PairingResultWords", "a pairing is already in progress")},
    {Status::RequiredHandlerNotRegistered,
     QT_TRANSLATE_NOOP("pages::PairingResult", "RequiredHandlerNotRegistered"),
     QT_TRANSLATE_NOOP("pages::PairingResultWords", "no pairing handler registered")},
    {Status::RejectedByHandler, QT_TRANSLATE_NOOP("pages::PairingResult", "RejectedByHandler"),
     QT_TRANSLATE_NOOP("pages::PairingResultWords", "rejected by the pairing handler")},
    {Status::RemoteDeviceHasAssociation,
     QT_TRANSLATE_NOOP("pages::PairingResult", "RemoteDeviceHasAssociation"),
     QT_TRANSLATE_NOOP("pages::PairingResultWords", "the device is paired with another computer")},
    {Status::Failed, QT_TRANSLATE_NOOP("pages::PairingResult", "Failed"),
     QT_TRANSLATE_NOOP("pages::PairingResultWords", "failed")},
};
// Goes through the rows in order and returns the first match. The pointer leads into the static
// table, so it stays valid and the caller must not free it.
const Entry* Find(Status status) {
    for (const Entry& entry : kEntries) {
        if (entry.status == status) {
            return &entry;
        }
    }
    return nullptr;  // a value the platform added later
}

}  // namespace

// Without an installed translation the source text itself is returned: AlreadyPaired gives
// "AlreadyPaired". A status without a row, say one with the value 99, gives "99".
QString PairingResultName(Status status) {
    const Entry* entry = Find(status);
    return entry ? QCoreApplication::translate("pages::PairingResult", entry->name)
                 : QString::number(int(status));
}

// Same lookup, but with a translation context of its own, so a language can word the spoken form
// differently from the shown one.
QString PairingResultWords(Status status) {
    const Entry* entry = Find(status);
    return entry ? QCoreApplication::translate("pages::PairingResultWords", entry->words)
                 : QString::number(int(status));
}

}  // namespace pages
