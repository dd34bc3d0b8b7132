#include "pages/AppModel.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace pages {
namespace {
Application* current = nullptr;
const QString kGeometryKey = QStringLiteral("window/geometry");

// The size the pages are laid out for, shrunk to the screen's free area (less room for the
// window frame), so that a small or highly scaled screen gets the whole window.
QSize FittingSize(const QWidget& window, QSize size) {
    if (const QScreen* screen = window.screen()) {
        size = size.boundedTo(screen->availableGeometry().size() * 0.9);
    }
    return size;
}
}  // namespace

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
        window_->resize(FittingSize(*window_, QSize(800, 600)));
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

void Window::RestoreGeometry(const QSettings& settings) {
    if (!window_) {
        SetContent(nullptr);
    }
    // Qt moves a restored window that would land off its screen back onto it; one saved on a
    // larger screen is made to fit this one.
    if (window_->restoreGeometry(settings.value(kGeometryKey).toByteArray()) &&
        !window_->isMaximized() && window_->screen()) {
        window_->resize(window_->size().boundedTo(window_->screen()->availableGeometry().size()));
    }
}

void Window::SaveGeometry(QSettings& settings) const {
    if (window_) {
        settings.setValue(kGeometryKey, window_->saveGeometry());
    }
}

void Window::Reset() {
    window_.reset();
    activated_ = false;
}

}  // namespace pages
