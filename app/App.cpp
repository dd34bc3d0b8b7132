#include "app/App.h"

#include "app/FirstPaint.h"
#include "diagnostics/Diagnostics.h"
#include "pages/MainPage.h"
#include "platform/Bluetooth.h"
#include "platform/Logging.h"
#include "platform/simulated/SimulatedBluetooth.h"
#include "provisioning/Backend.h"
#include "translations/Translations.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QIcon>
#include <QIconEngine>
#include <QImageReader>
#include <QLocale>
#include <QPixmap>
#include <QPointer>
#include <QProxyStyle>
#include <QSettings>
#include <QStyleOption>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

// Q_INIT_RESOURCE names a global function, so it cannot be used inside a namespace.
static void LoadAppResources() {
    Q_INIT_RESOURCE(app);
}

namespace app {

App::App(QString startupNotice) : startupNotice_(std::move(startupNotice)) {
    InitializeComponent();
    Suspending.Add(
        [this](QObject* sender, pages::SuspendingEventArgs& e) { OnSuspending(sender, e); });
}

void App::InitializeComponent() {
    if (!_contentLoaded) {
        _contentLoaded = true;
    }
}

void App::OnLaunched(pages::LaunchActivatedEventArgs& e) {
    pages::Window& window = pages::Window::Current();
    auto* rootFrame = qobject_cast<pages::Frame*>(window.Content());
    if (!rootFrame) {
        rootFrame = new pages::Frame();
        rootFrame->NavigationFailed.Add(
            [this](pages::Frame* sender, const pages::NavigationFailedEventArgs& args) {
                OnNavigationFailed(sender, args);
            });
        window.SetContent(rootFrame);
    }
    if (e.PrelaunchActivated) {
        return;
    }
    if (!rootFrame->Content()) {
        rootFrame->Navigate(&pages::MainPage::staticMetaObject, e.Arguments);
    }
    window.Activate();
    if (!startupNotice_.isEmpty() && pages::MainPage::Current) {
        pages::MainPage::Current->NotifyUser(startupNotice_, pages::NotifyType::ErrorMessage);
        startupNotice_.clear();
    }
}

void App::OnNavigationFailed(pages::Frame*, const pages::NavigationFailedEventArgs& e) {
    const QString name = e.SourcePageType ? QString::fromLatin1(e.SourcePageType->className())
                                          : QStringLiteral("(none)");
    throw std::runtime_error(("Failed to load Page " + name).toStdString());
}

void App::OnSuspending(QObject*, pages::SuspendingEventArgs& e) {
    // Nothing is kept between runs, so there is nothing to save.
    auto deferral = e.SuspendingOperation->GetDeferral();
    deferral.Complete();
}

namespace {

struct CommandLine {
    QCommandLineParser parser;
    QCommandLineOption simulate{
        QStringLiteral("simulate"),
        QCoreApplication::translate(
            "app::Program", "Use the built-in simulated launch monitors instead of Bluetooth.")};
    QCommandLineOption venue{
        QStringLiteral("venue"),
        QCoreApplication::translate(
            "app::Program",
            "With --simulate: a venue of <count> launch monitors instead of the demo's, a few of "
            "which fail as a range's do (a wrong password, out of range, busy)."),
        QCoreApplication::translate("app::Program", "count")};
    QCommandLineOption lang{
        QStringLiteral("lang"),
        QCoreApplication::translate("app::Program",
                                    "Show the window in <language> (for example de or en) "
                                    "instead of the system's language."),
        QCoreApplication::translate("app::Program", "language")};
    QCommandLineOption verbose{
        QStringLiteral("verbose"),
        QCoreApplication::translate(
            "app::Program", "Print the log of every qxprov category (the GATT trace among them).")};
    CommandLine() {
        parser.setApplicationDescription(QCoreApplication::translate(
            "app::Program", "Puts a launch monitor on a Wi-Fi network over Bluetooth LE."));
        parser.addHelpOption();
        parser.addVersionOption();
        parser.addOption(simulate);
        parser.addOption(venue);
        parser.addOption(verbose);
        parser.addOption(lang);
    }
};

// The options QGuiApplication and QApplication take for themselves ("-platform offscreen",
// "--style=fusion"), with whether a value follows. The command line is checked before they are
// created, so these must not count as unknown.
QStringList WithoutWindowSystemOptions(const QStringList& arguments) {
    static const QStringList withValue{
        QStringLiteral("platform"),        QStringLiteral("platformpluginpath"),
        QStringLiteral("platformtheme"),   QStringLiteral("plugin"),
        QStringLiteral("qwindowgeometry"), QStringLiteral("qwindowicon"),
        QStringLiteral("qwindowtitle"),    QStringLiteral("session"),
        QStringLiteral("display"),         QStringLiteral("geometry"),
        QStringLiteral("style"),           QStringLiteral("stylesheet"),
        QStringLiteral("qmljsdebugger")};
    static const QStringList flags{QStringLiteral("reverse"), QStringLiteral("widgetcount"),
                                   QStringLiteral("nograb"), QStringLiteral("dograb"),
                                   QStringLiteral("sync")};
    QStringList kept;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        if (i == 0 || !arg.startsWith(QLatin1Char('-'))) {
            kept.append(arg);
            continue;
        }
        const QString name = arg.mid(arg.startsWith(QStringLiteral("--")) ? 2 : 1);
        const QString key = name.section(QLatin1Char('='), 0, 0);
        if (withValue.contains(key)) {
            i += name.contains(QLatin1Char('=')) ? 0 : 1;
        } else if (!flags.contains(name)) {
            kept.append(arg);
        }
    }
    return kept;
}

// The language --lang asks for, read ahead of the parser so that its help is translated too.
QLocale RequestedLanguage(const QStringList& arguments) {
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments.at(i);
        for (const QString& name : {QStringLiteral("--lang"), QStringLiteral("-lang")}) {
            if (arg == name && i + 1 < arguments.size()) {
                return QLocale(arguments.at(i + 1));
            }
            if (arg.startsWith(name + QLatin1Char('='))) {
                return QLocale(arg.mid(name.size() + 1));
            }
        }
    }
    return QLocale::system();
}

QString NoDisplayMessage() {
    return QCoreApplication::translate(
        "app::Program",
        "No display was found: qxprov shows a window and needs a graphical session. Start it "
        "from a desktop session, set DISPLAY (X11) or WAYLAND_DISPLAY (Wayland) to a running "
        "display, or give it a virtual one: xvfb-run -a qxprov --simulate (Debian package "
        "xvfb).");
}

// True when the window system Qt would pick on this machine has no display to talk to. Only
// the plain case is recognised here (X11 or Wayland, neither variable set); anything else is
// left to Qt and caught as it fails (StartWindowSystem).
bool DisplayMissing(const QStringList& arguments) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
    const QString platform = qEnvironmentVariable("QT_QPA_PLATFORM");
    const bool chosen = arguments.contains(QStringLiteral("-platform")) ||
                        arguments.contains(QStringLiteral("--platform"));
    if (chosen || (!platform.isEmpty() && !platform.startsWith(QStringLiteral("xcb")) &&
                   !platform.startsWith(QStringLiteral("wayland")))) {
        return false;
    }
    return qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
#else
    Q_UNUSED(arguments);
    return false;
#endif
}

// Qt aborts when no platform plugin can reach a display ("Reinstalling the application may fix
// this problem"). While the application object is made, that fatal message is replaced by ours
// and the process ends with an error code instead of a crash.
bool startingWindowSystem = false;
QtMessageHandler defaultHandler = nullptr;

void StartupMessageHandler(QtMsgType type, const QMessageLogContext& context,
                           const QString& message) {
    if (type == QtFatalMsg && startingWindowSystem) {
        QTextStream(stderr) << NoDisplayMessage() << '\n';
        std::fflush(stderr);
        std::_Exit(1);
    }
    defaultHandler(type, context, message);
}

void Name(QCoreApplication&) {
    QCoreApplication::setApplicationName(QStringLiteral("qxprov"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QXPROV_VERSION));
}

}  // namespace

bool InstallTranslation(const QLocale& language) {
    return i18n::Install(language);
}

namespace {

QIcon WindowIcon() {
    QIcon icon;
    // Read as what they are: QIcon::addFile, and QImageReader left to detect the format, have
    // every image plugin try each file first, which loads all of them (and libjpeg).
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        QImageReader reader(QStringLiteral(":/icon/qxprov-%1.png").arg(size), "png");
        reader.setAutoDetectImageFormat(false);
        icon.addPixmap(QPixmap::fromImage(reader.read()));
    }
    return icon;
}

// Sets the window icon once the first window has been painted: reading the pictures (and
// looking for image plugins, which reading does first) would hold up that paint, and docks show
// the installed desktop entry's icon until then.
class IconAfterFirstPaint final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            qApp->removeEventFilter(this);
            QMetaObject::invokeMethod(
                this,
                [this] {
                    QApplication::setWindowIcon(WindowIcon());
                    deleteLater();
                },
                Qt::QueuedConnection);
        }
        return false;
    }
};

}  // namespace

namespace {

// One of a style's standard icons, read from that style the first time it is needed.
class DeferredStandardIcon final : public QIconEngine {
public:
    DeferredStandardIcon(QStyle* style, QStyle::StandardPixmap which, const QStyleOption* option,
                         const QWidget* widget)
        : style_(style), which_(which), widget_(widget) {
        if (option) {
            option_ = *option;
        } else {
            option_.direction = QGuiApplication::layoutDirection();
        }
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode,
               QIcon::State state) override {
        Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().actualSize(size, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return Icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override {
        return Icon().pixmap((QSizeF(size) / scale).toSize(), scale, mode, state);  // in pixels
    }
    void addPixmap(const QPixmap& pixmap, QIcon::Mode mode, QIcon::State state) override {
        Icon().addPixmap(pixmap, mode, state);
    }
    void addFile(const QString& fileName, const QSize& size, QIcon::Mode mode,
                 QIcon::State state) override {
        Icon().addFile(fileName, size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return Icon().availableSizes(mode, state);
    }
    QString iconName() override { return Icon().name(); }
    bool isNull() override { return Icon().isNull(); }
    QString key() const override { return QStringLiteral("qxprov.deferred"); }
    QIconEngine* clone() const override { return new DeferredStandardIcon(*this); }

private:
    DeferredStandardIcon(const DeferredStandardIcon&) = default;

    QIcon& Icon() {
        if (!read_) {
            read_ = true;
            // The style it came from, or the application's if that one has been replaced since.
            QStyle* style = style_ ? style_.data() : QApplication::style();
            icon_ = style->standardIcon(which_, &option_, widget_);
        }
        return icon_;
    }

    QPointer<QStyle> style_;
    QStyle::StandardPixmap which_;
    QStyleOption option_;
    QPointer<const QWidget> widget_;
    bool read_ = false;
    QIcon icon_;
};

class DeferredIconStyle final : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    QIcon standardIcon(StandardPixmap which, const QStyleOption* option,
                       const QWidget* widget) const override {
        return QIcon(new DeferredStandardIcon(baseStyle(), which, option, widget));
    }
};

}  // namespace

QStyle* NewDeferredIconStyle(QStyle* base) {
    return new DeferredIconStyle(base);
}

void SetWindowIdentity() {
    LoadAppResources();
    qApp->installEventFilter(new IconAfterFirstPaint(qApp));
    // Docks and task bars match the window to the installed desktop entry by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral(QXPROV_APP_ID));
}

QString StartupNotice(const provisioning::SelectedBackend& selected) {
    if (selected.unusable) {
        return selected.problem + QLatin1Char(' ') +
               QCoreApplication::translate(
                   "app::Program", "Start with --simulate to use the simulated launch monitors.");
    }
    return selected.problem;
}

int Program::Main(int argc, char** argv) {
    // The command line is read before any window system is needed: --help, --version and
    // mistakes are answered over SSH, in scripts and without a display.
    bool simulate = false;
    bool verbose = false;
    QLocale language = QLocale::system();
    int venue = 0;
    {
        QCoreApplication core(argc, argv);
        Name(core);
        InstallTranslation(RequestedLanguage(QCoreApplication::arguments()));  // for --help
        CommandLine commandLine;
        const QStringList arguments = QCoreApplication::arguments();
        commandLine.parser.process(WithoutWindowSystemOptions(arguments));  // may print and exit
        simulate = commandLine.parser.isSet(commandLine.simulate);
        verbose = commandLine.parser.isSet(commandLine.verbose);
        if (commandLine.parser.isSet(commandLine.lang)) {
            const QString asked = commandLine.parser.value(commandLine.lang);
            language = QLocale(asked);
            if (!InstallTranslation(language) && language.language() != QLocale::English) {
                // In English, as the window will be.
                QTextStream(stderr) << QStringLiteral(
                                           "qxprov: there is no translation for '%1', so the "
                                           "window is in English; the languages are %2.")
                                           .arg(asked, i18n::Languages().join(QStringLiteral(", ")))
                                    << '\n';
            }
        }
        bool counted = true;
        venue = commandLine.parser.value(commandLine.venue).toInt(&counted);
        if (commandLine.parser.isSet(commandLine.venue) &&
            (!counted || venue < 1 || venue > sim::SimulatedBluetooth::MaxVenue || !simulate)) {
            QTextStream(stderr) << QCoreApplication::translate(
                                       "app::Program",
                                       "--venue takes a count of launch monitors from 1 to %1 "
                                       "and needs --simulate.")
                                       .arg(sim::SimulatedBluetooth::MaxVenue)
                                << '\n';
            return 2;
        }
        if (DisplayMissing(arguments)) {
            QTextStream(stderr) << NoDisplayMessage() << '\n';
            return 1;
        }
    }
#ifndef QXPROV_QTBLUETOOTH
    // Built without a Bluetooth backend: the simulated launch monitors stand in, plainly said.
    const bool noBackend = !simulate;
    simulate = true;
#endif

    startingWindowSystem = true;
    defaultHandler = qInstallMessageHandler(StartupMessageHandler);
    QApplication application(argc, argv);
    qInstallMessageHandler(defaultHandler);
    startingWindowSystem = false;
    diagnostics::InstallLogCapture(verbose);
    Name(application);
    InstallTranslation(language);
    QApplication::setStyle(NewDeferredIconStyle());
    SetWindowIdentity();
    FirstPaintExit::InstallIfAsked();  // after the icon's filter, so it reports first

    QString notice =
        StartupNotice(provisioning::SelectBluetoothBackend({simulate, venue, {}, true}));
#ifndef QXPROV_QTBLUETOOTH
    if (noBackend) {
        notice = QCoreApplication::translate("app::Program",
                                             "This build has no Bluetooth backend: these are the "
                                             "simulated launch monitors.");
    }
#endif
    diagnostics::SetStateProvider(&provisioning::BackendState);

    QSettings settings(QStringLiteral("qxprov"), QStringLiteral("qxprov"));
    pages::Window::Current().RestoreGeometry(settings);
    try {
        const int code = pages::Application::Start(
            [&notice](pages::ApplicationInitializationCallbackParams) {
                static App* app = nullptr;
                app = new App(notice);
                app->setParent(qApp);
            },
            pages::LaunchActivatedEventArgs{false,
                                            QApplication::arguments().join(QLatin1Char(' '))});
        pages::Window::Current().SaveGeometry(settings);
        // The menu, Ctrl+Q and closing the window all end the event loop with the page still on
        // show: let it go as Back would, so no launch monitor is left subscribed and connected.
        if (pages::MainPage::Current) {
            pages::MainPage::Current->Close(std::chrono::seconds(3));
        }
        pages::Window::Current().Reset();
        platform::SetBluetoothBackend(nullptr);
        return code;
    } catch (const std::exception& failure) {
        QTextStream(stderr) << failure.what() << '\n';
        return 1;
    }
}

}  // namespace app
