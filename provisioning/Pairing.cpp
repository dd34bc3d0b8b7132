/*
 * Takes a device record through release, eligibility check and pairing, in that order, with each
 * step able to end the sequence. The release opens its own device object from the id, closes its
 * services and then the device, and shares nothing with the record except that id. Exceptions from
 * either coroutine reach the awaiting caller, so a failed release means pairing is not attempted.
 */
#include "provisioning/Pairing.h"

#include "platform/Bluetooth.h"
#include "platform/Logging.h"

#include <QMetaEnum>

namespace provisioning {

using platform::DevicePairingResultStatus;

bool CountsAsPaired(DevicePairingResultStatus status) {
    return status == DevicePairingResultStatus::Paired ||
           status == DevicePairingResultStatus::AlreadyPaired;
}

// The id is taken by value so that the coroutine frame owns it across suspension.
QCoro::Task<bool> ForceDisconnectAsync(QString id) {
    auto device = co_await platform::BluetoothLEDevice::FromIdAsync(id);
    if (!device) {
        co_return true;
    }
    platform::GattDeviceServicesResult services;
    try {
        services = co_await device->GetGattServicesAsync();
    } catch (...) {
        device->Close();  // what was opened here is released even when the lookup fails
        throw;
    }
    for (const auto& service : services.Services) {
        // A service may have no session, so the pointer is tested before its status; an active
        // session is closed ahead of its service.
        if (auto session = service->Session();
            session && session->SessionStatus() == platform::GattSessionStatus::Active) {
            session->Close();
        }
        service->Close();
    }
    device->Close();
    co_return true;
}

QCoro::Task<PairingResult> PairAsync(std::shared_ptr<platform::DeviceInformation> record,
                                     std::function<void()> pairingStarted) {
    if (record->Flag(platform::DeviceProperty::IsConnected)) {
        co_await ForceDisconnectAsync(record->Id());
    }
    // Read anew: an update may have reached the record meanwhile.
    if (!record->Flag(platform::DeviceProperty::IsConnectable) &&
        !record->Flag(platform::DeviceProperty::IsConnected)) {
        co_return PairingResult{PairingOutcome::NotConnectable, std::nullopt};
    }
    // No status is returned here and pairingStarted is not called, since the platform is not
    // asked.
    if (record->Pairing().IsPaired()) {
        co_return PairingResult{PairingOutcome::Paired, std::nullopt};
    }
    if (pairingStarted) {
        pairingStarted();
    }
    const QString id = record->Id();
    qxlog::DeviceLine(id, QStringLiteral("pairing %1").arg(id));
    const platform::DevicePairingResult result = co_await record->Pairing().PairAsync();
    qxlog::DeviceLine(
        id, QStringLiteral("pairing %1 %2")
                .arg(id, QString::fromLatin1(
                             QMetaEnum::fromType<platform::DevicePairingResultStatus>().valueToKey(
                                 int(result.Status)))));
    // The raw status is kept beside the verdict: AlreadyPaired gives outcome Paired with status
    // AlreadyPaired.
    co_return PairingResult{
        CountsAsPaired(result.Status) ? PairingOutcome::Paired : PairingOutcome::Failed,
        result.Status};
}

}  // namespace provisioning
