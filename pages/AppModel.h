#pragma once

#include "platform/Event.h"

#include <QObject>
#include <QPointer>
#include <QSettings>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

// The application model the shell is written against, kept as thin as the shell needs: an
// application object that is launched (possibly pre-launched) and suspended, and the one main
// window whose content is the root frame.
namespace pages {

struct LaunchActivatedEventArgs {
    bool PrelaunchActivated = false;
    QString Arguments;
};

class SuspendingDeferral {
public:
    explicit SuspendingDeferral(std::shared_ptr<bool> completed)
        : completed_(std::move(completed)) {}
    void Complete() { *completed_ = true; }

private:
    std::shared_ptr<bool> completed_;
};

class SuspendingOperation {
public:
    SuspendingDeferral GetDeferral() {
        ++deferrals_;
        return SuspendingDeferral(completed_);
    }
    bool DeferralCompleted() const { return deferrals_ == 0 || *completed_; }

private:
    int deferrals_ = 0;
    std::shared_ptr<bool> completed_ = std::make_shared<bool>(false);
};

struct SuspendingEventArgs {
    ::pages::SuspendingOperation* SuspendingOperation = nullptr;
};

struct ApplicationInitializationCallbackParams {};

class Application : public QObject {
    Q_OBJECT
public:
    Application();
    ~Application() override;

    static Application* Current();

    // Runs `callback` (which creates the application object), launches it with `args` and runs
    // the event loop until the application quits. A QApplication must exist.
    static int Start(std::function<void(ApplicationInitializationCallbackParams)> callback,
                     LaunchActivatedEventArgs args = {});

    virtual void OnLaunched(LaunchActivatedEventArgs& e) { Q_UNUSED(e); }

    // Raised when the platform suspends the application (Qt::ApplicationSuspended).
    platform::Event<QObject*, SuspendingEventArgs&> Suspending;
    // Raises Suspending as the platform would; returns whether every deferral was completed.
    bool Suspend();
};

// The main window. Content is the widget it shows (the root frame); Activate shows and raises it.
class Window {
public:
    static Window& Current();

    QWidget* Content() const { return content_; }
    void SetContent(QWidget* content);
    void Activate();
    bool IsActivated() const { return activated_; }
    QWidget* NativeWindow() const { return window_.get(); }

    // The size and position of the last run, kept within the screen it lands on. Only the
    // geometry is kept: nothing an operator typed.
    void RestoreGeometry(const QSettings& settings);
    void SaveGeometry(QSettings& settings) const;

    // Tests start over with a fresh window.
    void Reset();

private:
    std::unique_ptr<QWidget> window_;
    QPointer<QWidget> content_;
    bool activated_ = false;
};

}  // namespace pages
