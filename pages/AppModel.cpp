#include "pages/AppModel.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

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

// Shrinks the window to the screen's free area and moves it wholly onto it, frame included: Qt
// keeps a restored window on its screen only in part, which can leave the status line at its
// foot below the screen's edge.
void KeepOnScreen(QWidget& window) {
    const QScreen* screen = window.screen();
    if (!screen || window.isMaximized() || window.isFullScreen()) {
        return;
    }
    const QRect available = screen->availableGeometry();
    const QRect inner = window.geometry();
    const QRect outer = window.frameGeometry();
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(),
                         outer.right() - inner.right(), outer.bottom() - inner.bottom());
    const QSize size = inner.size().boundedTo(available.size().shrunkBy(frame));
    const QSize whole = size.grownBy(frame);
    const QPoint corner(std::clamp(outer.left(), available.left(),
                                   available.left() + available.width() - whole.width()),
                        std::clamp(outer.top(), available.top(),
                                   available.top() + available.height() - whole.height()));
    if (size != inner.size()) {
        window.resize(size);
    }
    if (corner != outer.topLeft()) {
        window.move(corner);  // a window's position is its frame's
    }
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
    KeepOnScreen(*window_);  // again now that the frame is known
    window_->raise();
    window_->activateWindow();
    activated_ = true;
}

void Window::RestoreGeometry(const QSettings& settings) {
    if (!window_) {
        SetContent(nullptr);
    }
    // One saved on a larger screen (or at a lower scale factor) is made to fit this one.
    if (window_->restoreGeometry(settings.value(kGeometryKey).toByteArray())) {
        KeepOnScreen(*window_);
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
