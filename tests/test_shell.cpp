/*
 * Tests the application shell: launching and suspending the app, navigating its frames, writing
 * the status line, keeping the window's geometry, and drawing custom labels and icons as Qt draws
 * its own. The tests share process-wide state, namely the current Window, MainPage::Current, the
 * journal and the ProbePage counters. init clears the journal and the page numbering before a
 * test, and cleanup resets the window, runs the queued deletions and checks that no probe page is
 * left. A slot ending in _data fills the rows that the slot of the same name fetches. The drawing
 * tests set a plain Qt object beside the custom one and compare sizes and pixels.
 */
#include "CoTest.h"
#include "app/App.h"
#include "pages/Configure.h"
#include "pages/Discover.h"
#include "pages/MainPage.h"
#include "pages/TitleLabel.h"
#include "pages/WrappedLabel.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

using namespace pages;

namespace {

// Entries stand in the order in which things happened. Nothing locks the list, so PostFromThread
// hands its entry to Post instead of writing it from its own thread.
QStringList journal;
// Pages constructed less pages destroyed. init leaves it alone, unlike ProbePage::count, so a page
// that outlives its test still shows up in cleanup.
int probesAlive = 0;

// A page that writes its navigation calls and its end into the journal.
class ProbePage : public Page {
    Q_OBJECT
public:
    // Q_INVOKABLE puts the constructor in the meta-object. A frame can be given nothing but a
    // type's meta-object, as the QWidget case below shows, and can build a page from it only
    // through such a constructor.
    Q_INVOKABLE ProbePage() {
        ++probesAlive;
        // The count goes up before it is written, so the first page after init is number 1, and id
        // keeps that number for the page's later entries.
        journal << QStringLiteral("%1 constructed").arg(++count);
        id = count;
    }
    ~ProbePage() override {
        --probesAlive;
        journal << QStringLiteral("%1 destroyed").arg(id);
    }
    void OnNavigatedTo(NavigationEventArgs&) override {
        journal << QStringLiteral("%1 to").arg(id);
    }
    void OnNavigatedFrom(NavigationEventArgs&) override {
        journal << QStringLiteral("%1 from").arg(id);
    }

    // Work that outlives the page's stay in the frame.
    void StartSlowWork(int ms) {
        // The coroutine writes through this after its sleep, so the page must stay alive until
        // then even if the frame has moved on. leftPageLivesUntilItsWorkEnds relies on that.
        StartDetached([this, ms]() -> QCoro::Task<> {
            co_await cotest::Sleep(ms);
            journal << QStringLiteral("%1 work resumed").arg(id);
        });
    }
    // The join makes sure only that Post has been called. The item itself may still be waiting for
    // the event loop when this returns.
    void PostFromThread() {
        std::thread([this] {
            Post([this] { journal << QStringLiteral("%1 item ran").arg(id); });
        }).join();
    }

    static inline int count = 0;
    int id = 0;
};

// A test slot does not return to the event loop while it runs, so deleteLater requests made in it
// stay queued through processEvents and have to be sent by hand. Ordinary events go first, because
// handling them can queue further deletions.
void DrainDeletes() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Reads the palette rather than painted pixels, so it also answers for a status line that is
// collapsed or on a page that was never shown.
QColor Background(const MainPage& page) {
    return page.StatusBorder->palette().color(QPalette::Window);
}

// The exact colours hold for the palette the tests start with. After the switch to the dark
// palette only the contrast and the relative lightness are checked.
const QColor kGreen(0, 128, 0);
const QColor kRed(255, 0, 0);

// WCAG contrast ratio; 4.5 is what ordinary text needs.
double Contrast(const QColor& a, const QColor& b) {
    // Weighs the linear channels by how bright the eye finds them: pure red comes to 0.2126, white
    // to 1 and black to 0.
    auto luminance = [](const QColor& c) {
        // Undoes the sRGB curve, since luminance adds up only in linear light. The green channel
        // of kGreen, 128/255 or about 0.502, becomes about 0.216, not one half.
        auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // Taking the lighter colour on top makes the order of the arguments irrelevant and the ratio
    // at least 1. The 0.05 also keeps black from dividing by zero: white on black gives 1.05 /
    // 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// QPalette derives its roles from the one dark grey. The two text roles are then set by hand, so
// the test does not depend on which text colours Qt would derive.
QPalette DarkPalette() {
    QPalette dark(QColor(53, 53, 53));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    dark.setColor(QPalette::BrightText, Qt::white);
    return dark;
}

// Rectangles of widgets with different parents can be compared only in common coordinates, here
// those of the top-level window. Nothing is clipped, so a control scrolled out of view gets a
// rectangle outside the viewport.
QRect InWindow(QWidget* widget) {
    return {widget->mapTo(widget->window(), QPoint(0, 0)), widget->size()};
}

}  // namespace

// The launching tests build their App on the stack, while the window is shared. What a launch puts
// into the window therefore outlives the local App and goes in cleanup, unless the test resets the
// window itself.
class TestShell : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        journal.clear();
        ProbePage::count = 0;
    }
    // Reset lets go of the window's content, the drain carries out the deletions this queues, and
    // only then is the count meaningful. Checked earlier, a page merely waiting for its deletion
    // would look like a leak.
    void cleanup() {
        Window::Current().Reset();
        DrainDeletes();
        QCOMPARE(probesAlive, 0);
    }

    void launchShowsRootPageWithDiscovery() {
        app::App app;
        LaunchActivatedEventArgs launch{false, QStringLiteral("qxprov")};
        app.OnLaunched(launch);

        auto* rootFrame = qobject_cast<Frame*>(Window::Current().Content());
        QVERIFY(rootFrame);
        QVERIFY(Window::Current().IsActivated());
        // The raw pointer only borrows the page, which the frame keeps alive for as long as it
        // shows it.
        auto* root = qobject_cast<MainPage*>(rootFrame->Content().get());
        QVERIFY(root);
        QCOMPARE(MainPage::Current, root);
        QCOMPARE(root->SelectedBleDeviceName, QStringLiteral("No device selected"));
        QVERIFY(root->SelectedBleDeviceId.isNull());
        // Two frames are nested: the window's frame holds MainPage, and MainPage's own PageFrame
        // holds the page being worked on. The test navigates neither, so the one launch must have
        // filled both.
        QVERIFY(qobject_cast<Discover*>(root->PageFrame->Content().get()));
    }

    void prelaunchCreatesFrameOnlyAndLaterLaunchNavigates() {
        app::App app;
        LaunchActivatedEventArgs prelaunch{true, {}};
        app.OnLaunched(prelaunch);
        auto* rootFrame = qobject_cast<Frame*>(Window::Current().Content());
        QVERIFY(rootFrame);
        // The frame left empty is what the next launch has to notice: without content it
        // navigates, with content it only activates the window, as the next test shows.
        QVERIFY(!rootFrame->Content());
        QVERIFY(!Window::Current().IsActivated());

        LaunchActivatedEventArgs launch{false, {}};
        app.OnLaunched(launch);
        QCOMPARE(Window::Current().Content(), rootFrame);  // the same frame is reused
        QVERIFY(qobject_cast<MainPage*>(rootFrame->Content().get()));
        QVERIFY(Window::Current().IsActivated());
    }

    void launchWithContentOnlyActivates() {
        app::App app;
        LaunchActivatedEventArgs launch{false, {}};
        app.OnLaunched(launch);
        auto* rootFrame = qobject_cast<Frame*>(Window::Current().Content());
        // Holding on to the first page keeps its address taken, so a rebuilt page could not land
        // there and pass the comparison below.
        const auto firstRoot = rootFrame->Content();
        auto* root = static_cast<MainPage*>(firstRoot.get());
        // A mark that a new MainPage would not bear, since it starts with "No device selected".
        // Finding it after the second launch shows that the page was kept.
        root->SelectedBleDeviceName = QStringLiteral("QX-1047");

        app.OnLaunched(launch);
        QCOMPARE(rootFrame->Content(), firstRoot);
        QCOMPARE(MainPage::Current, root);
        QCOMPARE(root->SelectedBleDeviceName, QStringLiteral("QX-1047"));
    }

    // The same unusable type goes to both frames. The root frame turns the failure into an
    // exception, while PageFrame returns false and goes on showing Discover, so a failed
    // navigation inside the shell does not end the app.
    void rootNavigationFailureIsFatalInnerIsNot() {
        app::App app;
        LaunchActivatedEventArgs launch{false, {}};
        app.OnLaunched(launch);
        auto* rootFrame = qobject_cast<Frame*>(Window::Current().Content());
        // QWidget has no invokable constructor, so no page can be made of it.
        try {
            rootFrame->Navigate(&QWidget::staticMetaObject);
            QFAIL("root frame navigation failure did not raise");
        } catch (const std::runtime_error& failure) {
            QCOMPARE(QString::fromUtf8(failure.what()),
                     QStringLiteral("Failed to load Page QWidget"));
        }
        QVERIFY(!MainPage::Current->PageFrame->Navigate(&QWidget::staticMetaObject));
        QVERIFY(qobject_cast<Discover*>(MainPage::Current->PageFrame->Content().get()));
    }

    void suspendingCompletesDeferralAndKeepsState() {
        app::App app;
        LaunchActivatedEventArgs launch{false, {}};
        app.OnLaunched(launch);
        // Pages are compared by pointer, so a page rebuilt while suspending would fail the test
        // even if it looked the same.
        const auto page = MainPage::Current->PageFrame->Content();
        QVERIFY(app.Suspend());
        QCOMPARE(MainPage::Current->PageFrame->Content(), page);
    }

    void navigationRunsDepartureBeforeArrival() {
        Frame frame;
        QVERIFY(frame.Navigate<ProbePage>());
        QVERIFY(frame.Navigate<ProbePage>());
        // The second page is built before the first hears that it is left, and hears of its own
        // arrival last. The end of page 1 is not in the list yet, because deletion waits for the
        // event loop. The drain brings it.
        QCOMPARE(journal,
                 (QStringList{"1 constructed", "1 to", "2 constructed", "1 from", "2 to"}));
        DrainDeletes();
        QVERIFY(journal.contains("1 destroyed"));
    }

    void leftPageLivesUntilItsWorkEnds() {
        Frame frame;
        frame.Navigate<ProbePage>();
        static_cast<ProbePage*>(frame.Content().get())->StartSlowWork(30);
        static_cast<ProbePage*>(frame.Content().get())->PostFromThread();
        frame.Navigate<ProbePage>();
        // This drain would end a page with nothing left to do. Page 1 survives it because its
        // coroutine is still asleep for 30 ms.
        DrainDeletes();
        QVERIFY(!journal.contains("1 destroyed"));
        QTRY_VERIFY(journal.contains("1 work resumed"));
        DrainDeletes();
        QVERIFY(journal.contains("1 item ran"));
        QVERIFY(journal.contains("1 destroyed"));
        // indexOf gives -1 for a missing entry, which would pass as earlier, so both entries are
        // checked for before their order is.
        QVERIFY(journal.indexOf("1 work resumed") < journal.indexOf("1 destroyed"));
        QVERIFY(!journal.contains("2 destroyed"));
    }

    // The type is an int and not the enum, so that a row can pass a value outside it, such as 7.
    // The rows take 0 as a status and 1 as an error.
    void statusLine_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("type");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<bool>("visible");
        QTest::newRow("status is green")
            << QStringLiteral("Device watcher started.") << 0 << kGreen << true;
        QTest::newRow("error is red")
            << QStringLiteral("Device not connectable.") << 1 << kRed << true;
        // An empty text hides the line but still sets the colour of its type. The same goes for
        // the null text below, which arrives after a red message and must turn the hidden line
        // green.
        QTest::newRow("empty error collapses, red") << QString("") << 1 << kRed << false;
        QTest::newRow("null collapses") << QString() << 0 << kGreen << false;
        // an unknown type keeps the colour of the message before (red below)
        QTest::newRow("unknown type keeps colour")
            << QStringLiteral("<b>QX</b>") << 7 << kRed << true;
    }
    void statusLine() {
        QFETCH(QString, text);
        QFETCH(int, type);
        QFETCH(QColor, background);
        QFETCH(bool, visible);
        auto root = Page::Create<MainPage>();
        // This red message gives the unknown type a colour to keep, and makes the green rows prove
        // a change rather than a default.
        root->NotifyUser(QStringLiteral("before"), NotifyType::ErrorMessage);

        root->NotifyUser(text, NotifyType(type));
        QCOMPARE(root->StatusBlock->text(), text.isNull() ? QString("") : text);
        // With plain text the row holding <b>QX</b> shows its tags as typed. A label left to
        // detect rich text would swallow them and show bold letters.
        QCOMPARE(root->StatusBlock->textFormat(), Qt::PlainText);
        QCOMPARE(Background(*root), background);
        // The page is never shown here, so isVisible would be false in each row. isVisibleTo asks
        // whether the part would appear if the page did.
        QCOMPARE(root->StatusPanel->isVisibleTo(root.get()), visible);
        QCOMPARE(root->StatusBorder->isVisibleTo(root.get()), visible);
    }

    void collapsedLineReappearsWithItsOwnColour() {
        auto root = Page::Create<MainPage>();
        // The empty error leaves the line hidden and red. The first status must bring back both
        // the line and the green, and the second arrives while the line is already up.
        root->NotifyUser(QString(""), NotifyType::ErrorMessage);
        root->NotifyUser(QStringLiteral("first"), NotifyType::StatusMessage);
        root->NotifyUser(QStringLiteral("second"), NotifyType::StatusMessage);
        QCOMPARE(root->StatusBlock->text(), QStringLiteral("second"));
        QCOMPARE(Background(*root), kGreen);
        QVERIFY(root->StatusPanel->isVisibleTo(root.get()));
    }

    void messageFromAnotherThreadIsPosted() {
        auto root = Page::Create<MainPage>();
        root->NotifyUser(QStringLiteral("on the UI thread"), NotifyType::StatusMessage);
        // Widgets may be touched only on the UI thread, so the call from this thread must not
        // change the label itself. After the join the old text is still there, and the new one
        // comes once QTRY_COMPARE runs the event loop.
        std::thread([&] {
            root->NotifyUser(QStringLiteral("from a platform thread"), NotifyType::ErrorMessage);
        }).join();
        QCOMPARE(root->StatusBlock->text(), QStringLiteral("on the UI thread"));
        QTRY_COMPARE(root->StatusBlock->text(), QStringLiteral("from a platform thread"));
        QCOMPARE(Background(*root), kRed);
    }

    void statusLineReadsOnEveryTheme_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("type");
        QTest::newRow("light, status") << false << 0;
        QTest::newRow("light, error") << false << 1;
        QTest::newRow("dark, status") << true << 0;
        QTest::newRow("dark, error") << true << 1;
    }
    void statusLineReadsOnEveryTheme() {
        QFETCH(bool, dark);
        QFETCH(int, type);
        auto root = Page::Create<MainPage>();
        root->NotifyUser(QStringLiteral("Device watcher started."), NotifyType(type));
        const QColor light = Background(*root);
        if (dark) {
            // The palette changes after the message was set and no further message follows, so the
            // page itself has to pick new colours when the palette changes.
            root->setPalette(DarkPalette());  // a theme switched while the line shows
        }
        const QColor background = Background(*root);
        const QColor text = root->StatusBlock->palette().color(QPalette::WindowText);
        // No single text colour passes on both light backgrounds. White on kRed gives about 4.0
        // and black about 5.3, while on kGreen white gives about 5.1 and black about 4.1. The text
        // colour has to follow the background.
        QVERIFY2(Contrast(text, background) >= 4.5,
                 qPrintable(QStringLiteral("%1 on %2").arg(text.name(), background.name())));
        if (dark) {
            QVERIFY(background != light);
            QVERIFY(background.lightness() < light.lightness());
        } else {
            QCOMPARE(background, type == 0 ? kGreen : kRed);
        }
    }

    // The window fits the screen's free area, and each control can be scrolled into view while
    // the status line stays put. Run at QT_SCALE_FACTOR=2 as well (tests/shell.cmake).
    void windowFitsTheScreen() {
        app::App app;
        LaunchActivatedEventArgs launch{false, {}};
        app.OnLaunched(launch);
        QWidget* window = Window::Current().NativeWindow();
        // The free area leaves out what the desktop reserves, such as a task bar, so it can be
        // smaller than the screen.
        const QSize available = window->screen()->availableGeometry().size();
        QVERIFY2(window->width() <= available.width() && window->height() <= available.height(),
                 qPrintable(QStringLiteral("%1x%2 on %3x%4")
                                .arg(window->width())
                                .arg(window->height())
                                .arg(available.width())
                                .arg(available.height())));

        // The status line takes height away from the page, so it is put up before checking that
        // the controls can still be reached.
        MainPage::Current->NotifyUser(QStringLiteral("Connected"), NotifyType::StatusMessage);
        MainPage::Current->Navigate(&Configure::staticMetaObject);
        auto* page = MainPage::Current->PageFrame->Content().get();
        // Showing both parts by hand makes the page longer, which gives the scroller more to bring
        // into view.
        for (const char* shown : {"WifiList", "SetWifiControls"}) {
            page->findChild<QWidget*>(QLatin1String(shown))->show();
        }
        auto* scroller = MainPage::Current->findChild<QScrollArea*>(QStringLiteral("PageScroller"));
        QVERIFY(scroller);
        for (const char* name : {"PasswordTextBox", "SetModeButton", "BackButton"}) {
            auto* control = page->findChild<QWidget*>(QLatin1String(name));
            QVERIFY2(control, name);
            scroller->ensureWidgetVisible(control);
            // The viewport stays where it is, so it is measured once for a control. The control's
            // own rectangle is taken anew on each try, as layout and scrolling may settle only
            // once events have run.
            const QRect viewport = InWindow(scroller->viewport());
            QTRY_VERIFY2(viewport.contains(InWindow(control)), name);
            // The status line must not scroll away with the page, so it is checked again after
            // each control has been brought into view.
            QVERIFY(window->rect().contains(InWindow(MainPage::Current->StatusBlock)));
        }
    }

    void windowGeometryIsKeptBetweenRuns() {
        QTemporaryDir dir;
        // An INI file in a temporary directory keeps the test away from the settings of whoever
        // runs it.
        QSettings settings(dir.filePath(QStringLiteral("qxprov.ini")), QSettings::IniFormat);
        app::App app;
        LaunchActivatedEventArgs launch{false, {}};
        Window::Current().RestoreGeometry(settings);  // nothing kept yet: the fitting size
        app.OnLaunched(launch);
        QWidget* window = Window::Current().NativeWindow();
        // Smaller than the first size, so it still fits and restoring has no reason to correct it,
        // yet different, so a restore that did nothing would be noticed.
        const QSize size = window->size() - QSize(40, 30);
        window->resize(size);
        Window::Current().SaveGeometry(settings);
        QCOMPARE(settings.allKeys(), QStringList{QStringLiteral("window/geometry")});
        // Resetting the window stands for the end of a run. The window pointer must not be used
        // after this, which is why the last line asks for the native window again.
        Window::Current().Reset();

        Window::Current().RestoreGeometry(settings);
        app.OnLaunched(launch);
        QCOMPARE(Window::Current().NativeWindow()->size(), size);
    }

    // A geometry kept from a larger screen (or a lower scale factor) comes back whole on this one:
    // shrinking it in place would leave its lower part, the status line, below the screen.
    void restoredWindowStaysOnTheScreen_data() {
        QTest::addColumn<QPoint>("offset");  // from the free area's top left
        QTest::addColumn<QSize>("growth");   // over the free area's size
        // On a free area of 800 by 600 at (0, 0), this window would be 880 by 820 at (2, 20), too
        // large in both directions. The next would be 700 by 500 at (300, 250), small enough but
        // reaching to 1000 by 750.
        QTest::newRow("larger, near the top left") << QPoint(2, 20) << QSize(80, 220);
        QTest::newRow("fitting, past the bottom right") << QPoint(300, 250) << QSize(-100, -100);
        QTest::newRow("larger, far off") << QPoint(3000, 2000) << QSize(400, 300);
    }
    void restoredWindowStaysOnTheScreen() {
        QFETCH(QPoint, offset);
        QFETCH(QSize, growth);
        QTemporaryDir dir;
        QSettings settings(dir.filePath(QStringLiteral("qxprov.ini")), QSettings::IniFormat);
        app::App app;
        LaunchActivatedEventArgs launch{false, {}};
        app.OnLaunched(launch);
        QWidget* window = Window::Current().NativeWindow();
        const QRect available = window->screen()->availableGeometry();
        window->setGeometry(QRect(available.topLeft() + offset, available.size() + growth));
        Window::Current().SaveGeometry(settings);
        Window::Current().Reset();

        Window::Current().RestoreGeometry(settings);
        app.OnLaunched(launch);
        window = Window::Current().NativeWindow();
        // The frame geometry includes the title bar and borders, which setGeometry leaves out. A
        // window whose frame fills the free area exactly still counts as contained.
        const QRect shown = window->frameGeometry();
        QVERIFY2(available.contains(shown), qPrintable(QStringLiteral("%1,%2 %3x%4 on %5,%6 %7x%8")
                                                           .arg(shown.x())
                                                           .arg(shown.y())
                                                           .arg(shown.width())
                                                           .arg(shown.height())
                                                           .arg(available.x())
                                                           .arg(available.y())
                                                           .arg(available.width())
                                                           .arg(available.height())));
    }

    // The window's style reads its standard icons only when they are drawn; they look as the
    // style's own do, in every mode, and one that outlives its style still draws.
    void deferredStandardIconsLookTheSame_data() {
        QTest::addColumn<int>("which");
        QTest::newRow("menu bar overflow") << int(QStyle::SP_ToolBarHorizontalExtensionButton);
        QTest::newRow("tool bar overflow") << int(QStyle::SP_ToolBarVerticalExtensionButton);
        QTest::newRow("warning") << int(QStyle::SP_MessageBoxWarning);
        QTest::newRow("back") << int(QStyle::SP_ArrowBack);
    }
    void deferredStandardIconsLookTheSame() {
        QFETCH(int, which);
        const auto pixmap = QStyle::StandardPixmap(which);
        // Two separate Fusion styles are made, one as the reference and one behind the deferring
        // style, so neither can lend its icons to the other.
        const std::unique_ptr<QStyle> plain(QStyleFactory::create(QStringLiteral("Fusion")));
        auto deferred = std::unique_ptr<QStyle>(
            app::NewDeferredIconStyle(QStyleFactory::create(QStringLiteral("Fusion"))));
        const QIcon expected = plain->standardIcon(pixmap);
        const QIcon icon = deferred->standardIcon(pixmap);
        // Asked before anything is drawn: an icon that reads its picture late must still not pass
        // for a null one, or callers would skip it.
        QVERIFY(!icon.isNull());
        QCOMPARE(icon.availableSizes(), expected.availableSizes());
        for (const int side : {16, 24, 48}) {
            const QSize size(side, side);
            QCOMPARE(icon.actualSize(size), expected.actualSize(size));
            for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled, QIcon::Selected}) {
                QCOMPARE(icon.pixmap(size, mode).toImage(), expected.pixmap(size, mode).toImage());
            }
            // The device pixel ratio is a separate way to ask for a pixmap. At side 16 these two
            // scales ask for up to 24 and 32 pixels a side.
            for (const qreal scale : {1.5, 2.0}) {
                QCOMPARE(icon.pixmap(size, scale).toImage(),
                         expected.pixmap(size, scale).toImage());
            }
            // Painting goes through QIcon::paint, a different path from asking for a pixmap, so
            // both have to match the style's own icon.
            const auto drawn = [&](const QIcon& source) {
                QImage image(size, QImage::Format_ARGB32_Premultiplied);
                image.fill(Qt::transparent);
                QPainter painter(&image);
                source.paint(&painter, image.rect());
                return image;
            };
            QCOMPARE(drawn(icon), drawn(expected));
        }
        // This icon is fetched but not drawn before its style is deleted, so drawing it afterwards
        // cannot lean on pictures loaded earlier in the test.
        const QIcon orphan = deferred->standardIcon(pixmap);
        deferred.reset();
        QCOMPARE(orphan.pixmap(16).isNull(), expected.pixmap(16).isNull());
    }

    void savesDiagnosticsFromTheMenu() {
        auto root = Page::Create<MainPage>();
        // The menu action is only looked up by name. Saving is called directly with a path, so the
        // test does not have to choose a file.
        QVERIFY(root->findChild<QAction*>(QStringLiteral("SaveDiagnosticsAction")));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("diagnostics.txt"));
        QVERIFY(root->SaveDiagnostics(path));
        QCOMPARE(root->StatusBlock->text(),
                 QStringLiteral("Diagnostics saved to %1.").arg(QDir::toNativeSeparators(path)));
        QCOMPARE(Background(*root), kGreen);
        QVERIFY(QFileInfo(path).size() > 0);

        // The directory named here does not exist, so the file cannot be created. The failure has
        // to come back as false and show in red.
        QVERIFY(!root->SaveDiagnostics(dir.filePath(QStringLiteral("missing/diagnostics.txt"))));
        QCOMPARE(Background(*root), kRed);
    }

    void unhandledFailuresReachTheStatusLineInRed() {
        auto root = Page::Create<MainPage>();
        // The report names no page and has to find the one that is up. Made on the UI thread, it
        // is on the status line as soon as the call returns.
        platform::ReportUnhandledFailure(QStringLiteral("The operation timed out."));
        QCOMPARE(root->StatusBlock->text(), QStringLiteral("The operation timed out."));
        QCOMPARE(Background(*root), kRed);
    }

    // Failures reported on another thread while root pages come and go: the report reaches the
    // page that is up, and never reads the root page a destructor is clearing (ThreadSanitizer
    // watches this one).
    void failureFromAnotherThreadWhileRootPagesGo() {
        std::atomic<bool> stop{false};
        std::thread reporter([&stop] {
            while (!stop) {
                platform::ReportUnhandledFailure(QStringLiteral("Lost the device."));
                // The short pause keeps reports coming throughout the loop below without flooding
                // the event queue.
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        // Each round lets reports arrive at a living page, then drops the page and runs its
        // deletion while the other thread goes on reporting.
        for (int i = 0; i < 20; ++i) {
            auto root = Page::Create<MainPage>();
            QCoreApplication::processEvents();
            root.reset();
            DrainDeletes();
        }
        auto root = Page::Create<MainPage>();
        // The reporter is stopped only after its text has arrived. Stopped earlier, it might never
        // have reached this last page.
        QTRY_COMPARE(root->StatusBlock->text(), QStringLiteral("Lost the device."));
        stop = true;
        reporter.join();
        QCOMPARE(Background(*root), kRed);
    }

    // The page's wrapped hint breaks its lines itself, from one shaping of its text: at every
    // width it must ask for the room a plain label does and paint the same pixels.
    void wrappedLabelLooksAsAPlainLabel_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("margin");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("hint")
            << QStringLiteral(
                   "Switch the launch monitor on and start discovery. Launch monitors show up "
                   "with a name containing QX; select yours and press Pair and configure.")
            << 0 << true;
        // Runs of spaces and a trailing space show whether blanks at a line break are measured and
        // dropped as a plain label does it. The margin narrows the room left for the text.
        QTest::newRow("margin, double spaces")
            << QStringLiteral("Two  spaces,  then a  list: (one), two-three; four/five.  ") << 7
            << true;
        QTest::newRow("a word wider than the line")
            << QStringLiteral(
                   "See https://example.invalid/a/very/long/address/that/does/not/"
                   "break/anywhere for details.")
            << 0 << true;
        // An empty line takes up height although it has no glyphs, and a text that ends in a line
        // feed has to come out as tall as the plain label makes it.
        QTest::newRow("line ends")
            << QStringLiteral("First line\n\nThird, after an empty one\n") << 2 << true;
        QTest::newRow("disabled") << QStringLiteral(
                                         "Switch the launch monitor on and start discovery.")
                                  << 0 << false;
        QTest::newRow("accents and kerning")
            << QStringLiteral(
                   "Schalten Sie den Launch-Monitor ein und starten Sie die Suche. "
                   "Wählen Sie Ihr Gerät: AVA, Tŷ, ÆØÅ, «Wi-Fi».")
            << 0 << true;
    }
    void wrappedLabelLooksAsAPlainLabel() {
        QFETCH(QString, text);
        QFETCH(int, margin);
        QFETCH(bool, enabled);
        WrappedLabel wrapped(text);
        QLabel plain(text);
        // The cast gives both list entries the one type QLabel*, without which the range-for could
        // not deduce the list's type.
        for (QLabel* label : {static_cast<QLabel*>(&wrapped), &plain}) {
            label->setWordWrap(true);
            label->setMargin(margin);
            label->setEnabled(enabled);
        }
        QCOMPARE(wrapped.sizeHint(), plain.sizeHint());
        QCOMPARE(wrapped.minimumSizeHint(), plain.minimumSizeHint());
        // Steps of three pixels cover 301 widths, from no room at all to more than the shorter
        // texts need, so many different line breaks are compared.
        for (int width = 0; width <= 900; width += 3) {
            QCOMPARE(wrapped.heightForWidth(width), plain.heightForWidth(width));
        }
        for (const int width : {60, 137, 250, 421, 780}) {
            // The nine spare pixels make the vertical placement of the text count as well.
            const QSize size(width, plain.heightForWidth(width) + 9);
            QImage pictures[2];
            int i = 0;
            for (QLabel* label : {static_cast<QLabel*>(&wrapped), &plain}) {
                label->resize(size);
                pictures[i] = QImage(size, QImage::Format_ARGB32_Premultiplied);
                pictures[i].fill(Qt::white);
                label->render(&pictures[i++]);
            }
            QVERIFY2(pictures[0] == pictures[1], qPrintable(QStringLiteral("at %1 px").arg(width)));
        }
    }

    // A page's title is a plain label's text struck twice a pixel apart: it must take that
    // label's room, one pixel wider, and paint its text at both places, whatever its alignment.
    void titleLooksAsAPlainLabelStruckTwice_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("margin");
        QTest::addColumn<int>("alignment");
        QTest::newRow("title") << QStringLiteral("Find your launch monitor") << 0
                               << int(Qt::AlignLeft | Qt::AlignVCenter);
        QTest::newRow("margin, right, top") << QStringLiteral("Set up several launch monitors/")
                                            << 5 << int(Qt::AlignRight | Qt::AlignTop);
        QTest::newRow("centred, accents")
            << QStringLiteral("Wählen Sie Ihr Gerät: AVA, Tŷ") << 0 << int(Qt::AlignCenter);
    }
    void titleLooksAsAPlainLabelStruckTwice() {
        QFETCH(QString, text);
        QFETCH(int, margin);
        QFETCH(int, alignment);
        TitleLabel title(text);
        QLabel plain(text);
        for (QLabel* label : {static_cast<QLabel*>(&title), &plain}) {
            label->setMargin(margin);
            label->setAlignment(Qt::Alignment(alignment));
        }
        QCOMPARE(title.sizeHint(), plain.sizeHint() + QSize(1, 0));
        QCOMPARE(title.minimumSizeHint(), plain.minimumSizeHint() + QSize(1, 0));
        // The spare room lets the alignment show. At the size hint itself, text set left, right or
        // centred would lie in nearly the same place.
        const QSize size = title.sizeHint() + QSize(40, 11);
        title.resize(size);
        // The plain label is one pixel narrower, so its second strike ends at the title's right
        // edge. With a title 240 wide, right-aligned text in a plain label of 239 ends at 239 and,
        // moved by one, at 240.
        plain.resize(size - QSize(1, 0));
        QImage struck(size, QImage::Format_ARGB32_Premultiplied);
        QImage twice(size, QImage::Format_ARGB32_Premultiplied);
        struck.fill(Qt::white);
        twice.fill(Qt::white);
        // DrawChildren leaves out the window background. With it, the second strike of the plain
        // label would paint over the first.
        title.render(&struck, {}, {}, QWidget::DrawChildren);
        for (const int dx : {0, 1}) {
            plain.render(&twice, QPoint(dx, 0), {}, QWidget::DrawChildren);
        }
        QVERIFY(struck == twice);
    }

    // The page's wrapped hint remembers its height per width: after anything that moves its
    // text, it must answer as a plain label does, not with the height it remembered.
    void wrappedLabelHeightFollowsChanges_data() {
        QTest::addColumn<QString>("change");
        for (const char* change : {"text", "font", "margin", "indent", "no wrap"}) {
            QTest::newRow(change) << QString::fromLatin1(change);
        }
    }
    void wrappedLabelHeightFollowsChanges() {
        QFETCH(QString, change);
        const QString text = QStringLiteral("Switch the launch monitor on and start discovery. ");
        WrappedLabel wrapped(text.repeated(4));
        QLabel plain(text.repeated(4));
        constexpr int width = 200;
        // One lambda changes both labels, so they cannot drift apart. Its last branch serves the
        // row named "no wrap".
        const auto apply = [&](QLabel& label) {
            if (change == QLatin1String("text")) {
                label.setText(text.repeated(8));
            } else if (change == QLatin1String("font")) {
                QFont font = label.font();
                font.setPointSize(font.pointSize() * 2);
                label.setFont(font);
            } else if (change == QLatin1String("margin")) {
                label.setMargin(20);
            } else if (change == QLatin1String("indent")) {
                label.setIndent(60);
            } else {
                label.setWordWrap(false);
            }
        };
        for (QLabel* label : {static_cast<QLabel*>(&wrapped), &plain}) {
            label->setWordWrap(true);
        }
        // This first question makes the wrapped label remember a height for 200 pixels. Without
        // it, the later answer would be worked out afresh and could not be out of date.
        const int before = wrapped.heightForWidth(width);
        QCOMPARE(before, plain.heightForWidth(width));
        apply(wrapped);
        apply(plain);
        QVERIFY(plain.heightForWidth(width) != before);  // the change moves the text
        QCOMPARE(wrapped.heightForWidth(width), plain.heightForWidth(width));
    }
};

// Widgets need a QApplication, which QTEST_MAIN creates. The moc file has to be included because
// the Q_OBJECT classes are defined in this source file.
QTEST_MAIN(TestShell)
#include "test_shell.moc"
