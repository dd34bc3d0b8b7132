/*
 * Keeps the process's log lines in memory and turns them into a text report. Filter switches on
 * the debug and info levels of the qxprov.* categories while recording what the logging rules had
 * allowed; Handler then stores each line it selects and prints by that record. Everything sits in
 * one Capture shared by the functions here, its logs, sections and provider guarded by its mutex.
 * InstallLogCapture has to run early, since lines logged before it are not kept. Report copies the
 * state under the lock and formats the copy.
 */
#include "diagnostics/Diagnostics.h"

#include "diagnostics/GattTrace.h"
#include "platform/Logging.h"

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

// A null category counts as foreign. The 7 is the prefix's length with its dot, so a category
// named just qxprov does not match.
bool Ours(const char* category) {
    return category && qstrncmp(category, "qxprov.", 7) == 0;
}

// Ranks by severity, which Qt's enum values do not: QtInfoMsg is numbered after QtFatalMsg there.
// The ranks also index the names in LevelName and the arrays in Capture::printed, so these must
// change together.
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

struct Kept {
    std::deque<QString> lines;
    qint64 dropped = 0;  // older lines no longer kept

    // With a cap of 400, the 401st line pushes out the first and dropped becomes 1.
    void Add(QString line, int cap) {
        lines.push_back(std::move(line));
        while (lines.size() > size_t(cap)) {
            lines.pop_front();
            ++dropped;
        }
    }
};

struct Capture {
    QMutex mutex;
    Kept lines;
    // Each device's lines, the devices in the order they first logged.
    QList<QString> devices;
    QHash<QString, Kept> deviceLines;
    QList<std::pair<QString, QStringList>> sections;
    // For each qxprov.* category, whether the logging rules would let each level through: the
    // filter enables them all so that the report has them, and printing asks this.
    QHash<QByteArray, std::array<bool, 5>> printed;
    QtMessageHandler previousHandler = nullptr;
    QLoggingCategory::CategoryFilter previousFilter = nullptr;
    std::function<QStringList()> state;
    bool installed = false;
    bool stamped = false;  // printed lines begin with their time
};

Capture& TheCapture() {
    static Capture capture;
    return capture;
}

void Filter(QLoggingCategory* category) {
    Capture& capture = TheCapture();
    // The earlier filter sets the levels by the logging rules, so it must run before they are read
    // and overridden below. While installFilter itself is running previousFilter is still null,
    // and the categories hold the levels they were given before.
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
            // One arg call fills in all four texts, so a %1 inside the message itself is not
            // replaced.
            QString line =
                QStringLiteral("%1 %2 %3: %4")
                    .arg(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs),
                         QLatin1String(LevelName(type)),
                         QLatin1String(context.category ? context.category : "default"), message);
            if (const QString* device = qxlog::CurrentDevice()) {
                if (!capture.deviceLines.contains(*device)) {
                    capture.devices.append(*device);
                }
                capture.deviceLines[*device].Add(std::move(line), kKeptLinesPerDevice);
            } else {
                capture.lines.Add(std::move(line), kKeptLines);
            }
        }
        // Other categories keep print true, because Qt applied their rules before calling the
        // handler. One of ours without a record prints from warning upwards.
        if (ours) {
            const auto found = capture.printed.constFind(QByteArray(context.category));
            print = found != capture.printed.cend() ? (*found)[Level(type)]
                                                    : Level(type) >= Level(QtWarningMsg);
        }
    }
    if (!print) {
        return;
    }
    // Stamped lines are formatted here, since the earlier handler would write the line itself and
    // leave no place for the time.
    if (capture.previousHandler && !capture.stamped) {
        capture.previousHandler(type, context, message);
    } else {
        QString line = qFormatLogMessage(type, context, message);
        if (capture.stamped) {
            // In UTC, as the report's lines: the local time zone is not safe to read here, on
            // whichever thread logs.
            line.prepend(QDateTime::currentDateTimeUtc().toString(QStringLiteral("hh:mm:ss.zzz ")));
        }
        std::fprintf(stderr, "%s\n", qPrintable(line));
        std::fflush(stderr);
    }
}

}  // namespace

void InstallLogCapture(bool verbose) {
    Capture& capture = TheCapture();
    // Installing twice would make Handler its own previous handler, calling itself without end. It
    // goes in before Filter so that levels enabled only for the report do not print through the
    // earlier handler.
    if (!capture.installed) {
        capture.installed = true;
        capture.previousHandler = qInstallMessageHandler(&Handler);
        capture.previousFilter = QLoggingCategory::installFilter(&Filter);
    }
    if (verbose) {
        // Runs every category through the filter again, with this rule on top of the others.
        QLoggingCategory::setFilterRules(QStringLiteral("qxprov.*=true"));
        // A venue's lines are read against each other and against the report: each has its time.
        capture.stamped = qEnvironmentVariableIsEmpty("QT_MESSAGE_PATTERN");
    }
    InstallGattTrace();
}

QStringList RecentLog() {
    Capture& capture = TheCapture();
    QMutexLocker lock(&capture.mutex);
    return QStringList(capture.lines.lines.cbegin(), capture.lines.lines.cend());
}

QStringList DeviceLog(const QString& device) {
    Capture& capture = TheCapture();
    QMutexLocker lock(&capture.mutex);
    // An unknown device yields an empty Kept, and value() adds no entry for it.
    const Kept kept = capture.deviceLines.value(device);
    return QStringList(kept.lines.cbegin(), kept.lines.cend());
}

// A replaced section keeps its place in the report; a new title goes last.
void SetSection(const QString& title, QStringList lines) {
    Capture& capture = TheCapture();
    QMutexLocker lock(&capture.mutex);
    for (auto& section : capture.sections) {
        if (section.first == title) {
            section.second = std::move(lines);
            return;
        }
    }
    capture.sections.append({title, std::move(lines)});
}

void SetStateProvider(std::function<QStringList()> provider) {
    Capture& capture = TheCapture();
    QMutexLocker lock(&capture.mutex);
    capture.state = std::move(provider);
}

QString Report() {
    std::function<QStringList()> state;
    QList<std::pair<QString, QStringList>> sections;
    QList<std::pair<QString, Kept>> devices;
    Kept rest;
    {
        // Only copies are made under the lock. The provider runs after it is released: if it
        // logged with the lock held, Handler would wait for the same non-recursive mutex for ever.
        Capture& capture = TheCapture();
        QMutexLocker lock(&capture.mutex);
        state = capture.state;
        sections = capture.sections;
        for (const QString& device : std::as_const(capture.devices)) {
            devices.append({device, capture.deviceLines.value(device)});
        }
        rest = capture.lines;
    }
    QString report;
    QTextStream out(&report);
    out << "qxprov diagnostics, " << QDateTime::currentDateTimeUtc().toString(Qt::ISODate)
        << "\n\n";
    out << "qxprov: " << QCoreApplication::applicationVersion() << '\n';
    out << "Qt: " << qVersion() << " (built with " << QT_VERSION_STR << ")\n";
    out << "System: " << QSysInfo::prettyProductName() << ", kernel " << QSysInfo::kernelVersion()
        << ", " << QSysInfo::currentCpuArchitecture() << '\n';
    if (state) {
        for (const QString& line : state()) {
            out << line << '\n';
        }
    } else {
        out << "Backend: none chosen\n";
    }
    for (const auto& [title, lines] : sections) {
        out << '\n' << title << ":\n";
        for (const QString& line : lines) {
            out << "  " << line << '\n';
        }
    }
    const auto print = [&out](const Kept& kept) {
        // After 2003 lines with a limit of 2000, the heading counts 2000 and this line reports the
        // 3 left out.
        if (kept.dropped > 0) {
            out << "(" << kept.dropped << " earlier lines left out)\n";
        }
        for (const QString& line : kept.lines) {
            out << line << '\n';
        }
    };
    for (const auto& [device, kept] : devices) {
        out << "\nLog of " << device << " (" << kept.lines.size() << " lines):\n";
        print(kept);
    }
    out << "\nOther log lines, the last " << rest.lines.size() << " (of at most " << kKeptLines
        << "):\n";
    print(rest);
    return report;
}

// QSaveFile writes a temporary file that commit() renames over the path, so a failure leaves an
// earlier report as it was. It also remembers a failed write() and then makes commit() return
// false, which is why write() is not checked here.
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
