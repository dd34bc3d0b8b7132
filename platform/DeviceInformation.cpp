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

bool DeviceInformation::Flag(const QString& key) const {
    const QVariant value = properties_.value(key);
    return value.typeId() == QMetaType::Bool && value.toBool();
}

void DeviceInformation::Update(const DeviceInformationUpdate& update) {
    for (auto it = update.Properties().cbegin(); it != update.Properties().cend(); ++it) {
        const QString& key = it.key();
        if (key == DeviceProperty::ItemNameDisplay) {
            name_ = it.value().toString();
        } else if (key == DeviceProperty::IsPaired) {
            isPaired_ = it.value().toBool();
        }
        // A platform reports a property under the same key string each time, which the record
        // then holds as its own key: found by the address of its characters, the value is
        // replaced without comparing keys character by character on the way down the map.
        bool replaced = false;
        for (auto held = properties_.begin(), end = properties_.end(); held != end; ++held) {
            if (held.key().constData() == key.constData() && held.key().size() == key.size()) {
                held.value() = it.value();
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            properties_.insert(key, it.value());
        }
    }
}

std::shared_ptr<DeviceWatcher> DeviceInformation::CreateWatcher(QString aqsFilter,
                                                                QStringList additionalProperties,
                                                                DeviceInformationKind kind) {
    return RequireBluetoothBackend()->CreateWatcher(aqsFilter, additionalProperties, kind);
}

}  // namespace platform
