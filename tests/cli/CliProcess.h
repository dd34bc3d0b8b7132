#pragma once

// Runs qxprov-cli as a separate process, the way scripts run it, and reads what it printed.

#include <QByteArray>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QTest>

namespace clitest {

struct Result {
    int code = -1;
    QByteArray out;
    QByteArray err;

    // Every line of standard output as a JSON object; a line that is not one is left out and
    // counted in `broken`.
    QList<QJsonObject> Lines(int* broken = nullptr) const {
        QList<QJsonObject> lines;
        for (const QByteArray& line : out.split('\n')) {
            if (line.isEmpty()) {
                continue;
            }
            QJsonParseError error{};
            const QJsonDocument document = QJsonDocument::fromJson(line, &error);
            if (error.error != QJsonParseError::NoError || !document.isObject()) {
                if (broken) {
                    ++*broken;
                }
                continue;
            }
            lines.append(document.object());
        }
        return lines;
    }
    QList<QJsonObject> Events(const QString& event) const {
        QList<QJsonObject> found;
        for (const QJsonObject& line : Lines()) {
            if (line.value(QStringLiteral("event")).toString() == event) {
                found.append(line);
            }
        }
        return found;
    }
};

// The simulator answers at once unless the caller's environment says otherwise.
inline QProcessEnvironment Environment(const QStringList& extra = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QXPROV_SIM_TIMING"), QStringLiteral("instant"));
    env.remove(QStringLiteral("QXPROV_PASSWORD"));
    // In English, whatever the language of the machine the tests run on.
    for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) {
        env.remove(QString::fromLatin1(variable));
    }
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    // As a script's environment has it: the program itself sees that its messages reach stderr.
    env.remove(QStringLiteral("QT_FORCE_STDERR_LOGGING"));
    for (const QString& entry : extra) {
        env.insert(entry.section(QLatin1Char('='), 0, 0), entry.section(QLatin1Char('='), 1));
    }
    return env;
}

// With its drive, taken before any test changes the current folder: on Windows a path from the
// root is on the current folder's drive.
inline const QString kCliProgram = QFileInfo(QStringLiteral(QXPROV_CLI)).absoluteFilePath();

inline void Start(QProcess& process, const QStringList& arguments, const QStringList& env = {}) {
    process.setProgram(kCliProgram);
    process.setArguments(arguments);
    process.setProcessEnvironment(Environment(env));
    process.start();
}

inline Result Run(const QStringList& arguments, const QStringList& env = {},
                  const QByteArray& input = {}, int timeoutMs = 60000) {
    QProcess process;
    Start(process, arguments, env);
    process.write(input);
    process.closeWriteChannel();
    Result result;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        result.err = "timed out";
        return result;
    }
    result.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

// The fields README documents for each event.
inline const QHash<QString, QStringList>& Documented() {
    static const QHash<QString, QStringList> fields{
        {QStringLiteral("device"), {"name", "id", "paired", "signal"}},
        {QStringLiteral("network"), {"device", "id", "ssid", "security", "bars", "quality"}},
        {QStringLiteral("status"), {"device", "id", "battery", "wifi"}},
        {QStringLiteral("step"), {"device", "id", "step"}},
        {QStringLiteral("message"), {"device", "id", "kind", "text"}},
        {QStringLiteral("result"),
         {"device", "id", "ssid", "result", "attempts", "seconds", "message"}},
        {QStringLiteral("summary"),
         {"connected", "failed", "failures", "seconds", "tool", "version", "started", "options"}},
        {QStringLiteral("closed"), {"device", "id"}},
        {QStringLiteral("error"), {"message"}},
    };
    return fields;
}

// Every line is a JSON object of a documented event with all its fields.
inline void CheckLines(const Result& result) {
    int broken = 0;
    const QList<QJsonObject> lines = result.Lines(&broken);
    QCOMPARE(broken, 0);
    for (const QJsonObject& line : lines) {
        const QString event = line.value(QStringLiteral("event")).toString();
        QVERIFY2(Documented().contains(event), qPrintable(event));
        for (const QString& field : Documented()[event]) {
            QVERIFY2(line.contains(field), qPrintable(event + QLatin1Char('.') + field));
        }
    }
}

inline QStringList Simulated(QStringList arguments) {
    return arguments << QStringLiteral("--simulate");
}

}  // namespace clitest
