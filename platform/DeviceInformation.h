#pragma once

#include "platform/Types.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>
#include <QVariantMap>

#include <memory>

namespace platform {

// Property keys a device record may carry. A key present with a null value means "no value".
namespace DeviceProperty {
inline const QString ItemNameDisplay = QStringLiteral("System.ItemNameDisplay");
inline const QString DeviceAddress = QStringLiteral("System.Devices.Aep.DeviceAddress");
inline const QString IsConnected = QStringLiteral("System.Devices.Aep.IsConnected");
inline const QString IsConnectable =
    QStringLiteral("System.Devices.Aep.Bluetooth.Le.IsConnectable");
inline const QString IsPaired = QStringLiteral("System.Devices.Aep.IsPaired");
// Received signal strength in dBm, where the platform reports it.
inline const QString SignalStrength = QStringLiteral("System.Devices.Aep.SignalStrength");
}  // namespace DeviceProperty

// A change report for one record: the changed properties by key. A new name travels under
// DeviceProperty::ItemNameDisplay, a new pairing state under DeviceProperty::IsPaired.
class DeviceInformationUpdate {
public:
    struct Change {
        QString key;
        QVariant value;
    };
    // Held in the report itself, not in a map of nodes of their own: a report is made on a
    // watcher's thread and released on the user-interface thread, thousands a second in a busy
    // venue, and most carry a single change.
    using Changes = QVarLengthArray<Change, 1>;

    DeviceInformationUpdate(QString id, const QVariantMap& properties);
    const QString& Id() const { return id_; }
    // The changed properties, in the order of their keys.
    const Changes& ChangedProperties() const { return changes_; }

private:
    QString id_;
    Changes changes_;
};

struct DevicePairingResult {
    DevicePairingResultStatus Status = DevicePairingResultStatus::Failed;
};

class DeviceInformation;

// The pairing view of a record, as the record knew it when last updated.
class DeviceInformationPairing {
public:
    explicit DeviceInformationPairing(std::shared_ptr<DeviceInformation> record)
        : record_(std::move(record)) {}
    bool IsPaired() const;
    // Pairs at the platform's default protection level. The record's IsPaired changes only when
    // the platform reports the new state through an update.
    QCoro::Task<DevicePairingResult> PairAsync();

private:
    std::shared_ptr<DeviceInformation> record_;
};

// One device enumeration record. Created by a backend on any thread; read and updated on the
// user-interface thread only.
class DeviceInformation : public std::enable_shared_from_this<DeviceInformation> {
public:
    DeviceInformation(QString id, QString name, bool isPaired, QVariantMap properties);
    virtual ~DeviceInformation() = default;
    DeviceInformation(const DeviceInformation&) = delete;
    DeviceInformation& operator=(const DeviceInformation&) = delete;

    const QString& Id() const { return id_; }
    const QString& Name() const { return name_; }
    // The record's properties by key, as they are now.
    QVariantMap Properties() const;
    bool IsPairedSnapshot() const { return isPaired_; }
    // True when the property under `key` is a boolean true; false for false, no value or none.
    bool Flag(const QString& key) const;
    DeviceInformationPairing Pairing() { return DeviceInformationPairing(shared_from_this()); }

    // Merges the reported changes into this record in place.
    void Update(const DeviceInformationUpdate& update);

    // The device's glyph as encoded image bytes (PNG or similar); may raise PlatformException.
    virtual QCoro::Task<QByteArray> GetGlyphThumbnailAsync() = 0;

    // Creates a watcher through the selected backend (see Bluetooth.h).
    static std::shared_ptr<class DeviceWatcher> CreateWatcher(QString aqsFilter,
                                                              QStringList additionalProperties,
                                                              DeviceInformationKind kind);

protected:
    friend class DeviceInformationPairing;
    virtual QCoro::Task<DevicePairingResult> PairCoreAsync() = 0;

private:
    struct Property {
        QString key;
        QVariant value;
    };
    // Where the value under `key` is held, or -1.
    qsizetype IndexOf(const QString& key) const;

    QString id_;
    QString name_;
    bool isPaired_;
    // Kept in the record itself, not in a map of nodes of their own: a busy discovery merges an
    // update into thousands of records a second, and a record holds only a handful of values.
    QVarLengthArray<Property, 4> properties_;
};

}  // namespace platform
