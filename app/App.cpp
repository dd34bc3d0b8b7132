#include "app/App.h"

#include "pages/MainPage.h"
#include "platform/Bluetooth.h"
#include "platform/qtbluetooth/QtBluetooth.h"
#include "platform/simulated/SimulatedBluetooth.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>
#include <QTextStream>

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
        QStringLiteral("Use the built-in simulated launch monitors instead of Bluetooth.")};
    QCommandLineOption venue{
        QStringLiteral("venue"),
        QStringLiteral(
            "With --simulate: a venue of <count> launch monitors instead of the demo's."),
        QStringLiteral("count")};
    CommandLine() {
        parser.setApplicationDescription(
            QStringLiteral("Puts a launch monitor on a Wi-Fi network over Bluetooth LE."));
        parser.addHelpOption();
        parser.addVersionOption();
        parser.addOption(simulate);
        parser.addOption(venue);
    }
};

// --help and --version answer without a display, so they work over SSH and in scripts.
bool OnlyPrints(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "-h" || arg == "--help" || arg == "--help-all" || arg == "-?" || arg == "-v" ||
            arg == "--version") {
            return true;
        }
    }
    return false;
}

void Name(QCoreApplication&) {
    QCoreApplication::setApplicationName(QStringLiteral("qxprov"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QXPROV_VERSION));
}

}  // namespace

void SetWindowIdentity() {
    LoadAppResources();
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        icon.addFile(QStringLiteral(":/icon/qxprov-%1.png").arg(size), QSize(size, size));
    }
    QApplication::setWindowIcon(icon);
    // Docks and task bars match the window to the installed desktop entry by this name.
    QGuiApplication::setDesktopFileName(QStringLiteral(QXPROV_APP_ID));
}

QString SelectBluetoothBackend(bool simulate, qtbt::Options options, int venue) {
    if (simulate) {
        platform::SetBluetoothBackend(
            venue > 0 ? sim::SimulatedBluetooth::WithVenue(venue, sim::Timing::Demo())
                      : sim::SimulatedBluetooth::WithDemoFleet(sim::Timing::Demo()));
        return {};
    }
    // The operating system's stack even when it has no usable adapter now: the operator may
    // plug one in or switch the radio on, and every operation reports the radio as it finds it.
    platform::SetBluetoothBackend(std::make_shared<qtbt::QtBluetooth>(options));
    const QString problem = qtbt::QtBluetooth::AdapterProblem();
    if (problem == qtbt::QtBluetooth::NoAdapterProblem()) {
        return problem +
               QStringLiteral(" Start with --simulate to use the simulated launch monitors.");
    }
    return problem;
}

int Program::Main(int argc, char** argv) {
    if (OnlyPrints(argc, argv)) {
        QCoreApplication core(argc, argv);
        Name(core);
        CommandLine commandLine;
        commandLine.parser.process(core);  // prints and exits
        return 0;
    }
    QApplication application(argc, argv);
    Name(application);
    SetWindowIdentity();
    CommandLine commandLine;
    commandLine.parser.process(application);
    const bool simulate = commandLine.parser.isSet(commandLine.simulate);
    bool counted = true;
    const int venue = commandLine.parser.value(commandLine.venue).toInt(&counted);
    if (commandLine.parser.isSet(commandLine.venue) && (!counted || venue < 1 || !simulate)) {
        QTextStream(stderr) << "--venue takes a count of launch monitors and needs --simulate.\n";
        return 2;
    }

    QString notice = SelectBluetoothBackend(simulate, {}, venue);

    try {
        const int code = pages::Application::Start(
            [&notice](pages::ApplicationInitializationCallbackParams) {
                static App* app = nullptr;
                app = new App(notice);
                app->setParent(qApp);
            },
            pages::LaunchActivatedEventArgs{false,
                                            QApplication::arguments().join(QLatin1Char(' '))});
        pages::Window::Current().Reset();
        platform::SetBluetoothBackend(nullptr);
        return code;
    } catch (const std::exception& failure) {
        QTextStream(stderr) << failure.what() << '\n';
        return 1;
    }
}

}  // namespace app
