#include "diagnostics/Diagnostics.h"

#include "diagnostics/GattTrace.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QLoggingCategory>
#include <QMutex>
#include <QSaveFile>
#include <QSysInfo>
#include <QTextStream>

#include <array>
#include <cstdio>
#include <deque>

namespace diagnostics {
namespace {

bool Ours(const char* category) {
    return category && qstrncmp(category, "qxprov.", 7) == 0;
}

int Level(QtMsgType type) {
    switch (type) {
        case QtDebugMsg:
            return 0;
        case QtInfoMsg:
            return 1;
        case QtWarningMsg:
            return 2;
        case QtCriticalMsg:
            return 3;
        case QtFatalMsg:
            return 4;
    }
    return 2;
}

const char* LevelName(QtMsgType type) {
    static constexpr std::array<const char*, 5> names{"debug", "info", "warning", "critical",
                                                      "fatal"};
    return names[Level(type)];
}

struct Capture {
    QMutex mutex;
    std::deque<QString> lines;
    // For each qxprov.* category, whether the logging rules would let each level through: the
    // filter enables them all so that the report has them, and printing asks this.
    QHash<QByteArray, std::array<bool, 5>> printed;
    QtMessageHandler previousHandler = nullptr;
    QLoggingCategory::CategoryFilter previousFilter = nullptr;
    std::function<QStringList()> state;
    bool installed = false;
};

Capture& TheCapture() {
    static Capture capture;
    return capture;
}

void Filter(QLoggingCategory* category) {
    Capture& capture = TheCapture();
    if (capture.previousFilter) {
        capture.previousFilter(category);
    }
    if (!Ours(category->categoryName())) {
        return;
    }
    {
        QMutexLocker lock(&capture.mutex);
        capture.printed.insert(category->categoryName(),
                               {category->isDebugEnabled(), category->isInfoEnabled(),
                                category->isWarningEnabled(), category->isCriticalEnabled(), true});
    }
    category->setEnabled(QtDebugMsg, true);
    category->setEnabled(QtInfoMsg, true);
}

void Handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    Capture& capture = TheCapture();
    const bool ours = Ours(context.category);
    bool print = true;
    {
        QMutexLocker lock(&capture.mutex);
        if (ours || Level(type) >= Level(QtWarningMsg)) {
            capture.lines.push_back(
                QStringLiteral("%1 %2 %3: %4")
                    .arg(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs),
                         QLatin1String(LevelName(type)),
                         QLatin1String(context.category ? context.category : "default"), message));
            while (capture.lines.size() > size_t(kKeptLines)) {
                capture.lines.pop_front();
            }
        }
        if (ours) {
            const auto found = capture.printed.constFind(QByteArray(context.category));
            print = found != capture.printed.cend() ? (*found)[Level(type)]
                                                    : Level(type) >= Level(QtWarningMsg);
        }
    }
    if (!print) {
        return;
    }
    if (capture.previousHandler) {
        capture.previousHandler(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
        std::fflush(stderr);
    }
}

// The installed package's version, read from the package database rather than by running a
// BlueZ tool: the report is written from a running, threaded program.
QString BluezVersion() {
#ifdef Q_OS_LINUX
    QFile status(QStringLiteral("/var/lib/dpkg/status"));
    if (status.open(QIODevice::ReadOnly | QIODevice::Text)) {
        bool inBluez = false;
        bool installed = false;
        while (!status.atEnd()) {
            const QByteArray line = status.readLine().trimmed();
            if (line.startsWith("Package: ")) {
                inBluez = line == "Package: bluez";
                installed = false;
            } else if (inBluez && line == "Status: install ok installed") {
                installed = true;
            } else if (inBluez && installed && line.startsWith("Version: ")) {
                return QString::fromLatin1(line.mid(9)) + QStringLiteral(" (Debian package bluez)");
            }
        }
    }
    return QStringLiteral("unknown (no bluez package found)");
#else
    return QStringLiteral("not used on this system");
#endif
}

}  // namespace

void InstallLogCapture(bool verbose) {
    Capture& capture = TheCapture();
    if (!capture.installed) {
        capture.installed = true;
        capture.previousHandler = qInstallMessageHandler(&Handler);
        capture.previousFilter = QLoggingCategory::installFilter(&Filter);
    }
    if (verbose) {
        // Runs every category through the filter again, with this rule on top of the others.
        QLoggingCategory::setFilterRules(QStringLiteral("qxprov.*=true"));
    }
    InstallGattTrace();
}

QStringList RecentLog() {
    Capture& capture = TheCapture();
    QMutexLocker lock(&capture.mutex);
    return QStringList(capture.lines.cbegin(), capture.lines.cend());
}

void SetStateProvider(std::function<QStringList()> provider) {
    Capture& capture = TheCapture();
    QMutexLocker lock(&capture.mutex);
    capture.state = std::move(provider);
}

QString Report() {
    std::function<QStringList()> state;
    {
        Capture& capture = TheCapture();
        QMutexLocker lock(&capture.mutex);
        state = capture.state;
    }
    QString report;
    QTextStream out(&report);
    out << "qxprov diagnostics, " << QDateTime::currentDateTimeUtc().toString(Qt::ISODate)
        << "\n\n";
    out << "qxprov: " << QCoreApplication::applicationVersion() << '\n';
    out << "Qt: " << qVersion() << " (built with " << QT_VERSION_STR << ")\n";
    out << "System: " << QSysInfo::prettyProductName() << ", kernel " << QSysInfo::kernelVersion()
        << ", " << QSysInfo::currentCpuArchitecture() << '\n';
    out << "BlueZ: " << BluezVersion() << '\n';
    if (state) {
        for (const QString& line : state()) {
            out << line << '\n';
        }
    } else {
        out << "Backend: none chosen\n";
    }
    const QStringList log = RecentLog();
    out << "\nLast " << log.size() << " log lines (of at most " << kKeptLines << "):\n";
    for (const QString& line : log) {
        out << line << '\n';
    }
    return report;
}

bool WriteDiagnostics(const QString& path, QString* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        if (error) {
            *error = file.errorString();
        }
        return false;
    }
    file.write(Report().toUtf8());
    if (!file.commit()) {
        if (error) {
            *error = file.errorString();
        }
        return false;
    }
    return true;
}

}  // namespace diagnostics
