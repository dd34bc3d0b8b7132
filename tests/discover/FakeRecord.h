#pragma once

// A device record whose glyph and pairing answers a test decides, for checks of the list entry
// and its model without a watcher.

#include "CoTest.h"
#include "platform/DeviceInformation.h"
#include "platform/PlatformException.h"

#include <QBuffer>
#include <QImage>

#include <memory>

namespace discovertest {

inline QByteArray PngGlyph(QColor colour, int side = 16) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class FakeRecord final : public platform::DeviceInformation {
public:
    struct Glyph {
        QByteArray bytes = PngGlyph(Qt::blue);
        bool fail = false;
        int delayMs = 0;
    };

    static std::shared_ptr<FakeRecord> Make(QString id, QString name, QVariantMap properties = {},
                                            bool paired = false) {
        return std::make_shared<FakeRecord>(std::move(id), std::move(name), paired,
                                            std::move(properties));
    }
    using DeviceInformation::DeviceInformation;

    Glyph glyph;  // what the next glyph request answers
    int glyphRequests = 0;
    // Glyph requests of all records still waiting; a test lets them end before it goes, so no
    // load outlives the test that started it.
    static inline int loadsInFlight = 0;

    QCoro::Task<QByteArray> GetGlyphThumbnailAsync() override {
        const Glyph plan = glyph;
        ++glyphRequests;
        ++loadsInFlight;
        co_await cotest::Sleep(plan.delayMs);
        --loadsInFlight;
        if (plan.fail) {
            throw platform::PlatformException(platform::hresult::Fail, QStringLiteral("no glyph"));
        }
        co_return plan.bytes;
    }

protected:
    QCoro::Task<platform::DevicePairingResult> PairCoreAsync() override {
        co_return platform::DevicePairingResult{platform::DevicePairingResultStatus::Paired};
    }
};

}  // namespace discovertest
