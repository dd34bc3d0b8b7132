// Starting the tools where something is missing: the program without a display, the set-up
// script without root or sudo. Each must say what is missing and fail, never crash.

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct Run {
    int code = -1;
    bool crashed = false;
    QString out;
    QString err;
};

Run Start(const QString& program, const QStringList& arguments,
          const QProcessEnvironment& environment) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished();
    }
    return {process.exitCode(), process.exitStatus() == QProcess::CrashExit,
            QString::fromLocal8Bit(process.readAllStandardOutput()),
            QString::fromLocal8Bit(process.readAllStandardError())};
}

// This machine's environment with no display of any kind, and a home of the test's own: a
// window that comes up saves its geometry there, not in the developer's settings.
QProcessEnvironment NoDisplay() {
    static const QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        environment.remove(QString::fromLatin1(name));
    }
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral(".config")));
    return environment;
}

// Offscreen, quitting at the first paint and saying what was mapped by then.
QProcessEnvironment UntilFirstPaint() {
    QProcessEnvironment environment = NoDisplay();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QXPROV_EXIT_AT_FIRST_PAINT"), QStringLiteral("1"));
    return environment;
}

const QString kNoDisplay = QStringLiteral("No display was found");

}  // namespace

class TestStartup : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void withoutDisplay_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("says");  // on standard error, or standard output for help
        QTest::newRow("simulate") << QStringList{"--simulate"} << 1 << kNoDisplay;
        QTest::newRow("real backend") << QStringList{} << 1 << kNoDisplay;
        QTest::newRow("X11 chosen by name")
            << QStringList{"-platform", "xcb", "--simulate"} << 1 << kNoDisplay;
        QTest::newRow("unknown option")
            << QStringList{"--simulate", "--bogus"} << 1 << "Unknown option 'bogus'.";
        QTest::newRow("unknown option after a window-system option")
            << QStringList{"-platform", "offscreen", "--bogus"} << 1 << "Unknown option 'bogus'.";
        QTest::newRow("venue without simulate") << QStringList{"--venue", "3"} << 2 << "--venue";
        QTest::newRow("venue too large")
            << QStringList{"--simulate", "--venue", "1001"} << 2 << "from 1 to 1000";
        QTest::newRow("help") << QStringList{"--help"} << 0 << "--simulate";
    }
    void withoutDisplay() {
        QFETCH(QStringList, arguments);
        QFETCH(int, code);
        QFETCH(QString, says);
#ifndef Q_OS_LINUX
        // Windows always has its display: only Linux looks for an X11 or Wayland one.
        if (says == kNoDisplay) {
            QSKIP("the X11 and Wayland display probes are Linux's");
        }
#endif
        const Run run = Start(QStringLiteral(QXPROV_BINARY), arguments, NoDisplay());
        QVERIFY2(!run.crashed, qPrintable(run.err));
        QCOMPARE(run.code, code);
        QVERIFY2((run.err + run.out).contains(says), qPrintable(run.err + run.out));
        QVERIFY2(!run.err.contains(QStringLiteral("Reinstalling")), qPrintable(run.err));
        // What was wrong with the command line is all that is said about it.
        if (says != kNoDisplay) {
            QVERIFY2(!run.err.contains(kNoDisplay), qPrintable(run.err));
        }
    }

    // A display named but not there: Qt gives up on it, and the program says so in our words.
    void unreachableDisplay() {
#ifndef Q_OS_LINUX
        QSKIP("the X11 and Wayland display probes are Linux's");
#endif
        QProcessEnvironment environment = NoDisplay();
        environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":97"));
        environment.insert(QStringLiteral("XAUTHORITY"), QStringLiteral("/nonexistent"));
        const Run run =
            Start(QStringLiteral(QXPROV_BINARY), {QStringLiteral("--simulate")}, environment);
        QVERIFY2(!run.crashed, qPrintable(run.err));
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.contains(kNoDisplay), qPrintable(run.err));
        QVERIFY2(!run.err.contains(QStringLiteral("Reinstalling")), qPrintable(run.err));
    }

    // Qt Bluetooth's libraries are mapped only when the real backend is used: it comes from a
    // module loaded at that moment, so a run on the simulator maps none of them.
    void bluetoothLibrariesOnlyForTheRealBackend_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("mapped");
        QTest::newRow("simulate") << QStringList{"--simulate"} << false;
        QTest::newRow("real backend") << QStringList{} << true;
    }
    void bluetoothLibrariesOnlyForTheRealBackend() {
        QFETCH(QStringList, arguments);
        QFETCH(bool, mapped);
#ifndef Q_OS_LINUX
        QSKIP("the mapped libraries are read from /proc, as Linux has it");
#endif
#ifndef QXPROV_QTBLUETOOTH
        if (mapped) {
            QSKIP("built without the Qt Bluetooth backend");
        }
#endif
        const QProcessEnvironment environment = UntilFirstPaint();
        const Run run = Start(QStringLiteral(QXPROV_BINARY), arguments, environment);
        QVERIFY2(!run.crashed, qPrintable(run.err));
        QCOMPARE(run.code, 0);
        QVERIFY2(run.out.contains(QStringLiteral("first-paint ")), qPrintable(run.out));
        QVERIFY2(!run.err.contains(QStringLiteral("could not be loaded")), qPrintable(run.err));
        QCOMPARE(run.out.contains(QStringLiteral("libQt6Bluetooth")), mapped);
        QCOMPARE(run.out.contains(QStringLiteral("qxprov-qtbluetooth")), mapped);
    }

    // A language with no translation is said once, with those there are, and the window opens
    // in English; one that has one (in any region) or English says nothing.
    void languageWithoutATranslation_data() {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("said");
        QTest::newRow("French") << "fr" << true;
        QTest::newRow("no language at all") << "xx" << true;
        QTest::newRow("German of another region") << "de_AT" << false;
        QTest::newRow("English") << "en_GB" << false;
    }
    void languageWithoutATranslation() {
        QFETCH(QString, language);
        QFETCH(bool, said);
        const QProcessEnvironment environment = UntilFirstPaint();
        const Run run =
            Start(QStringLiteral(QXPROV_BINARY),
                  {QStringLiteral("--simulate"), QStringLiteral("--lang"), language}, environment);
        QCOMPARE(run.code, 0);
        const QStringList lines = run.err.split(QLatin1Char('\n'));
        const QStringList told =
            lines.filter(QStringLiteral("no translation for '%1'").arg(language));
        QCOMPARE(told.size(), said ? 1 : 0);
        if (said) {
            // Windows ends the line with "\r\n".
            QVERIFY2(told.first().trimmed().endsWith(QStringLiteral("the languages are de, en.")),
                     qPrintable(told.first()));
        }
    }

    // Nothing the window shows before its first paint loads an image plugin: each would be
    // loaded, libjpeg with it, only to be asked whether it reads a PNG that Qt reads itself.
    void noImagePluginBeforeFirstPaint() {
        const QProcessEnvironment environment = UntilFirstPaint();
        const Run run =
            Start(QStringLiteral(QXPROV_BINARY), {QStringLiteral("--simulate")}, environment);
        QCOMPARE(run.code, 0);
        QVERIFY2(run.out.contains(QStringLiteral("first-paint ")), qPrintable(run.out));
        QVERIFY2(!run.out.contains(QStringLiteral("/imageformats/")), qPrintable(run.out));
    }

    // A normal user on a machine without sudo, with packages missing: told to run the script
    // once as root, instead of "sudo: command not found".
    void installDepsWithoutRootOrSudo() {
#ifdef Q_OS_WIN
        QSKIP("scripts/install-deps sets up Debian");
#endif
        QTemporaryDir bin;
        QVERIFY(bin.isValid());
        const auto script = [&](const QString& name, const QByteArray& body) {
            QFile file(bin.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\n" + body + "\n");
            file.close();
            QVERIFY(file.setPermissions(file.permissions() | QFileDevice::ExeOwner));
        };
        script(QStringLiteral("id"), "echo 1000");
        script(QStringLiteral("dpkg-query"), "exit 1");  // nothing is installed
        QVERIFY(QFile::link(QStringLiteral("/bin/grep"), bin.filePath(QStringLiteral("grep"))));
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("PATH"), bin.path());  // no sudo, no apt-get
        const Run run =
            Start(QStringLiteral("/bin/bash"),
                  {QStringLiteral(QXPROV_SOURCE_DIR "/scripts/install-deps")}, environment);
        QCOMPARE(run.code, 1);
        QVERIFY2(run.err.contains(QStringLiteral("run scripts/install-deps once as root")),
                 qPrintable(run.err));
        QVERIFY2(!run.err.contains(QStringLiteral("not found")), qPrintable(run.err));
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "test_startup.moc"
