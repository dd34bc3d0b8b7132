// Discovery records of any kind (names of any length and bytes, glyphs, flag changes, removals,
// a watcher that completes, ends or is restarted) through the discovery page and its device
// list, with the list's model checked on every change and the page's invariants after each step.
#include "fuzz/FuzzInput.h"
#include "fuzz/FuzzReader.h"
#include "pages/Discover.h"
#include "pages/MainPage.h"
#include "platform/Bluetooth.h"
#include "platform/PlatformException.h"

#include <QAbstractItemModelTester>
#include <QApplication>

#include <memory>

namespace {

using platform::DeviceWatcherStatus;
namespace Property = platform::DeviceProperty;

class Record final : public platform::DeviceInformation {
public:
    Record(QString id, QString name, bool paired, QVariantMap properties, QByteArray glyph)
        : DeviceInformation(std::move(id), std::move(name), paired, std::move(properties)),
          glyph_(std::move(glyph)) {}
    QCoro::Task<QByteArray> GetGlyphThumbnailAsync() override { co_return glyph_; }

protected:
    QCoro::Task<platform::DevicePairingResult> PairCoreAsync() override { co_return {}; }

private:
    QByteArray glyph_;
};

// Raises what the script says on the calling thread; the page posts every event anyway.
class Watcher final : public platform::DeviceWatcher {
public:
    void Start() override { status = DeviceWatcherStatus::Started; }
    void Stop() override {
        if (status == DeviceWatcherStatus::Aborted) {
            throw platform::PlatformException(platform::hresult::IllegalStateChange,
                                              QStringLiteral("aborted"));
        }
        status = DeviceWatcherStatus::Stopped;
    }
    DeviceWatcherStatus Status() const override { return status; }
    DeviceWatcherStatus status = DeviceWatcherStatus::Created;
};

class Backend final : public platform::BluetoothBackend {
public:
    std::shared_ptr<platform::DeviceWatcher> CreateWatcher(
        QString, QStringList, platform::DeviceInformationKind) override {
        last = std::make_shared<Watcher>();
        return last;
    }
    QCoro::Task<std::shared_ptr<platform::BluetoothLEDevice>> FromIdAsync(QString) override {
        co_return std::shared_ptr<platform::BluetoothLEDevice>{};
    }
    std::shared_ptr<Watcher> last;
};

std::shared_ptr<Backend> backend;

void Drain() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

// What holds whatever the watcher said.
void Check(const pages::Discover& page) {
    const auto& shown = page.ShownDevices;
    for (qsizetype row = 0; row < shown.Count(); ++row) {
        const auto& entry = shown.At(row);
        FUZZ_CHECK(page.FindBluetoothLEDeviceDisplay(entry->Id()) == entry);  // listed once
        FUZZ_CHECK(shown.index(int(row)).data().toString() == entry->Name());
        FUZZ_CHECK(!page.UnknownDevices.Items().contains(entry->DeviceInformation()));
    }
    for (const auto& record : page.UnknownDevices.Items()) {
        FUZZ_CHECK(record->Name().isEmpty());
        FUZZ_CHECK(!page.KnownDevices.Items().contains(record));
    }
    // The button offers what a click would do (its caption carries a mnemonic).
    const QString caption = page.EnumerateButton->text().remove(QLatin1Char('&'));
    FUZZ_CHECK((page.CurrentWatcher() != nullptr) == (caption == QStringLiteral("Stop discovery")));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "*.debug=false;qt.qpa.*=false");
    static QApplication application(*argc, *argv);
    backend = std::make_shared<Backend>();
    platform::SetBluetoothBackend(backend);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzReader script(data, size);
    auto root = pages::Page::Create<pages::MainPage>();
    auto page = std::dynamic_pointer_cast<pages::Discover>(root->PageFrame->Content());
    FUZZ_CHECK(page);
    {
        // Fatal: a model signal out of order aborts, which the fuzzer reports.
        QAbstractItemModelTester tester(&page->ShownDevices,
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
        page->EnumerateButton->click();
        while (!script.AtEnd()) {
            const auto watcher = backend->last;
            const QString id = QStringLiteral("id-%1").arg(script.Byte() % 8);
            const std::uint8_t flags = script.Byte();
            switch (script.Byte() % 8) {
                case 0: {
                    const QString name = QString::fromUtf8(script.Bytes());
                    const QVariantMap properties{{Property::IsConnected, bool(flags & 1)},
                                                 {Property::IsConnectable, bool(flags & 2)}};
                    const QByteArray glyph = flags & 8 ? script.Bytes() : QByteArray();
                    watcher->Added.Raise(
                        watcher, std::make_shared<Record>(id, name, flags & 4, properties, glyph));
                    break;
                }
                case 1:
                    watcher->Updated.Raise(
                        watcher, std::make_shared<platform::DeviceInformationUpdate>(
                                     id, QVariantMap{{Property::ItemNameDisplay,
                                                      QString::fromUtf8(script.Bytes())}}));
                    break;
                case 2:
                    watcher->Updated.Raise(watcher,
                                           std::make_shared<platform::DeviceInformationUpdate>(
                                               id, QVariantMap{
                                                       {Property::IsPaired, bool(flags & 1)},
                                                       {Property::IsConnected, bool(flags & 2)},
                                                       {Property::IsConnectable, bool(flags & 4)},
                                                   }));
                    break;
                case 3:
                    watcher->Removed.Raise(
                        watcher,
                        std::make_shared<platform::DeviceInformationUpdate>(id, QVariantMap{}));
                    break;
                case 4:
                    watcher->status = DeviceWatcherStatus::EnumerationCompleted;
                    watcher->EnumerationCompleted.Raise(watcher);
                    break;
                case 5:
                    watcher->status =
                        flags & 1 ? DeviceWatcherStatus::Aborted : DeviceWatcherStatus::Stopped;
                    watcher->Stopped.Raise(watcher);
                    break;
                case 6:
                    page->EnumerateButton->click();
                    break;
                case 7:
                    // Some steps are painted, names and glyphs of any bytes included.
                    if (flags & 1) {
                        page->ResultsListView->viewport()->grab();
                    }
                    break;
            }
            if (flags & 0x80) {  // let the posted work run now, or let it pile up
                Drain();
                Check(*page);
            }
        }
        Drain();
        Check(*page);
    }
    page.reset();
    root.reset();
    Drain();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
