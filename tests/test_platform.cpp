/*
 * Exercises the platform layer without a GUI: the event type's handler list, the main-thread
 * dispatcher, detached coroutines and the naming of enum values. Each slot builds its own locals,
 * lets handlers or work items write into them by reference, and then compares what was collected.
 * Dispatcher and detached work finish only after control is back in the event loop, so those slots
 * wait with the QTRY macros, which process events. The sink for unhandled failures is the one
 * piece of state that outlives a slot.
 */
#include "CoTest.h"
#include "platform/CoreDispatcher.h"
#include "platform/Detached.h"
#include "platform/Event.h"
#include "platform/PlatformException.h"
#include "platform/Types.h"

#include <QCoreApplication>
#include <QtTest>

#include <array>
#include <atomic>
#include <thread>

using namespace platform;

class TestPlatform : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this after each test function, also after a failed one. The sinks installed
    // below capture a slot's local `reports` by reference, so one left in place would write to a
    // destroyed list at the next failure.
    void cleanup() { SetUnhandledFailureSink(nullptr); }

    void eventHandlersAddRemoveAndRaise() {
        Event<int> event;
        QList<QString> calls;
        const auto first = event.Add([&](int v) { calls << QStringLiteral("a%1").arg(v); });
        const auto second = event.Add([&](int v) { calls << QStringLiteral("b%1").arg(v); });
        event.Raise(1);
        event.Remove(first);
        event.Remove(first);  // unknown token: nothing changes
        event.Remove(9999);
        event.Raise(2);
        // The last handler gone, the event has none; one added afterwards is called alone.
        event.Remove(second);
        QVERIFY(!event.HasHandlers());
        event.Raise(3);
        event.Add([&](int v) { calls << QStringLiteral("c%1").arg(v); });
        QVERIFY(event.HasHandlers());
        event.Raise(4);
        // The value 1 reaches both handlers in the order they were added, 2 only the second, 3
        // nobody and 4 only the late one. Removing an unknown token must not disturb the handler
        // that is left.
        QCOMPARE(calls, (QList<QString>{"a1", "b1", "b2", "c4"}));
    }

    // Handlers keep their state in the list or on the heap by its size; either way each list
    // change copies it, and it must arrive intact and be released with the last copy.
    void eventHandlerStateIsCopiedAndReleased() {
        // A failing QCOMPARE returns from this lambda only, so the second kind of handler is still
        // checked after the first has failed.
        const auto check = [](auto makeHandler) {
            const auto held = std::make_shared<QString>(QStringLiteral("state"));
            QList<QString> calls;
            {
                Event<int> event;
                const auto handler = makeHandler(held, calls);
                const auto token = event.Add(handler);
                const auto other = event.Add([&calls](int v) { calls << QString::number(v); });
                event.Remove(other);  // copies the first handler into a new list
                event.Raise(1);
                QCOMPARE(held.use_count(), 3);  // here, in `handler` and in the list
                event.Remove(token);
                QCOMPARE(held.use_count(), 2);
                // Added again and not removed: this time destroying the event has to release the
                // copy. With `handler` gone as well, the count falls back to 1.
                event.Add(handler);
            }
            QCOMPARE(held.use_count(), 1);
            QCOMPARE(calls, QList<QString>{QStringLiteral("state1")});
        };
        check([](std::shared_ptr<QString> held, QList<QString>& calls) {
            return [&calls, held](int v) {
                calls << *held + QString::number(v);
            };
        });
        check([](std::shared_ptr<QString> held, QList<QString>& calls) {
            // Eight 64-bit values add 64 bytes to the closure. They are all zero, so adding
            // `more[7]` leaves the expected text at "state1" while still reading the far end of
            // the copied state.
            const std::array<qint64, 8> more{};  // more than fits in the list
            return [&calls, held, more](int v) {
                calls << *held + QString::number(v + more[7]);
            };
        });
    }

    void eventChangesFromManyThreadsLoseNothing() {
        Event<> event;
        std::atomic<int> raised{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&] {
                for (int i = 0; i < 200; ++i) {
                    // Each thread keeps the handlers of its 100 even rounds and removes those of
                    // the odd ones. The 8 threads together leave 800, and a single Raise must
                    // count exactly that many; a lost addition or removal would shift the total.
                    const auto token = event.Add([&] { ++raised; });
                    if (i % 2) {
                        event.Remove(token);
                    }
                }
            });
        }
        for (auto& t : threads) {
            t.join();
        }
        event.Raise();
        QCOMPARE(raised.load(), 8 * 100);
    }

    void dispatcherRunsItemsLaterInPostOrderFromAnyThread() {
        auto* dispatcher = CoreDispatcher::Main();
        QVERIFY(dispatcher->HasThreadAccess());
        QList<int> order;
        dispatcher->RunAsync(CoreDispatcherPriority::Normal, [&] { order << 1; });
        // Joining at once makes the order certain: item 1 is posted before the thread starts, and
        // 2 to 50 follow from one thread.
        std::thread([&] {
            QVERIFY(!dispatcher->HasThreadAccess());
            for (int i = 2; i <= 50; ++i) {
                // `i` is captured by value because the item runs after the loop has moved on or
                // ended.
                dispatcher->RunAsync(CoreDispatcherPriority::Normal, [&order, i] { order << i; });
            }
        }).join();
        QVERIFY(order.isEmpty());  // never inside the call
        QTRY_COMPARE(order.size(), 50);
        for (int i = 0; i < 50; ++i) {
            QCOMPARE(order[i], i + 1);
        }
    }

    void failingWorkItemIsReportedNotFatal() {
        QStringList reports;
        SetUnhandledFailureSink([&](const QString& m) { reports << m; });
        CoreDispatcher::Main()->RunAsync(CoreDispatcherPriority::Normal, [] {
            throw PlatformException(hresult::AccessDenied, QStringLiteral("Access is denied."));
        });
        // The whole list is compared, so a second report of the same failure would fail the test
        // if it were there by then.
        QTRY_COMPARE(reports, QStringList{QStringLiteral("Access is denied.")});
    }

    void detachedWorkKeepsOwnerAndReportsFailure() {
        QStringList reports;
        SetUnhandledFailureSink([&](const QString& m) { reports << m; });
        auto owner = std::make_shared<int>(7);
        std::weak_ptr<int> watch = owner;
        bool resumed = false;
        // Moving `owner` gives away the only strong reference, so `watch` shows whether the work
        // still holds it. The lambda's captures are used after the suspension, so its closure has
        // to live until the coroutine ends.
        StartDetached(std::move(owner), [&]() -> QCoro::Task<> {
            co_await cotest::Sleep(5);
            resumed = true;
            throw std::runtime_error("late failure");
        });
        QVERIFY(!watch.expired());  // held while the work waits
        QTRY_VERIFY(resumed);
        QTRY_VERIFY(watch.expired());
        // Checked without waiting: by the time the owner has been released, the failure must
        // already be reported.
        QCOMPARE(reports, QStringList{QStringLiteral("late failure")});
    }

    void enumNamesOrNumbers() {
        QCOMPARE(EnumName(GattCommunicationStatus::ProtocolError), QStringLiteral("ProtocolError"));
        QCOMPARE(EnumName(DevicePairingResultStatus::AlreadyPaired),
                 QStringLiteral("AlreadyPaired"));
        // A value without an enumerator falls back to its decimal number.
        QCOMPARE(EnumName(GattCommunicationStatus(42)), QStringLiteral("42"));
    }
};

QTEST_GUILESS_MAIN(TestPlatform)
#include "test_platform.moc"
