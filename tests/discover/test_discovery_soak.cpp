// A window left on the discovery page for a long session: pass after pass of discovery against
// the demo's launch monitors must not grow the heap. Memory that outlives a pass (a watcher, a
// record, a handler kept by something longer-lived) shows as growth proportional to the passes.

#include "pages/Discover.h"
#include "pages/MainPage.h"
#include "platform/Bluetooth.h"
#include "platform/simulated/SimulatedBluetooth.h"

#include <QtTest>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// Where the C library's count of the live heap is not the program's.
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QXPROV_NO_HEAP_COUNT 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QXPROV_NO_HEAP_COUNT 1
#endif
#endif

using namespace pages;

namespace {

// Bytes the C library's allocator holds for the program.
std::size_t LiveHeap() {
#ifdef QXPROV_NO_HEAP_COUNT
    return 0;
#else
    return mallinfo2().uordblks;
#endif
}

}  // namespace

class TestDiscoverySoak : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void passesLeaveTheHeapFlat() {
#ifdef QXPROV_NO_HEAP_COUNT
        QSKIP("Only the GNU C library's own allocator counts the live heap.");
#endif
        auto sim = sim::SimulatedBluetooth::WithDemoFleet(sim::Timing::Instant());
        sim->KeepOperationLog(false);  // as the application runs it
        platform::SetBluetoothBackend(sim);
        auto root = Page::Create<MainPage>();
        root->resize(800, 600);
        root->show();
        auto page = std::dynamic_pointer_cast<Discover>(root->PageFrame->Content());
        QVERIFY(page);

        // One pass: the button starts discovery, the page stops at the enumeration's end.
        const auto pass = [&] {
            page->EnumerateButton->click();
            QVERIFY(page->CurrentWatcher());
            QTRY_VERIFY(!page->CurrentWatcher());
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        };
        // The first passes fill what is kept on purpose (the list's entries, caches, the
        // allocator's own pools).
        constexpr int kWarmUp = 100;
        constexpr int kPasses = 300;
        for (int i = 0; i < kWarmUp; ++i) {
            pass();
        }
        QCOMPARE(page->ShownDevices.Count(), 3);
        const std::size_t before = LiveHeap();
        for (int i = 0; i < kPasses; ++i) {
            pass();
        }
        const std::size_t after = LiveHeap();
        const double perPass = (double(after) - double(before)) / kPasses;
        qInfo("live heap %zu -> %zu bytes over %d passes: %.1f bytes a pass", before, after,
              kPasses, perPass);
        // The allocator's own caches move it by a few dozen bytes a pass either way; a watcher
        // kept for every pass added about 300.
        QVERIFY2(perPass < 96, qPrintable(QStringLiteral("%1 bytes a pass").arg(perPass)));

        page.reset();
        root.reset();
        platform::SetBluetoothBackend(nullptr);
    }
};

QTEST_MAIN(TestDiscoverySoak)
#include "test_discovery_soak.moc"
