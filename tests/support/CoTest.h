#pragma once

// Checks inside coroutines. QtTest's QVERIFY/QCOMPARE return from the enclosing function, which a
// coroutine cannot do; these throw instead, and cotest::Run turns the throw into a test failure.

#include <QCoro/QCoroTask>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QString>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace cotest {

struct CheckFailed {
    QString message;
    const char* file;
    int line;
};

template <typename T>
QString Describe(const T& value) {
    char* text = QTest::toString(value);
    QString result = text ? QString::fromUtf8(text) : QStringLiteral("<value>");
    delete[] text;
    return result;
}

// Runs `body` with the event loop going until it ends or `timeoutMs` passes. Reports a failed
// check, an escaped exception or the timeout through QTest::qFail and returns false then.
inline bool Run(std::function<QCoro::Task<>()> body, int timeoutMs = 10000,
                const char* file = __FILE__, int line = __LINE__) {
    struct Outcome {
        bool done = false;
        QString failure;
        const char* file = nullptr;
        int line = 0;
    };
    auto outcome = std::make_shared<Outcome>();
    QEventLoop loop;
    auto runner = [](std::function<QCoro::Task<>()> work, std::shared_ptr<Outcome> out,
                     QEventLoop* l) -> QCoro::Task<> {
        try {
            co_await work();
        } catch (const CheckFailed& failed) {
            out->failure = failed.message;
            out->file = failed.file;
            out->line = failed.line;
        } catch (const std::exception& e) {
            out->failure = QStringLiteral("exception: ") + QString::fromUtf8(e.what());
        } catch (...) {
            out->failure = QStringLiteral("unknown exception");
        }
        out->done = true;
        l->quit();
    };
    auto task = runner(std::move(body), outcome, &loop);
    if (!outcome->done) {
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!outcome->done) {
        QTest::qFail("coroutine did not finish in time", file, line);
        return false;
    }
    if (!outcome->failure.isEmpty()) {
        QTest::qFail(outcome->failure.toUtf8().constData(), outcome->file ? outcome->file : file,
                     outcome->file ? outcome->line : line);
        return false;
    }
    return true;
}

// Lets the event loop run for `ms` milliseconds (0: one pass of queued work).
inline QCoro::Task<> Sleep(int ms) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
}

// Waits until `condition` holds, letting events run, up to `timeoutMs`.
inline QCoro::Task<bool> WaitFor(std::function<bool()> condition, int timeoutMs = 5000) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!condition()) {
        if (elapsed.elapsed() > timeoutMs) {
            co_return false;
        }
        co_await Sleep(1);
    }
    co_return true;
}

}  // namespace cotest

// The condition is stored before it is tested: GCC 12 miscompiles a co_await that sits directly
// in an if condition (the awaiting coroutine is resumed after it has finished).
#define CO_VERIFY(cond)                                                                          \
    do {                                                                                         \
        const bool coHolds_ = static_cast<bool>(cond);                                           \
        if (!coHolds_) {                                                                         \
            throw ::cotest::CheckFailed{QStringLiteral("'" #cond "' returned FALSE."), __FILE__, \
                                        __LINE__};                                               \
        }                                                                                        \
    } while (false)

#define CO_COMPARE(actual, expected)                                                      \
    do {                                                                                  \
        const auto& coActual_ = (actual);                                                 \
        const auto& coExpected_ = (expected);                                             \
        if (!(coActual_ == coExpected_)) {                                                \
            throw ::cotest::CheckFailed{                                                  \
                QStringLiteral("Compared values are not the same\n   Actual   (" #actual  \
                               "): %1\n   Expected (" #expected "): %2")                  \
                    .arg(::cotest::Describe(coActual_), ::cotest::Describe(coExpected_)), \
                __FILE__, __LINE__};                                                      \
        }                                                                                 \
    } while (false)

// Use in a test slot: runs the coroutine lambda and returns from the slot when it failed or
// did not end within `timeoutMs`.
#define CO_RUN_WITHIN(timeoutMs, ...)                                     \
    do {                                                                  \
        if (!::cotest::Run(__VA_ARGS__, timeoutMs, __FILE__, __LINE__)) { \
            return;                                                       \
        }                                                                 \
    } while (false)
#define CO_RUN(...) CO_RUN_WITHIN(10000, __VA_ARGS__)
