// Discovery records of any kind (names of any length and bytes, glyphs, flag changes, removals,
// a watcher that completes, ends or is restarted, and late events of the watchers it replaced)
// through the discovery page and its device list, while the operator selects rows (one that is
// then removed included) and pairs: the pairing answers later, with any status or a raised
// failure. The list's model is checked on every change and the page's invariants after each
// step. Each input starts from a page without watcher, devices, selection or pairing. An input
// whose first byte is odd drives the discovery core alone instead (its own records, watching
// kept on or not, ids found by address or by value), with the core's lists checked.
#include "fuzz/FuzzInput.h"
#include "fuzz/FuzzLoop.h"
#include "fuzz/FuzzReader.h"
#include "pages/Discover.h"
#include "pages/MainPage.h"
#include "platform/Bluetooth.h"
#include "platform/PlatformException.h"
#include "provisioning/Discovery.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QImage>
#include <QItemSelectionModel>
#include <QPainter>
#include <QStyleOptionViewItem>

#include <array>
#include <coroutine>
#include <deque>
#include <memory>

namespace {

using platform::DeviceWatcherStatus;
namespace Property = platform::DeviceProperty;

// A pairing that waits until the script answers it.
struct PendingPairing {
    std::coroutine_handle<> waiting;
    platform::DevicePairingResultStatus status = platform::DevicePairingResultStatus::Failed;
    bool raise = false;
};
std::deque<std::shared_ptr<PendingPairing>> pairings;

struct Answered {
    std::shared_ptr<PendingPairing> pairing;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const { pairing->waiting = handle; }
    void await_resume() const noexcept {}
};

// Answers the oldest pairing still waiting, from the event loop as a platform would.
void Answer(platform::DevicePairingResultStatus status, bool raise) {
    if (pairings.empty()) {
        return;
    }
    auto pairing = pairings.front();
    pairings.pop_front();
    pairing->status = status;
    pairing->raise = raise;
    if (pairing->waiting) {
        pairing->waiting.resume();
    }
}

class Record final : public platform::DeviceInformation {
public:
    Record(QString id, QString name, bool paired, QVariantMap properties, QByteArray glyph)
        : DeviceInformation(std::move(id), std::move(name), paired, std::move(properties)),
          glyph_(std::move(glyph)) {}
    QCoro::Task<QByteArray> GetGlyphThumbnailAsync() override { co_return glyph_; }

protected:
    QCoro::Task<platform::DevicePairingResult> PairCoreAsync() override {
        auto pairing = std::make_shared<PendingPairing>();
        pairings.push_back(pairing);
        const Answered answered{pairing};
        co_await answered;
        if (pairing->raise) {
            throw platform::PlatformException(platform::hresult::DeviceNotAvailable,
                                              QStringLiteral("radio off"));
        }
        co_return platform::DevicePairingResult{pairing->status};
    }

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
        watchers.push_back(std::make_shared<Watcher>());
        return watchers.back();
    }
    QCoro::Task<std::shared_ptr<platform::BluetoothLEDevice>> FromIdAsync(QString) override {
        co_return std::shared_ptr<platform::BluetoothLEDevice>{};
    }
    // Every watcher of this input, the current one last: the page may have replaced the others,
    // which can still raise what they had queued.
    std::vector<std::shared_ptr<Watcher>> watchers;
};

std::shared_ptr<Backend> backend;
std::shared_ptr<pages::MainPage> root;

// A watcher's end of enumeration, and its end of watching (an abort when `aborted`), each with
// the status the system gives the watcher before it tells.
void Completed(const std::shared_ptr<Watcher>& watcher) {
    watcher->status = DeviceWatcherStatus::EnumerationCompleted;
    watcher->EnumerationCompleted.Raise(watcher);
}

void Stopped(const std::shared_ptr<Watcher>& watcher, bool aborted) {
    watcher->status = aborted ? DeviceWatcherStatus::Aborted : DeviceWatcherStatus::Stopped;
    watcher->Stopped.Raise(watcher);
}

void Drain() {
    Settle();
}

void PaintRow(pages::Discover& page, int row) {
    QImage image(240, 48, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.initFrom(page.ResultsListView->viewport());
    option.rect = image.rect();
    option.font = page.ResultsListView->font();
    option.decorationSize = page.ResultsListView->iconSize();
    page.ResultsListView->itemDelegate()->paint(&painter, option, page.ShownDevices.index(row));
}

// Discovery keeps nameless devices from one pass to the next, so a page left with some would
// carry them into the next input. A watcher of its own says each one went, as a platform
// would; a new page would cost several times a whole script.
void ForgetNameless(pages::Discover& page) {
    if (page.UnknownDevices.Items().isEmpty()) {
        return;
    }
    // Without the button, which would add its messages to the next input's.
    page.StartBleDeviceWatcher();
    const auto watcher = backend->watchers.back();
    for (const auto& record : page.UnknownDevices.Items()) {
        watcher->Removed.Raise(watcher, std::make_shared<platform::DeviceInformationUpdate>(
                                            record->Id(), QVariantMap{}));
    }
    Drain();
    page.StopBleDeviceWatcher();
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

// Each list's index finds, for every id, the first item listed with it.
void CheckIndex(const platform::IdIndexedList<platform::DeviceInformation>& list) {
    for (qsizetype i = 0; i < list.Count(); ++i) {
        const auto& item = list.At(i);
        const auto found = list.Find(item->Id());
        FUZZ_CHECK(found && list.IndexOf(found) <= i && found->Id() == item->Id());
    }
}

// What holds in the core whatever the watcher said: a record is known or nameless, never
// both; every shown record is known, and shown once.
void Check(const provisioning::Discovery& discovery, const provisioning::ShownRecords& shown) {
    CheckIndex(discovery.KnownDevices);
    CheckIndex(discovery.UnknownDevices);
    CheckIndex(shown.records);
    for (const auto& record : shown.records.Items()) {
        FUZZ_CHECK(discovery.KnownDevices.Items().contains(record));
        FUZZ_CHECK(shown.records.Find(record->Id()) == record);
    }
    for (const auto& record : discovery.UnknownDevices.Items()) {
        FUZZ_CHECK(record->Name().isEmpty());
        FUZZ_CHECK(!discovery.KnownDevices.Items().contains(record));
    }
}

// The same events through the core alone, as the command line uses it: the records it keeps
// itself, and a watching that may go on past the first enumeration. Cheaper per event than the
// page, and it reaches what the page leaves alone. Ids come as one string per device (found by
// address) or as a fresh copy each time.
void DriveCore(FuzzReader& script) {
    auto discovery = provisioning::Discovery::Create();
    auto& shown = static_cast<provisioning::ShownRecords&>(discovery->Shown());
    discovery->keepWatching = script.Byte() & 1;
    bool ended = false;  // the core said the watching is over
    discovery->onEnumerationCompleted = [&ended] {
        ended = true;
    };
    discovery->onStopped = [&ended](bool, const QString&) {
        ended = true;
    };
    std::array<QString, 8> ids;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        ids[i] = QStringLiteral("id-%1").arg(i);
    }
    discovery->Start();
    while (!script.AtEnd()) {
        const std::uint8_t pick = script.Byte();
        auto watcher = backend->watchers.back();
        if (pick & 0x80) {
            watcher = backend->watchers[(pick & 0x7f) % backend->watchers.size()];
        }
        const std::uint8_t flags = script.Byte();
        const QString& shared = ids[pick % 8];
        const QString id = flags & 0x40 ? QString(shared.constData(), shared.size()) : shared;
        switch (script.Byte() % 7) {
            case 0: {
                const QString name = QString::fromUtf8(script.Bytes());
                watcher->Added.Raise(
                    watcher,
                    std::make_shared<Record>(id, name, flags & 4, QVariantMap{}, QByteArray()));
                break;
            }
            case 1:
                watcher->Updated.Raise(watcher,
                                       std::make_shared<platform::DeviceInformationUpdate>(
                                           id, QVariantMap{{Property::ItemNameDisplay,
                                                            QString::fromUtf8(script.Bytes())}}));
                break;
            case 2:
                watcher->Updated.Raise(watcher,
                                       std::make_shared<platform::DeviceInformationUpdate>(
                                           id, QVariantMap{{Property::IsPaired, bool(flags & 1)}}));
                break;
            case 3:
                watcher->Removed.Raise(watcher, std::make_shared<platform::DeviceInformationUpdate>(
                                                    id, QVariantMap{}));
                break;
            case 4:
                Completed(watcher);
                break;
            case 5:
                Stopped(watcher, flags & 1);
                break;
            case 6:
                if (discovery->Watching()) {
                    discovery->Stop();
                } else {
                    ended = false;
                    discovery->Start();
                }
                break;
        }
        if (flags & 0x80) {
            Drain();
            Check(*discovery, shown);
            FUZZ_CHECK(!ended || !discovery->Watching());
        }
    }
    Drain();
    Check(*discovery, shown);
    discovery->Stop();
    Drain();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "*.debug=false;qt.qpa.*=false");
    QCoreApplication::setEventDispatcher(new FuzzDispatcher);
    static QApplication application(*argc, *argv);
    backend = std::make_shared<Backend>();
    platform::SetBluetoothBackend(backend);
    root = pages::Page::Create<pages::MainPage>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzReader script(data, size);
    backend->watchers.clear();
    // The first byte picks the face: the page, or the core on its own.
    const std::uint8_t face = script.Byte();
    if (face & 1) {
        DriveCore(script);
        backend->watchers.clear();
        DeleteReleased();
        return 0;
    }
    // The page is kept from input to input, with what an input builds taken away first:
    // making a page costs more than most scripts. A new one is made when a pairing has moved on
    // to the configuration page, when nameless devices outlived the removals at the end of the
    // last input (see ForgetNameless), or when the first byte asks for one, which keeps leaving
    // a page for a new one in reach.
    auto page = std::dynamic_pointer_cast<pages::Discover>(root->PageFrame->Content());
    if (!page || face & 2 || !page->UnknownDevices.Items().isEmpty()) {
        root->Navigate(&pages::Discover::staticMetaObject);
        page = std::dynamic_pointer_cast<pages::Discover>(root->PageFrame->Content());
    }
    FUZZ_CHECK(page);
    if (page->CurrentWatcher()) {
        page->EnumerateButton->click();  // stops it
    }
    page->ResultsListView->selectionModel()->clearSelection();
    {
        // Fatal: a model signal out of order aborts, which the fuzzer reports.
        QAbstractItemModelTester tester(&page->ShownDevices,
                                        QAbstractItemModelTester::FailureReportingMode::Fatal);
        page->EnumerateButton->click();
        // A pairing that succeeds moves on to the configuration page: this one is gone then.
        while (!script.AtEnd() && root->PageFrame->Content() == page) {
            const std::uint8_t pick = script.Byte();
            // Mostly the current watcher; now and then one the page has replaced.
            auto watcher =
                backend->watchers.empty() ? std::make_shared<Watcher>() : backend->watchers.back();
            if (pick & 0x80 && !backend->watchers.empty()) {
                watcher = backend->watchers[(pick & 0x7f) % backend->watchers.size()];
            }
            const QString id = QStringLiteral("id-%1").arg(pick % 8);
            const std::uint8_t flags = script.Byte();
            switch (script.Byte() % 11) {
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
                case 3: {
                    // The selected row, when there is one and the script says so.
                    QString removed = id;
                    const QModelIndexList selected =
                        page->ResultsListView->selectionModel()->selectedIndexes();
                    if (flags & 1 && !selected.isEmpty()) {
                        removed = page->ShownDevices.At(selected.first().row())->Id();
                    }
                    watcher->Removed.Raise(watcher,
                                           std::make_shared<platform::DeviceInformationUpdate>(
                                               removed, QVariantMap{}));
                    break;
                }
                case 4:
                    Completed(watcher);
                    break;
                case 5:
                    Stopped(watcher, flags & 1);
                    break;
                case 6:
                    page->EnumerateButton->click();
                    break;
                case 7:
                    // A row is painted, its name and glyph of any bytes included: the row
                    // alone, as painting the whole view costs more than the rest of a script.
                    if (const int count = page->ShownDevices.rowCount(); count > 0) {
                        PaintRow(*page, int(flags) % count);
                    }
                    break;
                case 8: {
                    // The operator picks a row (or clears the pick).
                    const int count = page->ShownDevices.rowCount();
                    auto* selection = page->ResultsListView->selectionModel();
                    if (count == 0 || flags & 1) {
                        selection->clearSelection();
                    } else {
                        selection->select(page->ShownDevices.index(int(flags >> 1) % count),
                                          QItemSelectionModel::ClearAndSelect);
                    }
                    break;
                }
                case 9:
                    page->ConfigureButton->click();
                    break;
                case 10:
                    Answer(platform::DevicePairingResultStatus(flags % 20), flags & 0x20);
                    break;
            }
            if (flags & 0x80) {  // let the posted work run now, or let it pile up
                Drain();
                if (root->PageFrame->Content() == page) {
                    Check(*page);
                    FUZZ_CHECK(!page->IsBusy() || !pairings.empty());  // busy while it pairs only
                }
            }
        }
        Drain();
        if (root->PageFrame->Content() == page) {
            Check(*page);
        }
        // Every pairing ends, and the page is no longer busy with it.
        while (!pairings.empty()) {
            Answer(platform::DevicePairingResultStatus::Failed, false);
            Drain();
        }
        FUZZ_CHECK(!page->IsBusy());
    }
    if (root->PageFrame->Content() == page) {
        ForgetNameless(*page);
    }
    page.reset();
    Drain();
    DeleteReleased();
    return 0;
}
