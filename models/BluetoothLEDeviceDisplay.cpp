#include "models/BluetoothLEDeviceDisplay.h"

#include "platform/CoreDispatcher.h"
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
    PropertyChanged.RaiseEach(this, names);
    UpdateGlyphBitmapImage();
}

void BluetoothLEDeviceDisplay::UpdateGlyphBitmapImage() {
    // The load holds the entry, so it never completes into an entry that has gone; loads are
    // not cancelled and the one that completes last decides the image. A task nobody holds runs
    // on by itself and frees its frame when it ends.
    (void)LoadGlyphAsync(shared_from_this());
}

namespace {
// Equal bytes, decided at once for the shared buffer a device hands out with every glyph.
bool SameBytes(const QByteArray& a, const QByteArray& b) {
    return a.size() == b.size() && (a.constData() == b.constData() || a == b);
}
}  // namespace

QCoro::Task<> BluetoothLEDeviceDisplay::LoadGlyphAsync(
    std::shared_ptr<BluetoothLEDeviceDisplay> self) {
    try {
        QByteArray bytes;
        try {
            bytes = co_await self->deviceInformation_->GetGlyphThumbnailAsync();
        } catch (...) {
            // A missing glyph is cosmetic: the entry keeps the image it has, and the status line
            // is left to messages that matter.
            qDebug().noquote() << "No glyph for" << self->Id() << ":"
                               << platform::DescribeFailure(std::current_exception());
            co_return;
        }
        if (bytes.isEmpty()) {
            co_return;  // no glyph: normal where the platform has none to give
        }
        if (!SameBytes(bytes, self->glyphBytes_) || self->glyphBitmapImage_.isNull()) {
            // Devices of one kind send one glyph: the last one decoded is shared by every entry
            // that gets the same bytes (all on the user-interface thread).
            static QByteArray lastBytes;
            static QImage lastImage;
            if (lastImage.isNull() || !SameBytes(bytes, lastBytes)) {
                QImage image;
                if (!image.loadFromData(bytes)) {
                    qDebug().noquote() << "Undecodable glyph for" << self->Id();
                    co_return;
                }
                lastImage = std::move(image);
                lastBytes = bytes;
            }
            self->glyphBitmapImage_ = lastImage;
            self->glyphBytes_ = std::move(bytes);
        }
        static const QString glyphChanged = QStringLiteral("GlyphBitmapImage");
        self->OnPropertyChanged(glyphChanged);
    } catch (...) {
        platform::ReportUnhandledFailure(platform::DescribeFailure(std::current_exception()));
    }
}

void BluetoothLEDeviceDisplay::OnPropertyChanged(const QString& name) {
    PropertyChanged.Raise(this, name);
}

}  // namespace models
