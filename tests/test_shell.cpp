#include "CoTest.h"
#include "app/App.h"
#include "pages/Discover.h"
#include "pages/MainPage.h"

#include <QApplication>
#include <QtTest>

#include <thread>

using namespace pages;

namespace {

QStringList journal;
int probesAlive = 0;

// A page that writes its navigation calls and its end into the journal.
class ProbePage : public Page {
    Q_OBJECT
public:
    Q_INVOKABLE ProbePage() {
        ++probesAlive;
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
        StartDetached([this, ms]() -> QCoro::Task<> {
            co_await cotest::Sleep(ms);
            journal << QStringLiteral("%1 work resumed").arg(id);
        });
    }
    void PostFromThread() {
        std::thread([this] {
            Post([this] { journal << QStringLiteral("%1 item ran").arg(id); });
        }).join();
    }

    static inline int count = 0;
    int id = 0;
};

void DrainDeletes() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QColor Background(const MainPage& page) {
    return page.StatusBorder->palette().color(QPalette::Window);
}

const QColor kGreen(0, 128, 0);
const QColor kRed(255, 0, 0);

}  // namespace

class TestShell : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        journal.clear();
        ProbePage::count = 0;
    }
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
        auto* root = qobject_cast<MainPage*>(rootFrame->Content().get());
        QVERIFY(root);
        QCOMPARE(MainPage::Current, root);
        QCOMPARE(root->SelectedBleDeviceName, QStringLiteral("No device selected"));
        QVERIFY(root->SelectedBleDeviceId.isNull());
        QVERIFY(qobject_cast<Discover*>(root->PageFrame->Content().get()));
    }

    void prelaunchCreatesFrameOnlyAndLaterLaunchNavigates() {
        app::App app;
        LaunchActivatedEventArgs prelaunch{true, {}};
        app.OnLaunched(prelaunch);
        auto* rootFrame = qobject_cast<Frame*>(Window::Current().Content());
        QVERIFY(rootFrame);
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
        const auto firstRoot = rootFrame->Content();
        auto* root = static_cast<MainPage*>(firstRoot.get());
        root->SelectedBleDeviceName = QStringLiteral("QX-1047");

        app.OnLaunched(launch);
        QCOMPARE(rootFrame->Content(), firstRoot);
        QCOMPARE(MainPage::Current, root);
        QCOMPARE(root->SelectedBleDeviceName, QStringLiteral("QX-1047"));
    }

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
        const auto page = MainPage::Current->PageFrame->Content();
        QVERIFY(app.Suspend());
        QCOMPARE(MainPage::Current->PageFrame->Content(), page);
    }

    void navigationRunsDepartureBeforeArrival() {
        Frame frame;
        QVERIFY(frame.Navigate<ProbePage>());
        QVERIFY(frame.Navigate<ProbePage>());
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
        DrainDeletes();
        QVERIFY(!journal.contains("1 destroyed"));
        QTRY_VERIFY(journal.contains("1 work resumed"));
        DrainDeletes();
        QVERIFY(journal.contains("1 item ran"));
        QVERIFY(journal.contains("1 destroyed"));
        QVERIFY(journal.indexOf("1 work resumed") < journal.indexOf("1 destroyed"));
        QVERIFY(!journal.contains("2 destroyed"));
    }

    void statusLine_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("type");
        QTest::addColumn<QColor>("background");
        QTest::addColumn<bool>("visible");
        QTest::newRow("status is green")
            << QStringLiteral("Device watcher started.") << 0 << kGreen << true;
        QTest::newRow("error is red")
            << QStringLiteral("Device not connectable.") << 1 << kRed << true;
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
        root->NotifyUser(QStringLiteral("before"), NotifyType::ErrorMessage);

        root->NotifyUser(text, NotifyType(type));
        QCOMPARE(root->StatusBlock->text(), text.isNull() ? QString("") : text);
        QCOMPARE(root->StatusBlock->textFormat(), Qt::PlainText);
        QCOMPARE(Background(*root), background);
        QCOMPARE(root->StatusPanel->isVisibleTo(root.get()), visible);
        QCOMPARE(root->StatusBorder->isVisibleTo(root.get()), visible);
    }

    void collapsedLineReappearsWithItsOwnColour() {
        auto root = Page::Create<MainPage>();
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
        std::thread([&] {
            root->NotifyUser(QStringLiteral("from a platform thread"), NotifyType::ErrorMessage);
        }).join();
        QCOMPARE(root->StatusBlock->text(), QStringLiteral("on the UI thread"));
        QTRY_COMPARE(root->StatusBlock->text(), QStringLiteral("from a platform thread"));
        QCOMPARE(Background(*root), kRed);
    }

    void unhandledFailuresReachTheStatusLineInRed() {
        auto root = Page::Create<MainPage>();
        platform::ReportUnhandledFailure(QStringLiteral("The operation timed out."));
        QCOMPARE(root->StatusBlock->text(), QStringLiteral("The operation timed out."));
        QCOMPARE(Background(*root), kRed);
    }
};

QTEST_MAIN(TestShell)
#include "test_shell.moc"
