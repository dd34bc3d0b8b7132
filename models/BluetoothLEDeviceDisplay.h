#pragma once

#include "platform/DeviceInformation.h"
#include "platform/Event.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QVariantMap>

#include <memory>

namespace models {

// One entry of the discovery list: a device record with the few values the list shows and the
// pairing step tests. Created, read and updated on the user-interface thread only.
class BluetoothLEDeviceDisplay : public std::enable_shared_from_this<BluetoothLEDeviceDisplay> {
public:
    // Entries live in shared pointers so that a glyph load in flight keeps its entry alive.
    static std::shared_ptr<BluetoothLEDeviceDisplay> Create(
        std::shared_ptr<platform::DeviceInformation> deviceInfoIn);

    BluetoothLEDeviceDisplay(const BluetoothLEDeviceDisplay&) = delete;
    BluetoothLEDeviceDisplay& operator=(const BluetoothLEDeviceDisplay&) = delete;

    const std::shared_ptr<platform::DeviceInformation>& DeviceInformation() const {
        return deviceInformation_;
    }
    // Null until the first glyph load has completed.
    const QImage& GlyphBitmapImage() const { return glyphBitmapImage_; }

    QString Id() const { return deviceInformation_->Id(); }
    QString Name() const { return deviceInformation_->Name(); }
    bool IsPaired() const { return deviceInformation_->Pairing().IsPaired(); }
    // A key that is missing or present without a value reads as false.
    bool IsConnected() const {
        return deviceInformation_->Flag(platform::DeviceProperty::IsConnected);
    }
    bool IsConnectable() const {
        return deviceInformation_->Flag(platform::DeviceProperty::IsConnectable);
    }
    QVariantMap Properties() const { return deviceInformation_->Properties(); }

    // Merges a change report into the record, announces every value as changed and reloads the
    // glyph.
    void Update(const platform::DeviceInformationUpdate& deviceInfoUpdate);

    // Raised synchronously on the thread that caused the change, with the changed property's
    // name; handlers may be added and removed from any thread.
    platform::Event<BluetoothLEDeviceDisplay*, const QString&> PropertyChanged;
    // True while an Update raises its seven notifications, so that a list can refresh the row
    // once for the whole update instead of once for each value.
    bool Updating() const { return updating_; }
    // True for the last of the seven, as an Update raises it.
    bool EndsUpdate(const QString& name) const {
        return updating_ && &name == &UpdatedProperties().constLast();
    }
    // The names an Update announces, in order.
    static const QList<QString>& UpdatedProperties();

protected:
    explicit BluetoothLEDeviceDisplay(std::shared_ptr<platform::DeviceInformation> deviceInfoIn);
    void OnPropertyChanged(const QString& name);

private:
    void UpdateGlyphBitmapImage();
    struct GlyphLoad;  // a load nobody waits for
    static GlyphLoad LoadGlyphAsync(std::shared_ptr<BluetoothLEDeviceDisplay> self);

    std::shared_ptr<platform::DeviceInformation> deviceInformation_;
    bool updating_ = false;
    QImage glyphBitmapImage_;
    // The bytes the current image was decoded from: a device sends the same glyph with every
    // update, and decoding it again each time would dominate a busy discovery.
    QByteArray glyphBytes_;
};

}  // namespace models
