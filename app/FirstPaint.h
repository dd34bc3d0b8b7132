#pragma once

// For measuring start-up (bench/Startup.cpp): with QXPROV_EXIT_AT_FIRST_PAINT in its
// environment, a program that installs this prints, once its first window has been painted,
// "first-paint <CLOCK_MONOTONIC in ns>", "peak-memory <its peak resident size in KiB>" and one
// "mapped <path>" line for each shared library it has mapped (Linux), then quits. Header-only, so
// the benchmark's minimal window reports the same way. Install it after any other filter that
// defers work to the first paint: the filter installed last sees the paint first, so its report
// comes before that work.

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QSet>
#include <QTextStream>

#include <time.h>

#ifdef Q_OS_WIN
#include <windows.h>
// After windows.h.
#include <psapi.h>
#endif

namespace app {

class FirstPaintExit final : public QObject {
public:
    static void InstallIfAsked() {
        if (qEnvironmentVariableIsSet("QXPROV_EXIT_AT_FIRST_PAINT")) {
            qApp->installEventFilter(new FirstPaintExit(qApp));
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            qApp->removeEventFilter(this);
            // Behind the paint in progress and its flush to the screen.
            QMetaObject::invokeMethod(this, &FirstPaintExit::Report, Qt::QueuedConnection);
        }
        return false;
    }

private:
    using QObject::QObject;

    void Report() {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        QTextStream out(stdout);
        out << "first-paint " << qint64(now.tv_sec) * 1000000000 + now.tv_nsec << '\n';
        // This address space's own high-water mark: the parent's rusage of a spawned child also
        // counts the memory the child was started from (see bench/Startup.cpp).
#ifdef Q_OS_WIN
        PROCESS_MEMORY_COUNTERS counters{};
        if (GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) {
            out << "peak-memory " << qulonglong(counters.PeakWorkingSetSize / 1024) << '\n';
        }
#endif
        // Linux only, where the mapped libraries are listed too.
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : status.readAll().split('\n')) {
                if (line.startsWith("VmHWM:")) {
                    out << "peak-memory " << line.mid(6).trimmed().split(' ').value(0) << '\n';
                }
            }
        }
        QFile maps(QStringLiteral("/proc/self/maps"));
        QSet<QString> seen;
        if (maps.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : maps.readAll().split('\n')) {
                const qsizetype slash = line.indexOf('/');
                const QString path =
                    slash < 0 ? QString() : QString::fromLocal8Bit(line.mid(slash));
                if (path.contains(QStringLiteral(".so")) && !seen.contains(path)) {
                    seen.insert(path);
                    out << "mapped " << path << '\n';
                }
            }
        }
        out.flush();
        QCoreApplication::exit(0);
    }
};

}  // namespace app
