/*
 * Runs work on the thread a dispatcher lives on, by posting it as Qt events, and gives failures
 * that escape it to one process-wide sink. Post queues an item, and event runs it once that
 * thread's event loop delivers it. What it throws is put into words by DescribeFailure and passed
 * to ReportUnhandledFailure.
 */
#include "platform/CoreDispatcher.h"

#include "platform/PlatformException.h"
#include "platform/ThreadHandOff.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMutex>
#include <QThread>
#include <QtDebug>

namespace platform {
namespace {

const QEvent::Type kWorkEvent = QEvent::Type(QEvent::registerEventType());

QMutex sinkMutex;
FailureSink& Sink() {
    static FailureSink sink;
    return sink;
}

int QtPriority(CoreDispatcherPriority priority) {
    switch (priority) {
        case CoreDispatcherPriority::High:
            return Qt::HighEventPriority;
        case CoreDispatcherPriority::Low:
            return Qt::LowEventPriority;
        case CoreDispatcherPriority::Idle:
            // Qt::LowEventPriority is -1, so idle work is posted at -2 and runs after queued low
            // work.
            return Qt::LowEventPriority - 1;
        case CoreDispatcherPriority::Normal:
            break;
    }
    return Qt::NormalEventPriority;
}

}  // namespace

CoreDispatcher::WorkEvent::WorkEvent() : QEvent(kWorkEvent) {}

CoreDispatcher::CoreDispatcher(QObject* parent) : QObject(parent) {}

CoreDispatcher* CoreDispatcher::Main() {
    // Lives as long as the process; parented to nothing so it outlasts every page.
    static CoreDispatcher* dispatcher = [] {
        auto* d = new CoreDispatcher();
        if (auto* app = QCoreApplication::instance()) {
            // The first caller may be on another thread; without an application object the
            // dispatcher stays on that caller's thread.
            d->moveToThread(app->thread());
        }
        return d;
    }();
    return dispatcher;
}

bool CoreDispatcher::HasThreadAccess() const {
    return QThread::currentThread() == thread();
}

void CoreDispatcher::Post(WorkEvent* item, CoreDispatcherPriority priority) {
    // Must precede postEvent, which gives the item to the queue: the receiving thread may run and
    // delete it before Post returns.
    HandOff(item);
    QCoreApplication::postEvent(this, item, QtPriority(priority));
}

bool CoreDispatcher::event(QEvent* event) {
    TakeOver(event);
    if (event->type() != kWorkEvent) {
        return QObject::event(event);
    }
    try {
        static_cast<WorkEvent*>(event)->Run();
    } catch (...) {
        // Qt does not support exceptions leaving an event handler, so they end here.
        ReportUnhandledFailure(DescribeFailure(std::current_exception()));
    }
    return true;
}

void SetUnhandledFailureSink(FailureSink sink) {
    QMutexLocker lock(&sinkMutex);
    Sink() = std::move(sink);
}

void ReportUnhandledFailure(const QString& message) {
    FailureSink sink;
    {
        QMutexLocker lock(&sinkMutex);
        // Copied so that the sink runs unlocked and may itself report or replace the sink without
        // deadlock.
        sink = Sink();
    }
    if (sink) {
        sink(message);
    } else {
        qWarning().noquote() << "Unhandled failure:" << message;
    }
}

QString DescribeFailure(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const PlatformException& e) {
        // Without a message the code is shown as eight hex digits, zero-padded: 5 gives "Error
        // 0x00000005".
        return e.Message().isEmpty() ? QCoreApplication::translate("platform", "Error 0x%1")
                                           .arg(quint32(e.HResult()), 8, 16, QLatin1Char('0'))
                                     : e.Message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QCoreApplication::translate("platform", "Unexpected failure");
    }
}

}  // namespace platform
