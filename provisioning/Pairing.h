#pragma once

#include "platform/DeviceInformation.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace provisioning {

// How taking a listed device on towards its configuration ended.
enum class PairingOutcome {
    Paired,          // paired now, or before: the device can be configured
    NotConnectable,  // neither connectable nor connected: refused, nothing else was done
    Failed,          // the platform's pairing ended in another status
};

struct PairingResult {
    PairingOutcome outcome = PairingOutcome::Failed;
    // The platform's answer, when it was asked to pair (a device paired before is not).
    std::optional<platform::DevicePairingResultStatus> status;
    bool Paired() const { return outcome == PairingOutcome::Paired; }
};

// Paired and AlreadyPaired: either way the device is paired.
bool CountsAsPaired(platform::DevicePairingResultStatus status);

// Releases the GATT connection the platform still holds to the device. True, also when the
// device cannot be opened. May raise PlatformException.
QCoro::Task<bool> ForceDisconnectAsync(QString id);

// The steps before a device is configured, on its record as the watcher keeps it: a device
// that reports itself connected is released first; one that is neither connectable nor
// connected (read anew) is refused; one that is not paired is paired. `pairingStarted` is
// called just before the platform is asked to pair. A failure the platform raises is passed on.
QCoro::Task<PairingResult> PairAsync(std::shared_ptr<platform::DeviceInformation> record,
                                     std::function<void()> pairingStarted = {});

}  // namespace provisioning
