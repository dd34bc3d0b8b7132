#pragma once

#include "pages/AppModel.h"
#include "pages/Frame.h"
#include "provisioning/Backend.h"

#include <QLocale>
#include <QString>

class QStyle;

namespace app {

// The application object: puts the root frame into the main window and shows the root page.
class App : public pages::Application {
    Q_OBJECT
public:
    // `startupNotice`, when not empty, is shown on the status line in red once the root page is
    // up (for example when no Bluetooth backend could be set up).
    explicit App(QString startupNotice = {});

    void OnLaunched(pages::LaunchActivatedEventArgs& e) override;

private:
    void InitializeComponent();
    void OnNavigationFailed(pages::Frame* sender, const pages::NavigationFailedEventArgs& e);
    void OnSuspending(QObject* sender, pages::SuspendingEventArgs& e);

    bool _contentLoaded = false;
    QString startupNotice_;
};

// What the operator is told at start-up about the selected backend (no adapter, radio off),
// empty when all is well.
QString StartupNotice(const provisioning::SelectedBackend& selected);

// Shows the application's texts in `language` from now on: its own translation where one
// ships, else the English source texts. True when a translation was installed.
bool InstallTranslation(const QLocale& language);

// The window's icon and the desktop entry it belongs to.
void SetWindowIdentity();

// `base` (by default the platform's usual style, or the one -style names), reading its standard
// icons (a menu bar's overflow arrow, say) when they are first drawn or asked about, not when a
// widget takes them: reading one looks for image plugins first, which loads every one of them
// before the window can be painted.
QStyle* NewDeferredIconStyle(QStyle* base = nullptr);

// Process entry.
class Program {
public:
    static int Main(int argc, char** argv);
};

}  // namespace app
