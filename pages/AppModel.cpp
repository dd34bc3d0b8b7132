#include "pages/AppModel.h"

#include <QApplication>
#include <QGuiApplication>
#include <QVBoxLayout>

namespace pages {
namespace {
Application* current = nullptr;
}

Application::Application() {
    current = this;
    QObject::connect(qApp, &QGuiApplication::applicationStateChanged, this,
                     [this](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationSuspended) {
                             Suspend();
                         }
                     });
}

Application::~Application() {
    if (current == this) {
        current = nullptr;
    }
}

Application* Application::Current() {
    return current;
}

int Application::Start(std::function<void(ApplicationInitializationCallbackParams)> callback,
                       LaunchActivatedEventArgs args) {
    callback(ApplicationInitializationCallbackParams{});
    if (!current) {
        return 1;
    }
    current->OnLaunched(args);
    return QApplication::exec();
}

bool Application::Suspend() {
    SuspendingOperation operation;
    SuspendingEventArgs e{&operation};
    Suspending.Raise(this, e);
    return operation.DeferralCompleted();
}

Window& Window::Current() {
    static Window window;
    return window;
}

void Window::SetContent(QWidget* content) {
    if (!window_) {
        window_ = std::make_unique<QWidget>();
        window_->setWindowTitle(QStringLiteral("qxprov"));
        auto* layout = new QVBoxLayout(window_.get());
        layout->setContentsMargins(0, 0, 0, 0);
        window_->resize(800, 600);
    }
    if (content_ && content_ != content) {
        window_->layout()->removeWidget(content_);
        delete content_.data();
    }
    content_ = content;
    if (content) {
        window_->layout()->addWidget(content);
    }
}

void Window::Activate() {
    if (!window_) {
        SetContent(nullptr);
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
    activated_ = true;
}

void Window::Reset() {
    window_.reset();
    activated_ = false;
}

}  // namespace pages
