#include "pages/MainPage.h"

#include "pages/Discover.h"
#include "ui_MainPage.h"

#include <QAccessible>
#include <QPalette>

namespace pages {

MainPage* MainPage::Current = nullptr;

MainPage::MainPage() {
    SelectedBleDeviceName = QStringLiteral("No device selected");
    InitializeComponent();
    Current = this;
    // Failures of work nobody waits for end up on the status line, in red.
    platform::SetUnhandledFailureSink([](const QString& message) {
        if (MainPage::Current) {
            MainPage::Current->NotifyUser(message, NotifyType::ErrorMessage);
        }
    });
    PageFrame->Navigate(&Discover::staticMetaObject);
}

MainPage::~MainPage() {
    // A root page that has gone must not be reached through Current any more.
    if (Current == this) {
        Current = nullptr;
        platform::SetUnhandledFailureSink(nullptr);
    }
}

void MainPage::InitializeComponent() {
    if (_contentLoaded) {
        return;
    }
    _contentLoaded = true;
    ui_ = std::make_unique<Ui::MainPage>();
    ui_->setupUi(this);
    PageFrame = ui_->PageFrame;
    StatusPanel = ui_->StatusPanel;
    StatusBorder = ui_->StatusBorder;
    StatusBlock = ui_->StatusBlock;
    QPalette text = StatusBlock->palette();
    text.setColor(QPalette::WindowText, Qt::white);
    StatusBlock->setPalette(text);
}

void MainPage::Navigate(PageType page) {
    PageFrame->Navigate(page);
}

void MainPage::NotifyUser(QString strMessage, NotifyType type) {
    if (Dispatcher()->HasThreadAccess()) {
        UpdateStatus(strMessage, type);
        return;
    }
    // weak: a report that arrives after the root page has gone is dropped.
    Dispatcher()->RunAsync(
        platform::CoreDispatcherPriority::Normal, [page = weak_from_this(), strMessage, type] {
            if (auto self = page.lock()) {
                static_cast<MainPage*>(self.get())->UpdateStatus(strMessage, type);
            }
        });
}

void MainPage::UpdateStatus(const QString& strMessage, NotifyType type) {
    QPalette palette = StatusBorder->palette();
    switch (type) {
        case NotifyType::StatusMessage:
            palette.setColor(QPalette::Window, QColor(0, 128, 0));
            break;
        case NotifyType::ErrorMessage:
            palette.setColor(QPalette::Window, QColor(255, 0, 0));
            break;
    }
    StatusBorder->setPalette(palette);

    StatusBlock->setText(strMessage);
    const bool shown = !StatusBlock->text().isEmpty();
    StatusBorder->setVisible(shown);
    StatusPanel->setVisible(shown);

    // Qt's counterpart of a live-region announcement: assistive technology is told that the
    // label's text (its accessible name) changed.
    QAccessibleEvent event(StatusBlock, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&event);
    Q_EMIT StatusUpdated(strMessage, type);
}

}  // namespace pages
