#pragma once

#include "platform/Types.h"

#include <QString>

// A pairing result as the operator reads and hears it.
namespace pages {

// The result's name in the pairing message ("Paired", "AlreadyPaired"), in the operator's
// language: a translation gives it in words.
QString PairingResultName(platform::DevicePairingResultStatus status);
// The result in words, for a screen reader to speak ("already paired").
QString PairingResultWords(platform::DevicePairingResultStatus status);

}  // namespace pages
