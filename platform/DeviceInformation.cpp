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

DeviceInformationUpdate::DeviceInformationUpdate(QString id, const QVariantMap& properties)
    : id_(std::move(id)) {
    changes_.reserve(properties.size());
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        changes_.append({it.key(), it.value()});
    }
}

DeviceInformation::DeviceInformation(QString id, QString name, bool isPaired,
                                     QVariantMap properties)
    : id_(std::move(id)), name_(std::move(name)), isPaired_(isPaired) {
    properties_.reserve(properties.size());
    for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
        properties_.append({it.key(), it.value()});
    }
}

QVariantMap DeviceInformation::Properties() const {
    QVariantMap properties;
    for (const Property& held : properties_) {
        properties.insert(held.key, held.value);
    }
    return properties;
}

qsizetype DeviceInformation::IndexOf(const QString& key) const {
    // A platform reports a property under the same key string each time, which the record then
    // holds as its own key: that one is found by the address of its characters, without
    // comparing them. Newest first: a key the record gained after it was made (a signal
    // strength) is the one reported again and again, and each key looked at is a cache line.
    for (qsizetype i = properties_.size() - 1; i >= 0; --i) {
        const QString& held = properties_[i].key;
        if (held.constData() == key.constData() && held.size() == key.size()) {
            return i;
        }
    }
    for (qsizetype i = 0; i < properties_.size(); ++i) {
        if (properties_[i].key == key) {
            return i;
        }
    }
    return -1;
}

bool DeviceInformation::Flag(const QString& key) const {
    const qsizetype at = IndexOf(key);
    if (at < 0) {
        return false;
    }
    const QVariant& value = properties_[at].value;
    return value.typeId() == QMetaType::Bool && value.toBool();
}

void DeviceInformation::Update(const DeviceInformationUpdate& update) {
    for (const auto& [key, value] : update.ChangedProperties()) {
        if (key == DeviceProperty::ItemNameDisplay) {
            name_ = value.toString();
        } else if (key == DeviceProperty::IsPaired) {
            isPaired_ = value.toBool();
        }
        if (const qsizetype at = IndexOf(key); at >= 0) {
            properties_[at].value = value;
        } else {
            properties_.append({key, value});
        }
    }
}

std::shared_ptr<DeviceWatcher> DeviceInformation::CreateWatcher(QString aqsFilter,
                                                                QStringList additionalProperties,
                                                                DeviceInformationKind kind) {
    return RequireBluetoothBackend()->CreateWatcher(aqsFilter, additionalProperties, kind);
}

}  // namespace platform
