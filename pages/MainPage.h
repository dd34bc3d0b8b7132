#pragma once

#include "pages/Frame.h"
#include "pages/Page.h"

#include <QAction>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QString>
#include <QToolButton>

#include <chrono>
#include <memory>
#include <optional>

namespace Ui {
class MainPage;
}

namespace pages {

enum class NotifyType : int { StatusMessage = 0, ErrorMessage = 1 };

// The status line's colours for a kind of message on a theme: green or red, and a text colour
// of the theme that reads on it.
struct StatusColours {
    QColor background;
    QColor text;
};
StatusColours StatusColoursFor(NotifyType type, const QPalette& palette);

// The root page: hosts the inner frame in which the discovery and configuration pages are shown,
// owns the status line and holds the device selection handed from one page to the other.
class MainPage : public Page {
    Q_OBJECT
public:
    Q_INVOKABLE MainPage();
    ~MainPage() override;

    static MainPage* Current;

    QString SelectedBleDeviceId;  // null until a device has been chosen
    QString SelectedBleDeviceName;

    Frame* PageFrame = nullptr;
    QWidget* StatusPanel = nullptr;
    QFrame* StatusBorder = nullptr;
    QLabel* StatusBlock = nullptr;

    void Navigate(PageType page);

    // The program is ending: the page on show lets go of what it holds (the configuration page
    // unsubscribes and closes its launch monitor, as Back does). Runs the event loop until that
    // is done, or for `patience` at most when the device does not answer.
    void Close(std::chrono::milliseconds patience);

    // Callable from any thread. On the user-interface thread the line has changed on return;
    // elsewhere the change is posted and happens later. `spoken`, when given, is what a screen
    // reader says of the message instead of its text ("Pairing result: paired" for "Pairing
    // result = Paired").
    void NotifyUser(QString strMessage, NotifyType type, QString spoken = {});
    // Keeps a message in the Details list only, leaving the line as it is: a success of one
    // step under the error of another. User-interface thread only.
    void AddDetail(const QString& strMessage, NotifyType type);

    // The last 200 messages, with their time and kind, under the status line: collapsed until
    // the operator opens it (the button on the line, or Ctrl+D). The list is made with the
    // first message or the first opening (Details()), not before the window first shows.
    QToolButton* DetailsButton = nullptr;
    QListWidget* DetailsList = nullptr;
    QListWidget* Details();

    // File > Set up several launch monitors…: the venue page.
    QAction* VenueAction = nullptr;
    // File > Save diagnostics…: asks where, then SaveDiagnostics.
    QAction* SaveDiagnosticsAction = nullptr;
    void SaveDiagnosticsAction_Triggered();
    // Writes the diagnostics report to `path` and says on the status line how it went.
    bool SaveDiagnostics(const QString& path);

Q_SIGNALS:
    // Emitted on the user-interface thread each time the line has been changed, so tests and
    // tools can follow every message, not only the latest.
    void StatusUpdated(const QString& strMessage, pages::NotifyType type);
    // Each message as it is kept in the Details list, shown on the line or not.
    void DetailAdded(const QString& strMessage, pages::NotifyType type);

protected:
    void changeEvent(QEvent* event) override;

private:
    void InitializeComponent();
    void UpdateStatus(const QString& strMessage, NotifyType type, const QString& spoken);
    void ApplyStatusColours();

    // The kind whose colour the line shows; none before the first coloured message.
    std::optional<NotifyType> colourType_;

    bool _contentLoaded = false;
    std::unique_ptr<Ui::MainPage> ui_;
};

}  // namespace pages
