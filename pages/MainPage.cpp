#include "pages/MainPage.h"

#include "diagnostics/Diagnostics.h"
#include "pages/Accessibility.h"
#include "pages/Discover.h"
#include "pages/Venue.h"
#include "platform/Detached.h"
#include "platform/Logging.h"
#include "ui_MainPage.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QEventLoop>
#include <QFileDialog>
#include <QMenuBar>
#include <QMutex>
#include <QPalette>
#include <QPointer>
#include <QShortcut>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace pages {
namespace {

// A failure reported from another thread while one is still on its way to the status line takes
// its place instead of queueing behind it: a worker failing over and over posts one update at a
// time, not one per failure, which starved the user-interface thread's other events on Windows.
struct PendingFailure {
    QMutex mutex;
    QString message;
    bool posted = false;
};

PendingFailure& Pending() {
    static PendingFailure pending;
    return pending;
}

void ShowFailure(const QString& message) {
    if (MainPage::Current) {
        MainPage::Current->NotifyUser(message, NotifyType::ErrorMessage);
    }
}

double Luminance(const QColor& colour) {
    auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

double Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a);
    const double lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QCoro::Task<> CloseThenEnd(std::shared_ptr<Page> page, std::shared_ptr<bool> done,
                           QPointer<QEventLoop> loop) {
    co_await page->CloseAsync();
    *done = true;
    if (loop) {
        loop->quit();
    }
}

}  // namespace

StatusColours StatusColoursFor(NotifyType type, const QPalette& palette) {
    const bool dark = palette.color(QPalette::Window).lightness() <
                      palette.color(QPalette::WindowText).lightness();
    // Green and red as the line has always shown them; darker on a dark theme, where the bright
    // ones glare and pale text would not read on them.
    StatusColours colours;
    if (type == NotifyType::ErrorMessage) {
        colours.background = dark ? QColor(176, 0, 0) : QColor(255, 0, 0);
    } else {
        colours.background = dark ? QColor(0, 100, 0) : QColor(0, 128, 0);
    }
    // Of the theme's own text colours, the one that reads best on that background.
    const QColor text = palette.color(QPalette::WindowText);
    const QColor bright = palette.color(QPalette::BrightText);
    colours.text =
        Contrast(text, colours.background) >= Contrast(bright, colours.background) ? text : bright;
    return colours;
}

MainPage* MainPage::Current = nullptr;

MainPage::MainPage() {
    SelectedBleDeviceName = tr("No device selected");
    InitializeComponent();
    Current = this;
    // Failures of work nobody waits for end up on the status line, in red. They may be reported
    // on any thread, but Current is cleared by the root page's destructor on the user-interface
    // thread, so it is read there only.
    platform::SetUnhandledFailureSink([](const QString& message) {
        auto* dispatcher = platform::CoreDispatcher::Main();
        if (dispatcher->HasThreadAccess()) {
            ShowFailure(message);
            return;
        }
        PendingFailure& pending = Pending();
        {
            QMutexLocker lock(&pending.mutex);
            pending.message = message;
            if (pending.posted) {
                return;
            }
            pending.posted = true;
        }
        dispatcher->RunAsync(platform::CoreDispatcherPriority::Normal, [&pending] {
            QString latest;
            {
                QMutexLocker lock(&pending.mutex);
                latest = pending.message;
                pending.posted = false;
            }
            ShowFailure(latest);
        });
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
    accessibility::Install();
    ui_ = std::make_unique<Ui::MainPage>();
    ui_->setupUi(this);
    PageFrame = ui_->PageFrame;
    StatusPanel = ui_->StatusPanel;
    StatusBorder = ui_->StatusBorder;
    StatusBlock = ui_->StatusBlock;

    auto* menuBar = new QMenuBar(this);
    menuBar->setObjectName(QStringLiteral("MenuBar"));
    QMenu* file = menuBar->addMenu(tr("&File"));
    VenueAction = file->addAction(tr("Set up se&veral launch monitors…"));
    VenueAction->setObjectName(QStringLiteral("VenueAction"));
    connect(VenueAction, &QAction::triggered, this, [this] { Navigate(&Venue::staticMetaObject); });
    SaveDiagnosticsAction = file->addAction(tr("Save &diagnostics…"));
    SaveDiagnosticsAction->setObjectName(QStringLiteral("SaveDiagnosticsAction"));
    connect(SaveDiagnosticsAction, &QAction::triggered, this,
            &MainPage::SaveDiagnosticsAction_Triggered);
    file->addSeparator();
    QAction* quit = file->addAction(tr("&Quit"));
    quit->setShortcut(QKeySequence::Quit);
    connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    ui_->rootLayout->setMenuBar(menuBar);

    // The toggle sits on the status line itself, so the list costs no room until it is opened.
    DetailsButton = new QToolButton(StatusBorder);
    DetailsButton->setObjectName(QStringLiteral("DetailsButton"));
    DetailsButton->setText(tr("&Details"));
    DetailsButton->setToolTip(tr("Every message of this session, with its time (Ctrl+D)"));
    DetailsButton->setCheckable(true);
    DetailsButton->setAutoRaise(true);
    DetailsButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    DetailsButton->setArrowType(Qt::RightArrow);
    ui_->statusBorderLayout->addWidget(DetailsButton, 0, Qt::AlignTop);
    connect(DetailsButton, &QToolButton::toggled, this, [this](bool open) {
        DetailsButton->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        Details()->setVisible(open);
        if (open) {
            DetailsList->scrollToBottom();
        }
    });
    auto* details = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_D), this);
    connect(details, &QShortcut::activated, this, [this] {
        StatusPanel->setVisible(true);
        StatusBorder->setVisible(true);
        DetailsButton->toggle();
        if (Details()->isVisible()) {
            DetailsList->setFocus(Qt::ShortcutFocusReason);
        }
    });
}

void MainPage::SaveDiagnosticsAction_Triggered() {
    const QString suggested =
        QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
            .filePath(
                QStringLiteral("qxprov-diagnostics-%1.txt")
                    .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"))));
    const QString path = QFileDialog::getSaveFileName(this, tr("Save diagnostics"), suggested,
                                                      tr("Text files (*.txt);;All files (*)"));
    if (!path.isEmpty()) {
        SaveDiagnostics(path);
    }
}

bool MainPage::SaveDiagnostics(const QString& path) {
    QString error;
    if (!diagnostics::WriteDiagnostics(path, &error)) {
        NotifyUser(tr("Diagnostics could not be saved to %1: %2")
                       .arg(QDir::toNativeSeparators(path), error),
                   NotifyType::ErrorMessage);
        return false;
    }
    NotifyUser(tr("Diagnostics saved to %1.").arg(QDir::toNativeSeparators(path)),
               NotifyType::StatusMessage);
    return true;
}

void MainPage::changeEvent(QEvent* event) {
    Page::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        ApplyStatusColours();
    }
}

void MainPage::ApplyStatusColours() {
    if (!colourType_ || !StatusBorder) {
        return;
    }
    const StatusColours colours = StatusColoursFor(*colourType_, palette());
    QPalette background = StatusBorder->palette();
    background.setColor(QPalette::Window, colours.background);
    StatusBorder->setPalette(background);
    QPalette text = StatusBlock->palette();
    text.setColor(QPalette::WindowText, colours.text);
    text.setColor(QPalette::ButtonText, colours.text);
    // Opened, the toggle is drawn pressed in the button colour: keep it the line's own, or its
    // light text would stand on a light panel.
    text.setColor(QPalette::Button, colours.background);
    StatusBlock->setPalette(text);
    DetailsButton->setPalette(text);
}

void MainPage::Navigate(PageType page) {
    if (!PageFrame->Navigate(page)) {
        return;
    }
    // Where the operator now is, said once. A screen reader would say the page's name only as
    // focus enters it from a page that still exists, and the page left is already gone.
    QWidget* arrived = PageFrame->Content().get();
    accessibility::Announce(arrived, arrived->accessibleName());
}

void MainPage::Close(std::chrono::milliseconds patience) {
    std::shared_ptr<Page> page = PageFrame ? PageFrame->Content() : nullptr;
    if (!page) {
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(patience, &loop, &QEventLoop::quit);
    auto done = std::make_shared<bool>(false);
    platform::StartDetached(page, [page, done, wait = QPointer<QEventLoop>(&loop)] {
        return CloseThenEnd(page, done, wait);
    });
    if (!*done) {
        loop.exec();
    }
}

void MainPage::NotifyUser(QString strMessage, NotifyType type, QString spoken) {
    if (Dispatcher()->HasThreadAccess()) {
        UpdateStatus(strMessage, type, spoken);
        return;
    }
    // weak: a report that arrives after the root page has gone is dropped.
    Dispatcher()->RunAsync(platform::CoreDispatcherPriority::Normal, [page = weak_from_this(),
                                                                      strMessage, type, spoken] {
        if (auto self = page.lock()) {
            static_cast<MainPage*>(self.get())->UpdateStatus(strMessage, type, spoken);
        }
    });
}

void MainPage::UpdateStatus(const QString& strMessage, NotifyType type, const QString& spoken) {
    // The colours change with the kind only (and with the theme, in changeEvent): setting the
    // palettes restyles the whole line, which costs more than the rest of a message.
    if ((type == NotifyType::StatusMessage || type == NotifyType::ErrorMessage) &&
        colourType_ != type) {
        colourType_ = type;
        ApplyStatusColours();
    }

    qCInfo(qxlog::Ui).noquote() << (type == NotifyType::ErrorMessage ? "error:" : "status:")
                                << strMessage;
    StatusBlock->setText(strMessage);
    // Red and green are not seen by everyone: the kind is said as well.
    StatusBlock->setAccessibleDescription(type == NotifyType::ErrorMessage ? tr("Error")
                                                                           : tr("Information"));
    const bool shown = !StatusBlock->text().isEmpty();
    StatusBorder->setVisible(shown);
    StatusPanel->setVisible(shown);

    // The counterpart of a live-region announcement: a screen reader speaks the message once,
    // wherever focus is; the line, read again later, says the same.
    StatusBlock->setAccessibleName(spoken);
    accessibility::Announce(StatusBlock, spoken.isEmpty() ? StatusBlock->text() : spoken);
    Q_EMIT StatusUpdated(strMessage, type);
    if (!strMessage.isEmpty()) {
        AddDetail(strMessage, type);
    }
}

QListWidget* MainPage::Details() {
    if (!DetailsList) {
        DetailsList = new QListWidget(StatusPanel);
        DetailsList->setObjectName(QStringLiteral("DetailsList"));
        DetailsList->setAccessibleName(tr("Details"));
        DetailsList->setMaximumHeight(160);
        DetailsList->setVisible(false);
        ui_->statusPanelLayout->addWidget(DetailsList);
    }
    return DetailsList;
}

void MainPage::AddDetail(const QString& strMessage, NotifyType type) {
    // A day at a range is thousands of messages: the oldest go first.
    constexpr int kKept = 200;
    while (Details()->count() >= kKept) {
        delete DetailsList->takeItem(0);
    }
    const QString kind = type == NotifyType::ErrorMessage ? tr("Error") : tr("Information");
    //: Details list entry: time, kind of message, message
    new QListWidgetItem(
        tr("%1  %2: %3")
            .arg(QTime::currentTime().toString(QStringLiteral("HH:mm:ss.zzz")), kind, strMessage),
        DetailsList);
    if (DetailsList->isVisible()) {
        DetailsList->scrollToBottom();
    }
    Q_EMIT DetailAdded(strMessage, type);
}

}  // namespace pages
