#pragma once

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <functional>
#include <thread>

// Runs the event loop until nothing is left to do now: no posted event, no due timer, and
// `idle` (what runs on other threads, when given) has nothing queued. Timers due later wait for
// a later step, so a step costs what it does, not a fixed sleep. Gives up after `capMs`.
inline void Settle(const std::function<bool()>& idle = {}, int capMs = 50) {
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    QElapsedTimer elapsed;
    elapsed.start();
    int quiet = 0;
    int waits = 0;
    while (elapsed.elapsed() < capMs) {
        QCoreApplication::sendPostedEvents();
        if (dispatcher->processEvents(QEventLoop::AllEvents)) {
            quiet = 0;
            continue;
        }
        if (idle && !idle()) {
            // The other thread has work in hand, or a reply is due later: give it the core
            // rather than spin, as two fuzzing processes may share two cores.
            quiet = 0;
            if (++waits > 16) {
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            } else {
                std::this_thread::yield();
            }
            continue;
        }
        // Twice in a row: work the other thread posted just before it went idle has arrived.
        if (++quiet == 2) {
            return;
        }
    }
}

// Deletes what was handed to deleteLater. The application's event loop does so as it returns
// to its top level; a fuzz target runs no loop of its own, so without this every object it had
// released that way would live on into the next input.
inline void DeleteReleased() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Runs the event loop for `ms` of real time, so timers due within it fire.
inline void RunFor(int ms, const std::function<bool()>& idle = {}) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < ms) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    Settle(idle);
}
