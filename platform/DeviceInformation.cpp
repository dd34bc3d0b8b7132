#include "platform/DeviceInformation.h"

#include "platform/Bluetooth.h"

namespace platform {

bool DeviceInformationPairing::IsPaired() const {
    return record_->IsPairedSnapshot();
}

QCoro::Task<DevicePairingResult> DeviceInformationPairing::PairAsync() {
    auto record = record_;  // keeps the record alive across the wait
    co_return co_await record->PairCoreAsync();
}

DeviceInformation::DeviceInformation(QString id, QString name, bool isPaired,
                                     QVariantMap properties)
    : id_(std::move(id)),
      name_(std::move(name)),
      isPaired_(isPaired),
      properties_(std::move(properties)) {}

void DeviceInformation::Update(const DeviceInformationUpdate& update) {
    for (auto it = update.Properties().cbegin(); it != update.Properties().cend(); ++it) {
        if (it.key() == DeviceProperty::ItemNameDisplay) {
            name_ = it.value().toString();
        } else if (it.key() == DeviceProperty::IsPaired) {
            isPaired_ = it.value().toBool();
        }
        properties_.insert(it.key(), it.value());
    }
}

std::shared_ptr<DeviceWatcher> DeviceInformation::CreateWatcher(QString aqsFilter,
                                                                QStringList additionalProperties,
                                                                DeviceInformationKind kind) {
    return RequireBluetoothBackend()->CreateWatcher(aqsFilter, additionalProperties, kind);
}

}  // namespace platform
