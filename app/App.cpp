#include "app/App.h"

#include "pages/MainPage.h"
#include "platform/Bluetooth.h"
#include "platform/simulated/SimulatedBluetooth.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QTextStream>

#include <stdexcept>

namespace app {

App::App(QString startupNotice) : startupNotice_(std::move(startupNotice)) {
    InitializeComponent();
    Suspending.Add([this](QObject* sender, pages::SuspendingEventArgs& e) { OnSuspending(sender, e); });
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

int Program::Main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("qxprov"));
    QApplication::setApplicationVersion(QStringLiteral(QXPROV_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Puts a launch monitor on a Wi-Fi network over Bluetooth LE."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption simulate(
        QStringLiteral("simulate"),
        QStringLiteral("Use the built-in simulated launch monitors instead of Bluetooth."));
    parser.addOption(simulate);
    parser.process(application);

    QString notice;
    if (parser.isSet(simulate)) {
        platform::SetBluetoothBackend(sim::SimulatedBluetooth::WithDemoFleet(sim::Timing::Demo()));
    } else {
        notice = QStringLiteral(
            "No Bluetooth backend is available. Start with --simulate to use the simulated "
            "launch monitors.");
    }

    try {
        const int code = pages::Application::Start(
            [&notice](pages::ApplicationInitializationCallbackParams) {
                static App* app = nullptr;
                app = new App(notice);
                app->setParent(qApp);
            },
            pages::LaunchActivatedEventArgs{false, QApplication::arguments().join(QLatin1Char(' '))});
        pages::Window::Current().Reset();
        platform::SetBluetoothBackend(nullptr);
        return code;
    } catch (const std::exception& failure) {
        QTextStream(stderr) << failure.what() << '\n';
        return 1;
    }
}

}  // namespace app
