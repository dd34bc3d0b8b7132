#include "models/BluetoothLEDeviceDisplay.h"

#include "platform/CoreDispatcher.h"
#include "platform/PlatformException.h"

#include <QScopeGuard>
#include <QtDebug>

#include <coroutine>
#include <vector>

namespace models {
namespace {

// Frames of one size, kept for reuse on the thread that released them. A busy discovery starts
// a glyph load with every update and has hundreds in flight at once, more frames of one size than
// the allocator keeps at hand per thread, so each would otherwise take the allocator's slow path
// both ways.
class FramePool {
public:
    static void* Take(std::size_t size) {
        Frames& frames = Local();
        if (size == frames.size && !frames.free.empty()) {
            void* frame = frames.free.back();
            frames.free.pop_back();
            return frame;
        }
        return ::operator new(size);
    }

    static void Give(void* frame, std::size_t size) noexcept {
        Frames& frames = Local();
        if (frames.free.empty()) {
            frames.size = size;
        }
        if (size == frames.size && frames.free.size() < kKept) {
            try {
                frames.free.push_back(frame);
                return;
            } catch (...) {
                // No room to keep it: it goes back to the allocator.
            }
        }
        ::operator delete(frame);
    }

private:
#if defined(__SANITIZE_ADDRESS__)
    // None kept: the sanitizer is to see each frame's own lifetime.
    static constexpr std::size_t kKept = 0;
#else
    static constexpr std::size_t kKept = 8192;
#endif

    struct Frames {
        std::size_t size = 0;
        std::vector<void*> free;
        ~Frames() {
            for (void* frame : free) {
                ::operator delete(frame);
            }
        }
    };
    static Frames& Local() {
        thread_local Frames frames;
        return frames;
    }
};

}  // namespace

// Runs at once, frees its frame when it ends, and reports what it lets escape.
struct BluetoothLEDeviceDisplay::GlyphLoad {
    struct promise_type {
        GlyphLoad get_return_object() noexcept { return {}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept {
            platform::ReportUnhandledFailure(platform::DescribeFailure(std::current_exception()));
        }
        static void* operator new(std::size_t size) { return FramePool::Take(size); }
        static void operator delete(void* frame, std::size_t size) noexcept {
            FramePool::Give(frame, size);
        }
    };
};

std::shared_ptr<BluetoothLEDeviceDisplay> BluetoothLEDeviceDisplay::Create(
    std::shared_ptr<platform::DeviceInformation> deviceInfoIn) {
    // Made together with its count, which a busy discovery touches with every update.
    struct Made final : BluetoothLEDeviceDisplay {
        explicit Made(std::shared_ptr<platform::DeviceInformation> record)
            : BluetoothLEDeviceDisplay(std::move(record)) {}
    };
    std::shared_ptr<BluetoothLEDeviceDisplay> entry =
        std::make_shared<Made>(std::move(deviceInfoIn));
    entry->UpdateGlyphBitmapImage();
    return entry;
}

BluetoothLEDeviceDisplay::BluetoothLEDeviceDisplay(
    std::shared_ptr<platform::DeviceInformation> deviceInfoIn)
    : deviceInformation_(std::move(deviceInfoIn)) {}

const QList<QString>& BluetoothLEDeviceDisplay::UpdatedProperties() {
    // Made once: a busy discovery announces these thousands of times a second.
    static const QList<QString> names{QStringLiteral("Id"),
                                      QStringLiteral("Name"),
                                      QStringLiteral("DeviceInformation"),
                                      QStringLiteral("IsPaired"),
                                      QStringLiteral("IsConnected"),
                                      QStringLiteral("Properties"),
                                      QStringLiteral("IsConnectable")};
    return names;
}

void BluetoothLEDeviceDisplay::Update(const platform::DeviceInformationUpdate& deviceInfoUpdate) {
    deviceInformation_->Update(deviceInfoUpdate);
    {
        updating_ = true;
        const auto raised = qScopeGuard([this] { updating_ = false; });
        // Each handler is given the list's own strings (EndsUpdate tells the last by address).
        PropertyChanged.RaiseEach(this, UpdatedProperties());
    }
    UpdateGlyphBitmapImage();
}

void BluetoothLEDeviceDisplay::UpdateGlyphBitmapImage() {
    // The load holds the entry, so it never completes into an entry that has gone; loads are
    // not cancelled and the one that completes last decides the image.
    LoadGlyphAsync(shared_from_this());
}

namespace {
// Equal bytes, decided at once for the shared buffer a device hands out with every glyph.
bool SameBytes(const QByteArray& a, const QByteArray& b) {
    return a.size() == b.size() && (a.constData() == b.constData() || a == b);
}
}  // namespace

BluetoothLEDeviceDisplay::GlyphLoad BluetoothLEDeviceDisplay::LoadGlyphAsync(
    std::shared_ptr<BluetoothLEDeviceDisplay> self) {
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
}

void BluetoothLEDeviceDisplay::OnPropertyChanged(const QString& name) {
    PropertyChanged.Raise(this, name);
}

}  // namespace models
