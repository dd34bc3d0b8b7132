#include "models/BluetoothLEDeviceDisplay.h"

#include "platform/Detached.h"
#include "platform/PlatformException.h"

#include <QtDebug>

namespace models {
std::shared_ptr<BluetoothLEDeviceDisplay> BluetoothLEDeviceDisplay::Create(
    std::shared_ptr<platform::DeviceInformation> deviceInfoIn) {
    std::shared_ptr<BluetoothLEDeviceDisplay> entry(
        new BluetoothLEDeviceDisplay(std::move(deviceInfoIn)));
    entry->UpdateGlyphBitmapImage();
    return entry;
}

BluetoothLEDeviceDisplay::BluetoothLEDeviceDisplay(
    std::shared_ptr<platform::DeviceInformation> deviceInfoIn)
    : deviceInformation_(std::move(deviceInfoIn)) {}

bool BluetoothLEDeviceDisplay::BoolProperty(const QString& key) const {
    const QVariant value = deviceInformation_->Properties().value(key);
    return value.typeId() == QMetaType::Bool && value.toBool();
}

void BluetoothLEDeviceDisplay::Update(const platform::DeviceInformationUpdate& deviceInfoUpdate) {
    deviceInformation_->Update(deviceInfoUpdate);
    // Made once: a busy discovery announces these thousands of times a second.
    static const QString names[] = {QStringLiteral("Id"),
                                    QStringLiteral("Name"),
                                    QStringLiteral("DeviceInformation"),
                                    QStringLiteral("IsPaired"),
                                    QStringLiteral("IsConnected"),
                                    QStringLiteral("Properties"),
                                    QStringLiteral("IsConnectable")};
    for (const QString& name : names) {
        OnPropertyChanged(name);
    }
    UpdateGlyphBitmapImage();
}

void BluetoothLEDeviceDisplay::UpdateGlyphBitmapImage() {
    // The load holds the entry, so it never completes into an entry that has gone; loads are
    // not cancelled and the one that completes last decides the image.
    auto self = shared_from_this();
    platform::StartDetached(self, [self] { return self->LoadGlyphAsync(); });
}

QCoro::Task<> BluetoothLEDeviceDisplay::LoadGlyphAsync() {
    QByteArray bytes;
    try {
        bytes = co_await deviceInformation_->GetGlyphThumbnailAsync();
    } catch (...) {
        // A missing glyph is cosmetic: the entry keeps the image it has, and the status line is
        // left to messages that matter.
        qDebug().noquote() << "No glyph for" << Id() << ":"
                           << platform::DescribeFailure(std::current_exception());
        co_return;
    }
    if (bytes != glyphBytes_ || glyphBitmapImage_.isNull()) {
        QImage image;
        if (!image.loadFromData(bytes)) {
            qDebug().noquote() << "Undecodable glyph for" << Id();
            co_return;
        }
        glyphBitmapImage_ = std::move(image);
        glyphBytes_ = std::move(bytes);
    }
    static const QString glyphChanged = QStringLiteral("GlyphBitmapImage");
    OnPropertyChanged(glyphChanged);
}

void BluetoothLEDeviceDisplay::OnPropertyChanged(const QString& name) {
    PropertyChanged.Raise(this, name);
}

}  // namespace models
