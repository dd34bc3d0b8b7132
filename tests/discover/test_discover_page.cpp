// The discovery page in the real root page and frame, against the simulator (and, where the
// order of watcher events matters, a scripted watcher), read through its elements and lists.

#include "CoTest.h"
#include "ScriptedWatcher.h"
#include "SimFaults.h"
#include "pages/Configure.h"
#include "pages/Discover.h"
#include "pages/MainPage.h"
#include "platform/Bluetooth.h"
#include "platform/simulated/SimulatedBluetooth.h"

#include <QSignalSpy>
#include <QtTest>

using namespace pages;
using discovertest::ScriptedBackend;
using discovertest::ScriptedWatcher;
using platform::DevicePairingResultStatus;
using platform::DeviceWatcherStatus;

namespace {

// One status line as the root page reports it: the text and the type that decides its colour.
// Equality compares both, so comparing whole lists of messages checks wording, colour and order
// together. A default message is empty and of the status type.
struct Message {
    QString text;
    NotifyType type = NotifyType::StatusMessage;
    bool operator==(const Message&) const = default;
};

Message Green(QString text) {
    return {std::move(text), NotifyType::StatusMessage};
}
Message Red(QString text) {
    return {std::move(text), NotifyType::ErrorMessage};
}

// Gives simulated devices ids of one shape, so Id("01") ends in "-01". Tests on the scripted
// watcher use bare ids such as "a" instead, since they hand the ids in themselves.
QString Id(const QString& tail) {
    return QStringLiteral("BluetoothLE#BluetoothLE00:1a:7d:da:71:13-") + tail;
}

// Fields not set here keep the simulator's defaults, and tests lean on them: a device made this
// way is expected to be connectable and not connected. A test that needs otherwise changes the
// spec before it is handed to LaunchSimulated.
sim::DeviceSpec Device(QString tail, QString name, bool paired = false) {
    sim::DeviceSpec spec;
    spec.id = Id(tail);
    spec.name = std::move(name);
    spec.paired = paired;
    return spec;
}

using namespace simfaults;

// Devices a minute apart: the first arrives at once, the enumeration does not complete.
sim::Timing Slow() {
    sim::Timing timing;
    // A minute is far beyond the five seconds that the QTRY macros wait by default, so a second
    // device cannot turn up in the middle of a test.
    timing.advertiseMs = 60000;
    return timing;
}

// Order and duplicates are kept, so an expected list of "a", "a" proves that two separate records
// with that id are held.
template <typename T>
QStringList Ids(const QList<std::shared_ptr<T>>& items) {
    QStringList ids;
    for (const auto& item : items) {
        ids << item->Id();
    }
    return ids;
}

}  // namespace

// Test data columns travel as QVariant values, so the types used as columns and fetched with
// QFETCH have to be known to the meta-type system.
Q_DECLARE_METATYPE(Message)
Q_DECLARE_METATYPE(std::optional<DevicePairingResultStatus>)
Q_DECLARE_METATYPE(sim::Op)
Q_DECLARE_METATYPE(NotifyType)

namespace QTest {
// QCOMPARE calls this to print both sides when messages differ. Qt Test frees the returned text
// with delete[], so it must be a copy made by qstrdup; a pointer into the temporary byte array
// would dangle once the statement ends.
template <>
char* toString(const Message& message) {
    return qstrdup(QStringLiteral("%1 (%2)")
                       .arg(message.text, message.type == NotifyType::ErrorMessage
                                              ? QStringLiteral("red")
                                              : QStringLiteral("green"))
                       .toUtf8()
                       .constData());
}
}  // namespace QTest

// The fixture shared by the tests. A test calls LaunchSimulated or LaunchScripted first, which
// fills root, page and one of the two backends; cleanup then empties them after each test or data
// row, so nothing carries over to the next.
class TestDiscoverPage : public QObject {
    Q_OBJECT

    std::shared_ptr<MainPage> root;
    // A strong reference of its own, beside the frame's. The page cannot be freed while this is
    // set, so a test that watches for the page's end resets it first.
    std::shared_ptr<Discover> page;
    // Set only by LaunchSimulated and null in the scripted tests, so Operations and the fault
    // injections belong to simulator tests.
    std::shared_ptr<sim::SimulatedBluetooth> sim;
    // Set only by LaunchScripted. Watcher reads it without a check.
    std::shared_ptr<ScriptedBackend> scripted;
    // What the root page has reported since Launch, or since a test last cleared the list, oldest
    // first.
    QList<Message> messages;

    // The root page, which shows the discovery page at once, on the given backend.
    void Launch(std::shared_ptr<platform::BluetoothBackend> backend) {
        // The backend has to be in place before the root page is created, because creating it also
        // brings up the discovery page.
        platform::SetBluetoothBackend(std::move(backend));
        root = Page::Create<MainPage>();
        root->resize(800, 600);
        root->show();
        // Connected after creation and show, so the list starts with what the test itself provokes
        // and not with anything reported while the pages were built.
        connect(root.get(), &MainPage::StatusUpdated, this,
                [this](const QString& text, NotifyType type) {
                    messages << Message{text, type};
                });
        // The cast yields null if the frame shows some other page, which the check below reports
        // as a failure.
        page = std::dynamic_pointer_cast<Discover>(root->PageFrame->Content());
        QVERIFY(page);
    }
    // The devices are added before the pages exist, so the first discovery already finds the whole
    // fleet. Rows are expected in the order of the fleet. By default the timing is instant; pass
    // Slow() to keep a discovery running.
    void LaunchSimulated(const QList<sim::DeviceSpec>& fleet,
                         sim::Timing timing = sim::Timing::Instant()) {
        sim = std::make_shared<sim::SimulatedBluetooth>(timing);
        for (const auto& spec : fleet) {
            sim->AddDevice(spec);
        }
        Launch(sim);
    }
    void LaunchScripted() {
        scripted = std::make_shared<ScriptedBackend>();
        Launch(scripted);
    }
    // The newest watcher. After a restart this is a different object than before, so a test that
    // needs the old one must keep its own pointer. At least one discovery must have been started,
    // since last() may not be called on an empty list.
    std::shared_ptr<ScriptedWatcher> Watcher() const { return scripted->watchers.last(); }

    // Runs the work items the watcher threads have posted so far.
    static void RunPosted() { QCoreApplication::sendPostedEvents(); }

    // Returns an empty message when there is none yet, so that polling macros can call it before
    // the first report arrives.
    Message Last() const { return messages.isEmpty() ? Message{} : messages.last(); }
    // Looks at the latest message only, so any report that follows the completion, such as the
    // start of another discovery, makes it false again.
    bool Completed() const {
        return Last().text.endsWith(QStringLiteral("devices found. Enumeration completed."));
    }
    // One discovery on the simulator, to its end.
    bool RunDiscovery() {
        // The click at once replaces the last message with "Device watcher started.", so the
        // completion of an earlier run cannot satisfy the wait below. Call this only while no
        // discovery is running, because the same button would then stop it. The result is false if
        // the wait times out.
        page->EnumerateButton->click();
        return QTest::qWaitFor([this] { return Completed(); });
    }
    // Finds the row through the entry's id, so tests do not depend on row numbers. Making the
    // index current also selects it in the view, which is what the configure button follows. The
    // device must be on the list already.
    void Select(const QString& id) {
        const auto entry = page->FindBluetoothLEDeviceDisplay(id);
        QVERIFY(entry);
        page->ResultsListView->setCurrentIndex(
            page->ShownDevices.index(int(page->ShownDevices.Entries().indexOf(entry))));
    }
    bool OnConfigurationPage() const {
        return qobject_cast<Configure*>(root->PageFrame->Content().get()) != nullptr;
    }
    // Counts entries in the simulator's log since launch or since the last ClearOperations, so a
    // test that cares only about one step clears the log just before it.
    int Operations(sim::Op op) const {
        int count = 0;
        for (const auto& record : sim->Operations()) {
            count += record.op == op ? 1 : 0;
        }
        return count;
    }
    // The names of the listed entries in list order. Known devices without the mark and nameless
    // ones do not appear here.
    QStringList Shown() const {
        QStringList names;
        for (const auto& entry : page->ShownDevices.Entries()) {
            names << entry->Name();
        }
        return names;
    }

private Q_SLOTS:
    // Qt Test runs this after every test function and every data row, also after a failed one, so
    // it must cope with pages and backends that are already gone or were never set.
    void cleanup() {
        // A configuration page reached by a test is left again, and its work allowed to end
        // against the simulator, before the simulator goes.
        if (root && OnConfigurationPage()) {
            // A weak pointer, so that waiting for the page's end does not itself keep the page
            // alive.
            const std::weak_ptr<Page> configure = root->PageFrame->Content();
            root->Navigate(&Discover::staticMetaObject);
            QTRY_VERIFY(configure.expired());
        }
        // Both strong references go before the waiting below, so pages held by nothing else are
        // destroyed while the backend is still there.
        page.reset();
        root.reset();
        // The count is static and so shared by all tests. Waiting for zero keeps a load begun in
        // one test from ending in the next.
        QTRY_COMPARE(discovertest::FakeRecord::loadsInFlight, 0);
        // Objects given to deleteLater are not deleted by ordinary sending of posted events
        // outside an event loop, so the event type is named here. The null receiver makes it cover
        // all objects.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The backend is withdrawn from the platform first; only then does the fixture let go of
        // its own references.
        platform::SetBluetoothBackend(nullptr);
        sim.reset();
        scripted.reset();
        // Cleared last, so reports made during the teardown do not reach the next test.
        messages.clear();
    }

    // --- Discovery on the simulator -------------------------------------------------------

    void nameFilter_data() {
        // A listed name is shown as a row; a known one has a record in KnownDevices; one that is
        // not known goes to UnknownDevices. Listed devices are known as well, so three outcomes
        // remain: listed and known, known only, and unknown.
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<bool>("known");

        // The mark is the two capitals QX side by side, anywhere in the name. The rows below break
        // one condition at a time: the case of either or both letters, then their being adjacent.
        QTest::newRow("mark at the start") << "QX-1047" << true << true;
        QTest::newRow("mark in the middle") << "Range QX bay 4" << true << true;
        QTest::newRow("mark at the end") << "Bay4-QX" << true << true;
        QTest::newRow("lower case") << "qx-1047" << false << true;
        QTest::newRow("mixed case") << "Qx-1047" << false << true;
        QTest::newRow("split letters") << "Q X-1047" << false << true;
        QTest::newRow("other name") << "Galaxy Buds" << false << true;
        // The tags must come through unchanged: the name is compared as plain text and still
        // counts as containing the mark.
        QTest::newRow("markup is only a name") << "<b>QX</b>" << true << true;
        // A device with an empty name is the one case kept in UnknownDevices, so known is expected
        // to be 0 and unknown 1.
        QTest::newRow("no name") << "" << false << false;
    }
    void nameFilter() {
        QFETCH(QString, name);
        QFETCH(bool, listed);
        QFETCH(bool, known);
        LaunchSimulated({Device(QStringLiteral("c4:4f:33:00:00:01"), name)});
        QVERIFY(RunDiscovery());

        QCOMPARE(Shown(), listed ? QStringList{name} : QStringList{});
        QCOMPARE(page->KnownDevices.Count(), known ? 1 : 0);
        QCOMPARE(page->UnknownDevices.Count(), known ? 0 : 1);
        // The flag stands in for the count, as the fleet has a single device: "1 devices found."
        // when it is listed and "0 devices found." when it is not. The wording has no singular
        // form.
        QCOMPARE(Last(),
                 Green(QStringLiteral("%1 devices found. Enumeration completed.").arg(listed)));
    }

    // The whole run as the operator sees it: the button, the messages in order, the rows.
    void discoveryIsOnePassAndCountsListedDevices() {
        // Four devices, of which two carry the mark, one has another name and one has none. The
        // count in the final message must therefore be 2: neither 3, the named ones, nor 4, all
        // that were seen.
        LaunchSimulated({Device(QStringLiteral("01"), QStringLiteral("QX-1047"), true),
                         Device(QStringLiteral("02"), QStringLiteral("QX-2210")),
                         Device(QStringLiteral("03"), QStringLiteral("Galaxy Buds")),
                         Device(QStringLiteral("04"), QString())});
        page->EnumerateButton->click();
        QCOMPARE(page->EnumerateButton->text(), QStringLiteral("&Stop discovery"));
        // Checked without waiting: the start is reported within the click itself, and nothing else
        // may be reported before the event loop runs.
        QCOMPARE(messages, QList<Message>{Green(QStringLiteral("Device watcher started."))});
        // Kept here because the page drops its watcher on completion; without this pointer the
        // final status could not be read.
        const auto watcher = page->CurrentWatcher();
        QVERIFY(watcher);

        QVERIFY(QTest::qWaitFor([this] { return Completed(); }));
        // The order matters: on completion the page stops the watcher first and gives the count
        // last, so the count is what stays on screen.
        QCOMPARE(messages, (QList<Message>{
                               Green(QStringLiteral("Device watcher started.")),
                               Green(QStringLiteral("Device watcher stopped.")),
                               Green(QStringLiteral("2 devices found. Enumeration completed."))}));
        QCOMPARE(page->EnumerateButton->text(), QStringLiteral("&Start discovery"));
        QVERIFY(!page->CurrentWatcher());
        // Polled, since the watcher may reach the stopped state some time after the page has let
        // go of it.
        QTRY_COMPARE(watcher->Status(), DeviceWatcherStatus::Stopped);
        QCOMPARE(root->StatusBlock->text(),
                 QStringLiteral("2 devices found. Enumeration completed."));

        // Each row reads its entry: name, then the three flags.
        const auto& model = page->ShownDevices;
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.index(0).data().toString(), QStringLiteral("QX-1047"));
        QCOMPARE(model.index(0).data(models::DeviceListModel::IsPairedRole).toBool(), true);
        QCOMPARE(model.index(1).data(models::DeviceListModel::IsPairedRole).toBool(), false);
        QCOMPARE(model.index(1).data(models::DeviceListModel::IsConnectableRole).toBool(), true);
        QCOMPARE(model.index(1).data(models::DeviceListModel::IsConnectedRole).toBool(), false);
        // The picture is polled for, because it may be ready later than the row itself.
        QTRY_VERIFY(!model.index(0).data(Qt::DecorationRole).value<QImage>().isNull());
    }

    // With the slow timing the enumeration cannot complete by itself, so only the second click can
    // end the discovery.
    void discoveryButtonStartsAndStops() {
        LaunchSimulated({Device(QStringLiteral("01"), QStringLiteral("QX-1047"))}, Slow());
        page->EnumerateButton->click();
        const auto watcher = page->CurrentWatcher();
        page->EnumerateButton->click();
        QCOMPARE(page->EnumerateButton->text(), QStringLiteral("&Start discovery"));
        // A discovery stopped by the operator reports no count: the list ends with the stop
        // message, unlike a completed run.
        QCOMPARE(messages, (QList<Message>{Green(QStringLiteral("Device watcher started.")),
                                           Green(QStringLiteral("Device watcher stopped."))}));
        QVERIFY(!page->CurrentWatcher());
        QTRY_COMPARE(watcher->Status(), DeviceWatcherStatus::Stopped);
    }

    // A watcher the platform ends is let go at once: the button offers a new discovery, the
    // rows found stay, and the message says why when the platform gave a cause.
    void watcherEndedByThePlatformOffersNewDiscovery_data() {
        QTest::addColumn<bool>("radioOff");
        QTest::addColumn<QString>("message");
        QTest::newRow("aborted") << false << "No longer watching for devices.";
        QTest::newRow("radio switched off")
            << true << "No longer watching for devices. Bluetooth radio is not on.";
    }
    void watcherEndedByThePlatformOffersNewDiscovery() {
        QFETCH(bool, radioOff);
        QFETCH(QString, message);
        LaunchSimulated({Device(QStringLiteral("01"), QStringLiteral("QX-1047")),
                         Device(QStringLiteral("02"), QStringLiteral("QX-2210"))},
                        Slow());
        page->EnumerateButton->click();
        // The first row has to be there before the watcher is ended, or the later check that rows
        // stay would prove nothing.
        QTRY_COMPARE(Shown(), QStringList{QStringLiteral("QX-1047")});
        if (radioOff) {
            sim->SetRadioOn(false);
        } else {
            sim->AbortWatchers();
        }
        // The end arrives through the event loop, so the message is waited for. Once it is seen,
        // the watcher, the button and the rows are checked without further waiting.
        QTRY_COMPARE(Last(), Red(message));
        QVERIFY(!page->CurrentWatcher());
        QCOMPARE(page->EnumerateButton->text(), QStringLiteral("&Start discovery"));
        QCOMPARE(Shown(), QStringList{QStringLiteral("QX-1047")});

        // Needed for the row that switched the radio off; in the aborted row the radio was on all
        // along and this changes nothing.
        sim->SetRadioOn(true);
        page->EnumerateButton->click();
        QCOMPARE(Last(), Green(QStringLiteral("Device watcher started.")));
        QVERIFY(page->CurrentWatcher());
        QCOMPARE(page->EnumerateButton->text(), QStringLiteral("&Stop discovery"));
    }

    void watcherThatCannotStartIsReportedInRed_data() {
        QTest::addColumn<bool>("radioOff");
        QTest::newRow("radio off") << true;
        QTest::newRow("creation refused") << false;
    }
    void watcherThatCannotStartIsReportedInRed() {
        QFETCH(bool, radioOff);
        LaunchSimulated({Device(QStringLiteral("01"), QStringLiteral("QX-1047"))});
        if (radioOff) {
            sim->SetRadioOn(false);
        } else {
            // The fault is limited to one use, because the second discovery below runs on the same
            // simulator and has to succeed.
            sim->Inject(sim::Op::CreateWatcher, Raise(platform::hresult::AccessDenied,
                                                      QStringLiteral("Access is denied."), 1));
        }
        page->EnumerateButton->click();
        // The error must be the only message: a start that fails may not first claim that the
        // watcher was started. It is reported within the click, so there is no waiting.
        QCOMPARE(messages, QList<Message>{Red(radioOff ? sim::RadioOffMessage
                                                       : QStringLiteral("Access is denied."))});
        QVERIFY(!page->CurrentWatcher());
        QCOMPARE(page->EnumerateButton->text(), QStringLiteral("&Start discovery"));

        // The operator fixes it and tries again.
        sim->SetRadioOn(true);
        messages.clear();
        QVERIFY(RunDiscovery());
        QCOMPARE(Shown(), QStringList{QStringLiteral("QX-1047")});
    }

    // --- Event sequences, through a scripted watcher ---------------------------------------

    void eventSequences_data() {
        // Each row is a sequence of watcher events followed by the expected state: the names on
        // the list, then the ids in KnownDevices and in UnknownDevices, all in order. An event
        // without a name, such as "+a", stands for an empty name.
        QTest::addColumn<QStringList>("script");  // "+id name", "~id name", "-id"
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("known");
        QTest::addColumn<QStringList>("unknown");

        // The record starts in UnknownDevices. The update gives it a name, which moves it to
        // KnownDevices, and because that name has the mark it is listed at the same moment.
        QTest::newRow("nameless, named later with the mark")
            << QStringList{"+a", "~a QX-3305"} << QStringList{"QX-3305"} << QStringList{"a"}
            << QStringList{};
        QTest::newRow("nameless, named later without the mark")
            << QStringList{"+a", "~a Buds"} << QStringList{} << QStringList{"a"} << QStringList{};
        QTest::newRow("nameless, update without a name")
            << QStringList{"+a", "~a"} << QStringList{} << QStringList{} << QStringList{"a"};
        // The mark is tested when a device becomes known, not on later updates. The row stays and
        // shows the new name.
        QTest::newRow("listed, renamed without the mark, stays")
            << QStringList{"+a QX-1", "~a Buds"} << QStringList{"Buds"} << QStringList{"a"}
            << QStringList{};
        // The reverse of the row above: the device became known as "Buds", so a later name with
        // the mark does not bring it onto the list.
        QTest::newRow("known unlisted, renamed with the mark, never listed")
            << QStringList{"+a Buds", "~a QX-1"} << QStringList{} << QStringList{"a"}
            << QStringList{};
        // A second arrival of an id that is already on the list is dropped whole, so KnownDevices
        // also holds it once.
        QTest::newRow("listed, added again, listed once")
            << QStringList{"+a QX-1", "+a QX-1"} << QStringList{"QX-1"} << QStringList{"a"}
            << QStringList{};
        // Only listed devices are recognised as duplicates. An unlisted one gets a second record
        // with the same id, which the removal row further down builds on.
        QTest::newRow("known unlisted, added again, known twice")
            << QStringList{"+a Buds", "+a Buds"} << QStringList{} << QStringList{"a", "a"}
            << QStringList{};
        // Removing a listed device takes away its row only, so KnownDevices still holds both "a"
        // and "b" afterwards.
        QTest::newRow("listed, removed: off the list, still known")
            << QStringList{"+a QX-1", "+b QX-2", "-a"} << QStringList{"QX-2"}
            << QStringList{"a", "b"} << QStringList{};
        // Devices that are not listed lose their record instead: "a" leaves KnownDevices, "b"
        // leaves UnknownDevices, and "c" is untouched.
        QTest::newRow("known and nameless, removed")
            << QStringList{"+a Buds", "+b", "+c QX-1", "-a", "-b"} << QStringList{"QX-1"}
            << QStringList{"c"} << QStringList{};
        // Two arrivals leave two records for "a"; one removal takes one of them, so one is left.
        QTest::newRow("removed twice: one record per removal")
            << QStringList{"+a Buds", "+a Buds", "-a"} << QStringList{} << QStringList{"a"}
            << QStringList{};
        QTest::newRow("unknown id, update and removal ignored")
            << QStringList{"+a QX-1", "~z QX-9", "-z"} << QStringList{"QX-1"} << QStringList{"a"}
            << QStringList{};
    }
    void eventSequences() {
        QFETCH(QStringList, script);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, known);
        QFETCH(QStringList, unknown);
        LaunchScripted();
        page->EnumerateButton->click();
        const auto watcher = Watcher();
        for (const QString& step : script) {
            // For "+a QX-1" the text after the sign is "a QX-1", which gives the id "a" and the
            // name "QX-1". For "~a" there is no second part and the name is empty. The name runs
            // to the end of the step, so it may contain spaces.
            const QString id = step.mid(1).section(QLatin1Char(' '), 0, 0);
            const QString name = step.mid(1).section(QLatin1Char(' '), 1);
            switch (step.at(0).toLatin1()) {
                case '+':
                    watcher->Add(id, name);
                    break;
                case '~':
                    watcher->Rename(id, name);
                    break;
                case '-':
                    watcher->Remove(id);
                    break;
            }
            // Each event is handled before the next one is raised, so the result depends on the
            // order of the steps alone and not on batching.
            RunPosted();
        }
        QCOMPARE(Shown(), shown);
        QCOMPARE(Ids(page->KnownDevices.Items()), known);
        QCOMPARE(Ids(page->UnknownDevices.Items()), unknown);
        // Every row shows the record it wraps, as it is now.
        for (const auto& entry : page->ShownDevices.Entries()) {
            // Compares the record itself, not its values: a row must share the record kept in
            // KnownDevices, or later updates would not show in it.
            QCOMPARE(entry->DeviceInformation(), page->FindKnownDevices(entry->Id()));
        }
    }

    // Work items posted by a watcher that was stopped, or replaced, before they ran.
    void eventsOfStoppedOrReplacedWatcherChangeNothing() {
        // Device "a" is handled normally first. Then four events of the first watcher are left
        // waiting, the discovery is stopped and restarted, and the second watcher adds "c". When
        // everything runs in one batch, only "c" may take effect.
        LaunchScripted();
        page->EnumerateButton->click();
        const auto first = Watcher();
        first->Add(QStringLiteral("a"), QStringLiteral("QX-1"));
        RunPosted();
        first->Add(QStringLiteral("b"), QStringLiteral("QX-2"));
        first->Rename(QStringLiteral("a"), QStringLiteral("QX-1 renamed"));
        first->Complete();
        // With an addition, a rename, a completion and an end all waiting, each kind of event is
        // covered by the one run below.
        first->End(DeviceWatcherStatus::Aborted);
        page->EnumerateButton->click();  // stop
        page->EnumerateButton->click();  // and start a new discovery before the items run
        const auto second = Watcher();
        // Every start creates a new watcher, which is how the page can tell late events of the old
        // one from current ones.
        QVERIFY(second != first);
        second->Add(QStringLiteral("c"), QStringLiteral("QX-3"));
        // Cleared after the restart, so any message that appears from here on could only come from
        // the waiting items of the first watcher.
        messages.clear();
        RunPosted();

        // "QX-1" is gone because the restart emptied the list; "QX-2" is absent because its
        // addition was waiting when its watcher was stopped.
        QCOMPARE(Shown(), QStringList{QStringLiteral("QX-3")});
        // The cast to the base type gives both sides of the comparison the same type, as QCOMPARE
        // requires.
        QCOMPARE(page->CurrentWatcher(), std::static_pointer_cast<platform::DeviceWatcher>(second));
        QCOMPARE(page->EnumerateButton->text(), QStringLiteral("&Stop discovery"));
        QVERIFY(messages.isEmpty());

        // A stopped watcher's later events are not even handed over.
        page->EnumerateButton->click();
        // Both watchers are stopped by now, so neither addition may reach the list, which keeps
        // the row of the last run.
        first->Add(QStringLiteral("d"), QStringLiteral("QX-4"));
        second->Add(QStringLiteral("e"), QStringLiteral("QX-5"));
        RunPosted();
        QCOMPARE(Shown(), QStringList{QStringLiteral("QX-3")});
    }

    // The list repaints a row whose values change while it is on screen, also after scrolling
    // has brought it there; rows off screen are left to be painted when they come into view, and
    // a row whose values are announced again unchanged keeps its pixels.
    void changedRowOnScreenIsRepainted() {
        LaunchScripted();
        page->EnumerateButton->click();
        const auto watcher = Watcher();
        // Enough rows that the last one lies outside the 600 pixel high window until the list is
        // scrolled.
        for (int i = 0; i < 60; ++i) {
            watcher->Add(QString::number(i), QStringLiteral("QX-%1").arg(i));
        }
        RunPosted();
        // Counts paint events without consuming them: returning false lets the view go on and
        // paint as usual.
        struct PaintLog : QObject {
            int paints = 0;
            bool eventFilter(QObject*, QEvent* event) override {
                paints += event->type() == QEvent::Paint ? 1 : 0;
                return false;
            }
        } log;
        // An item view paints its rows in the viewport and not in the view widget, so the filter
        // has to sit there.
        QWidget* viewport = page->ResultsListView->viewport();
        viewport->installEventFilter(&log);
        // A window that is not yet exposed gets no paint events, and its first paint must not be
        // mistaken for a repaint.
        QVERIFY(QTest::qWaitForWindowExposed(root.get()));
        const auto repaintedAfter = [&](const QString& id) {
            // Lets paints still due from the window's appearance, the previous step or a scroll
            // arrive before the count is set to zero, so that only the rename can raise it.
            QTest::qWait(20);
            log.paints = 0;
            watcher->Rename(id, QStringLiteral("renamed"));
            RunPosted();
            // Ends at the first paint, or gives up after a second. The case that expects no
            // repaint therefore takes that full second.
            return QTest::qWaitFor([&] { return log.paints > 0; }, 1000);
        };
        QVERIFY(repaintedAfter(QStringLiteral("0")));
        // Row 0 is already called "renamed", so this announcement changes no value.
        QVERIFY(!repaintedAfter(QStringLiteral("0")));
        page->ResultsListView->scrollToBottom();
        QVERIFY(repaintedAfter(QStringLiteral("59")));
        QCOMPARE(page->ShownDevices.index(59).data().toString(), QStringLiteral("renamed"));
    }

    // The three devices cover the three places: "n" is nameless, "a" is listed and known, "b" is
    // known only. A restart clears the last two places and leaves the nameless record.
    void restartEmptiesListedAndKnownButNotNameless() {
        LaunchScripted();
        page->EnumerateButton->click();
        auto watcher = Watcher();
        watcher->Add(QStringLiteral("n"), QString());
        watcher->Add(QStringLiteral("a"), QStringLiteral("QX-1"));
        watcher->Add(QStringLiteral("b"), QStringLiteral("Buds"));
        watcher->Complete();
        RunPosted();
        QCOMPARE(Last(), Green(QStringLiteral("1 devices found. Enumeration completed.")));
        // Held to recognise this very record after the restart, when another one with the same id
        // exists.
        const auto earlier = page->FindUnknownDevices(QStringLiteral("n"));
        QVERIFY(earlier);

        page->EnumerateButton->click();
        QVERIFY(page->ShownDevices.Entries().isEmpty());
        QVERIFY(page->KnownDevices.Items().isEmpty());
        QCOMPARE(page->UnknownDevices.Items(), QList{earlier});

        // Seen nameless again, then named: the name goes to the earlier run's record.
        watcher = Watcher();
        // This adds a second nameless record with the id "n" behind the earlier one. The rename
        // then takes the first match, which is the earlier record, and the new one stays behind in
        // UnknownDevices.
        watcher->Add(QStringLiteral("n"), QString());
        watcher->Rename(QStringLiteral("n"), QStringLiteral("QX-3305"));
        RunPosted();
        QCOMPARE(Shown(), QStringList{QStringLiteral("QX-3305")});
        QCOMPARE(page->FindBluetoothLEDeviceDisplay(QStringLiteral("n"))->DeviceInformation(),
                 earlier);
        QCOMPARE(page->UnknownDevices.Count(), 1);
        QVERIFY(page->UnknownDevices.At(0) != earlier);
    }

    void watcherEndedByThePlatform_data() {
        // Only an abort is reported in red. The other two end states give the same text as an
        // ordinary status message.
        QTest::addColumn<DeviceWatcherStatus>("status");
        QTest::addColumn<NotifyType>("colour");
        QTest::newRow("aborted") << DeviceWatcherStatus::Aborted << NotifyType::ErrorMessage;
        QTest::newRow("stopped") << DeviceWatcherStatus::Stopped << NotifyType::StatusMessage;
        QTest::newRow("completed")
            << DeviceWatcherStatus::EnumerationCompleted << NotifyType::StatusMessage;
    }
    void watcherEndedByThePlatform() {
        QFETCH(DeviceWatcherStatus, status);
        QFETCH(NotifyType, colour);
        LaunchScripted();
        page->EnumerateButton->click();
        const auto ended = Watcher();
        // Even with the status of a completed enumeration this is an end and not a completion, so
        // the message with the count is not expected.
        ended->End(status);
        RunPosted();
        QCOMPARE(Last(), (Message{QStringLiteral("No longer watching for devices."), colour}));
        QVERIFY(!page->CurrentWatcher());
        QCOMPARE(page->EnumerateButton->text(), QStringLiteral("&Start discovery"));
        page->EnumerateButton->click();
        QCOMPARE(Last(), Green(QStringLiteral("Device watcher started.")));
        // The new discovery must not reuse the watcher that has ended.
        QVERIFY(Watcher() != ended);
    }

    // --- The configure button and the departure ---------------------------------------------

    void configureWithNothingSelectedDoesNothing() {
        LaunchSimulated({Device(QStringLiteral("01"), QStringLiteral("QX-1047"))});
        QVERIFY(RunDiscovery());
        messages.clear();
        // Discovery leaves its own entries in the log; clearing them makes the empty log below say
        // something about the button alone.
        sim->ClearOperations();
        QVERIFY(!page->ConfigureButton->isEnabled());
        // The handler is called directly because click() does nothing on a disabled button, and
        // the handler has to stand up to an empty selection by itself.
        page->ConfigureButton_Click();
        // Gives work that was wrongly started a chance to show itself before its absence is
        // checked. The same short wait serves this purpose in other tests here.
        QTest::qWait(10);
        QVERIFY(messages.isEmpty());
        QVERIFY(sim->Operations().isEmpty());
        QVERIFY(!OnConfigurationPage());
    }

    // The button offers itself only while an entry is selected, however the selection goes.
    void configureButtonFollowsTheSelection() {
        const auto spec = Device(QStringLiteral("01"), QStringLiteral("QX-1047"));
        LaunchSimulated({spec});
        QVERIFY(!page->ConfigureButton->isEnabled());
        QVERIFY(RunDiscovery());
        QVERIFY(!page->ConfigureButton->isEnabled());
        Select(spec.id);
        QVERIFY(page->ConfigureButton->isEnabled());
        page->ResultsListView->clearSelection();
        QVERIFY(!page->ConfigureButton->isEnabled());
        Select(spec.id);
        // The button must go off within this click, before the new run has found anything.
        page->EnumerateButton->click();  // a new discovery empties the list
        QVERIFY(!page->ConfigureButton->isEnabled());
        QTRY_VERIFY(Completed());
        Select(spec.id);
        QVERIFY(page->ConfigureButton->isEnabled());
        // With the device gone from the simulator, the next run ends with an empty list, so the
        // button has to stay off after completion too.
        sim->RemoveDevice(spec.id);
        page->EnumerateButton->click();
        QTRY_VERIFY(Completed());
        QVERIFY(!page->ConfigureButton->isEnabled());
    }

    void busyWhileDiscoveringAndWhilePairing() {
        const auto spec = Device(QStringLiteral("02"), QStringLiteral("QX-2210"));
        LaunchSimulated({spec});
        // The answer is held back so that the indicator can be seen while pairing is under way.
        sim->Inject(sim::Op::Pair, PairingAnswer(DevicePairingResultStatus::Failed, 50));
        // isHidden asks about the indicator's own state, while isVisible also requires its parents
        // to be shown, so each check uses the stricter question for what it expects.
        QVERIFY(page->BusyIndicator->isHidden());
        page->EnumerateButton->click();
        QVERIFY(page->BusyIndicator->isVisible());
        QTRY_VERIFY(Completed());
        QVERIFY(page->BusyIndicator->isHidden());
        // Two clicks in a row start a discovery and stop it again, covering the way out that does
        // not pass through completion.
        page->EnumerateButton->click();
        page->EnumerateButton->click();  // stopped by the operator
        QVERIFY(page->BusyIndicator->isHidden());

        QVERIFY(RunDiscovery());
        Select(spec.id);
        page->ConfigureButton->click();
        QVERIFY(page->BusyIndicator->isVisible());
        QTRY_COMPARE(Last(), Red(QStringLiteral("Pairing result = Failed")));
        QVERIFY(page->BusyIndicator->isHidden());
    }

    // A paired device that can be reached goes straight on, after a connection it still
    // reported has been released; the departure publishes it.
    void pairedDeviceGoesStraightToConfiguration_data() {
        QTest::addColumn<bool>("connectable");
        QTest::addColumn<bool>("connected");
        QTest::newRow("connectable") << true << false;
        QTest::newRow("connected: released first") << true << true;
        // A device that is still connected may not be connectable for that very reason, so it is
        // released and let through. Only one that is neither is refused, as
        // unreachableDeviceIsRefused checks.
        QTest::newRow("connected, not connectable: released first") << false << true;
    }
    void pairedDeviceGoesStraightToConfiguration() {
        QFETCH(bool, connectable);
        QFETCH(bool, connected);
        auto spec = Device(QStringLiteral("01"), QStringLiteral("QX-1047"), true);
        spec.connectable = connectable;
        spec.connected = connected;
        LaunchSimulated({spec, Device(QStringLiteral("02"), QStringLiteral("QX-2210"))});
        QVERIFY(RunDiscovery());
        Select(spec.id);
        messages.clear();
        sim->ClearOperations();
        page->ConfigureButton->click();
        QTRY_VERIFY(OnConfigurationPage());

        QCOMPARE(root->SelectedBleDeviceId, spec.id);
        QCOMPARE(root->SelectedBleDeviceName, spec.name);
        // The device is paired already, so no pairing may be announced, nor attempted, as the
        // count below confirms.
        for (const auto& message : messages) {
            QVERIFY2(!message.text.contains(QStringLiteral("Pairing")), qPrintable(message.text));
        }
        QCOMPARE(Operations(sim::Op::Pair), 0);
        // The release opens the device, looks its services up and closes it, before the
        // configuration page opens it for itself.
        const auto ops = sim->Operations();
        if (connected) {
            QVERIFY(ops.size() >= 2);
            QCOMPARE(ops.at(0).op, sim::Op::FromId);
            QCOMPARE(ops.at(0).deviceId, spec.id);
            QCOMPARE(ops.at(1).op, sim::Op::GetServices);
        }
        // By the time the configuration page appears, services were looked up once for the
        // release, or not at all when there was nothing to release.
        QCOMPARE(Operations(sim::Op::GetServices), connected ? 1 : 0);
    }

    // Return, Enter or a double-click on a row does what the configure button does, with that
    // row, whatever was selected before.
    void rowActivationConfiguresThatRow_data() {
        QTest::addColumn<QString>("gesture");
        QTest::newRow("Return") << QStringLiteral("Return");
        QTest::newRow("Enter") << QStringLiteral("Enter");
        QTest::newRow("double-click") << QStringLiteral("double-click");
    }
    void rowActivationConfiguresThatRow() {
        QFETCH(QString, gesture);
        const auto first = Device(QStringLiteral("01"), QStringLiteral("QX-1047"), true);
        const auto second = Device(QStringLiteral("02"), QStringLiteral("QX-3300"), true);
        LaunchSimulated({first, second});
        QVERIFY(RunDiscovery());
        // Another row is selected first, so the test fails if the gesture acts on the earlier
        // selection instead of its own row.
        Select(first.id);
        QListView* list = page->ResultsListView;
        const QModelIndex row = page->ShownDevices.index(int(
            page->ShownDevices.Entries().indexOf(page->FindBluetoothLEDeviceDisplay(second.id))));
        if (gesture == QStringLiteral("double-click")) {
            // visualRect gives viewport coordinates, so the mouse events below go to the viewport
            // as well.
            const QPoint at = list->visualRect(row).center();
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        } else {
            // Moves the current row without touching the selection: the first device stays
            // selected while the key press falls on the second, which is the one that must be
            // configured.
            list->selectionModel()->setCurrentIndex(row, QItemSelectionModel::NoUpdate);
            QTest::keyClick(list,
                            gesture == QStringLiteral("Return") ? Qt::Key_Return : Qt::Key_Enter);
        }
        QTRY_VERIFY(OnConfigurationPage());
        QCOMPARE(root->SelectedBleDeviceId, second.id);
    }

    // Paired, but neither connectable nor connected: the single combination of a paired device
    // that may not move on.
    void unreachableDeviceIsRefused() {
        auto spec = Device(QStringLiteral("01"), QStringLiteral("QX-1047"), true);
        spec.connectable = false;
        LaunchSimulated({spec});
        QVERIFY(RunDiscovery());
        Select(spec.id);
        messages.clear();
        sim->ClearOperations();
        page->ConfigureButton->click();
        QTRY_COMPARE(messages, QList<Message>{Red(QStringLiteral("Device not connectable."))});
        QTest::qWait(10);
        QVERIFY(!OnConfigurationPage());
        // The refusal is decided from what discovery already knows, without opening the device.
        QVERIFY(sim->Operations().isEmpty());
        // The name the root page starts out with must still be there, so a refused device is not
        // handed on.
        QCOMPARE(root->SelectedBleDeviceName, QStringLiteral("No device selected"));
    }

    void pairing_data() {
        QTest::addColumn<std::optional<DevicePairingResultStatus>>("injected");
        QTest::addColumn<Message>("result");
        QTest::addColumn<bool>("moves_on");
        // An empty optional injects nothing and leaves the simulator to answer by itself, which
        // ends in a successful pairing.
        QTest::newRow("Paired") << std::optional<DevicePairingResultStatus>{}
                                << Green(QStringLiteral("Pairing result = Paired")) << true;
        // Paired by someone else meanwhile: paired all the same.
        QTest::newRow("AlreadyPaired")
            << std::optional{DevicePairingResultStatus::AlreadyPaired}
            << Green(QStringLiteral("Pairing result = AlreadyPaired")) << true;
        QTest::newRow("Failed") << std::optional{DevicePairingResultStatus::Failed}
                                << Red(QStringLiteral("Pairing result = Failed")) << false;
        QTest::newRow("AuthenticationTimeout")
            << std::optional{DevicePairingResultStatus::AuthenticationTimeout}
            << Red(QStringLiteral("Pairing result = AuthenticationTimeout")) << false;
    }
    void pairing() {
        QFETCH(std::optional<DevicePairingResultStatus>, injected);
        QFETCH(Message, result);
        QFETCH(bool, moves_on);
        const auto spec = Device(QStringLiteral("02"), QStringLiteral("QX-2210"));
        LaunchSimulated({spec});
        if (injected) {
            sim->Inject(sim::Op::Pair, PairingAnswer(*injected, 0, 1));
        }
        QVERIFY(RunDiscovery());
        Select(spec.id);
        messages.clear();
        page->ConfigureButton->click();
        // The start message and the busy state are there as soon as the click returns, before the
        // pairing has been answered.
        QCOMPARE(messages,
                 QList<Message>{Green(QStringLiteral("Pairing started. Please wait..."))});
        QVERIFY(page->IsBusy());

        QTRY_COMPARE(messages.size(), 2);
        QCOMPARE(messages.at(1), result);
        QVERIFY(!page->IsBusy());
        QTRY_COMPARE(OnConfigurationPage(), moves_on);
        // A successful pairing leaves the discovery page, so the retry below applies only to the
        // failed rows.
        if (moves_on) {
            QCOMPARE(root->SelectedBleDeviceId, spec.id);
            return;
        }
        // The page stays, and the operator may try again.
        QTest::qWait(10);
        QVERIFY(!OnConfigurationPage());
        messages.clear();
        page->ConfigureButton->click();
        // The log has not been cleared since launch, so the first attempt counts as one and the
        // retry makes two.
        QTRY_COMPARE(Operations(sim::Op::Pair), 2);
    }

    // Whatever happens to the list while a device is paired, the configuration page is given
    // the device that was paired, never the row selected at the departure or an earlier choice.
    void pairedDeviceIsTheOneHandedOn_data() {
        QTest::addColumn<bool>("earlierVisit");
        QTest::addColumn<QString>("duringPairing");  // "restart" discovery, or "select" a row
        QTest::newRow("first visit, discovery restarted") << false << "restart";
        QTest::newRow("earlier visit, discovery restarted") << true << "restart";
        QTest::newRow("another row selected") << false << "select";
        QTest::newRow("earlier visit, another row selected") << true << "select";
    }
    void pairedDeviceIsTheOneHandedOn() {
        QFETCH(bool, earlierVisit);
        QFETCH(QString, duringPairing);
        const auto earlier = Device(QStringLiteral("01"), QStringLiteral("QX-1047"), true);
        const auto spec = Device(QStringLiteral("02"), QStringLiteral("QX-2210"));
        LaunchSimulated({earlier, spec});
        if (earlierVisit) {
            // Stands in for an earlier visit by setting what a departure would have left on the
            // root page. The new pairing has to overwrite both fields.
            root->SelectedBleDeviceId = earlier.id;
            root->SelectedBleDeviceName = earlier.name;
        }
        // The delay leaves time to change the list while the pairing is under way.
        sim->Inject(sim::Op::Pair, PairingAnswer(DevicePairingResultStatus::Paired, 50));
        QVERIFY(RunDiscovery());
        Select(spec.id);
        page->ConfigureButton->click();
        QVERIFY(page->IsBusy());
        if (duringPairing == QLatin1String("restart")) {
            // The restart empties the list, so the entry being paired loses its row and its
            // selection; the pairing has to go on with the entry it started with.
            page->EnumerateButton->click();
        } else {
            // Now the selected row at the departure is the earlier device, which must not be the
            // one handed on.
            Select(earlier.id);
        }
        QTRY_VERIFY(OnConfigurationPage());
        QCOMPARE(root->SelectedBleDeviceId, spec.id);
        QCOMPARE(root->SelectedBleDeviceName, spec.name);
    }

    // The window closes and the backend goes while a pairing waits for its answer: the pairing
    // ends, and the page it holds is freed with it instead of staying for good.
    void pageWaitingOnPairingIsFreedWhenTheBackendGoes() {
        const auto spec = Device(QStringLiteral("02"), QStringLiteral("QX-2210"));
        LaunchSimulated({spec});
        // An answer this far off never comes within the test, so the pairing can only end through
        // the loss of the backend.
        sim->Inject(sim::Op::Pair, Delay(600000));
        QVERIFY(RunDiscovery());
        Select(spec.id);
        page->ConfigureButton->click();
        QVERIFY(page->IsBusy());
        const std::weak_ptr<Page> left = page;
        page.reset();
        // With the fixture's references to page and root both gone, only the waiting pairing can
        // keep the page. The cleanup tests root before using it, so leaving it null here is
        // allowed.
        root.reset();
        QTest::qWait(20);
        QVERIFY(!left.expired());  // the pairing still holds it

        // The platform's backend and the fixture's own reference both have to go, or the simulator
        // would live on and keep the pairing waiting.
        platform::SetBluetoothBackend(nullptr);
        sim.reset();
        QTRY_VERIFY(left.expired());
    }

    void secondClickWhilePairingDoesNothing() {
        const auto spec = Device(QStringLiteral("02"), QStringLiteral("QX-2210"));
        LaunchSimulated({spec});
        sim->Inject(sim::Op::Pair, PairingAnswer(DevicePairingResultStatus::Failed, 100));
        QVERIFY(RunDiscovery());
        Select(spec.id);
        messages.clear();
        page->ConfigureButton->click();
        // The second click comes before the event loop has run and the third, after a short wait,
        // while the pairing is in progress; neither may start another pairing or report anything.
        page->ConfigureButton->click();
        QTest::qWait(20);
        page->ConfigureButton->click();
        QCOMPARE(Operations(sim::Op::Pair), 1);
        QCOMPARE(messages,
                 QList<Message>{Green(QStringLiteral("Pairing started. Please wait..."))});
        // The discovery button still works meanwhile, and the pairing goes on with its entry.
        page->EnumerateButton->click();
        QTRY_COMPARE(Last(), Red(QStringLiteral("Pairing result = Failed")));
        QVERIFY(!page->IsBusy());
        QCOMPARE(Operations(sim::Op::Pair), 1);
    }

    // Failures raised on the way are reported in red; the page stays usable.
    void raisedFailuresAreReportedAndClearBusy_data() {
        // The release is only taken by a paired device that is still connected, so the two release
        // rows set both flags, while the pairing row needs an unpaired device.
        QTest::addColumn<sim::Op>("op");
        QTest::addColumn<bool>("paired");
        QTest::addColumn<bool>("connected");
        QTest::newRow("pairing raises") << sim::Op::Pair << false << false;
        QTest::newRow("release: open raises") << sim::Op::FromId << true << true;
        QTest::newRow("release: lookup raises") << sim::Op::GetServices << true << true;
    }
    void raisedFailuresAreReportedAndClearBusy() {
        QFETCH(sim::Op, op);
        QFETCH(bool, paired);
        QFETCH(bool, connected);
        auto spec = Device(QStringLiteral("02"), QStringLiteral("QX-2210"), paired);
        spec.connected = connected;
        LaunchSimulated({spec});
        // Injected before the discovery, which does not use any of these operations, and limited
        // to one use so that the second click below succeeds.
        sim->Inject(op,
                    Raise(platform::hresult::AccessDenied, QStringLiteral("Access is denied."), 1));
        QVERIFY(RunDiscovery());
        Select(spec.id);
        messages.clear();
        page->ConfigureButton->click();
        QTRY_COMPARE(Last(), Red(QStringLiteral("Access is denied.")));
        QVERIFY(!page->IsBusy());
        QTest::qWait(10);
        QVERIFY(!OnConfigurationPage());
        // Matters most when the lookup raises: the device was opened by then and must be closed
        // again in spite of the failure.
        QCOMPARE(sim->OpenDevices(), 0);

        // Nothing stuck: the next click gets through.
        page->ConfigureButton->click();
        QTRY_VERIFY(OnConfigurationPage());
    }

    // When opening yields no device there is nothing to disconnect, and that counts as released.
    // The single logged operation shows that no service lookup is tried on a missing device.
    void releaseOfDeviceThatCannotBeOpened() {
        LaunchSimulated({});
        sim->Inject(sim::Op::FromId, Nothing());
        bool released = false;
        // The coroutine has to finish before the next statement, because the lambda writes to a
        // local variable by reference.
        CO_RUN([&]() -> QCoro::Task<> {
            released = co_await page->ForceDisconnectAsync(Id(QStringLiteral("01")));
        });
        QVERIFY(released);
        QCOMPARE(sim->Operations().size(), 1);
        QCOMPARE(sim->OpenDevices(), 0);
    }

    // The configuration page reached with no device handed on opens none and says so.
    void configurationWithNoDeviceHandedOnSaysSo() {
        LaunchSimulated({Device(QStringLiteral("01"), QStringLiteral("QX-1047"), true)});
        sim->ClearOperations();
        // Navigates directly, without a selection, so the root page has no device id to give to
        // the configuration page.
        root->Navigate(&Configure::staticMetaObject);
        QTRY_COMPARE(Last(),
                     Red(QStringLiteral("No launch monitor was chosen. Go back and pick one.")));
        QCOMPARE(Operations(sim::Op::FromId), 0);
        auto* configure = qobject_cast<Configure*>(root->PageFrame->Content().get());
        QVERIFY(configure);
        // The progress display must not be left showing when there is nothing to wait for.
        QVERIFY(configure->Progress->isHidden());
    }

    void departureWithoutSelectionStopsDiscoveryAndKeepsEarlierSelection() {
        LaunchSimulated({Device(QStringLiteral("01"), QStringLiteral("QX-1047"))}, Slow());
        // Set by hand to play the part of an earlier choice; this id belongs to no device in the
        // fleet, so it cannot be mistaken for the row found below.
        root->SelectedBleDeviceId = Id(QStringLiteral("99"));
        root->SelectedBleDeviceName = QStringLiteral("QX-9999");
        page->EnumerateButton->click();
        QTRY_COMPARE(Shown(), QStringList{QStringLiteral("QX-1047")});
        // Kept to read the final status, since the page lets go of its watcher when it is left.
        const auto watcher = page->CurrentWatcher();

        root->Navigate(&Configure::staticMetaObject);
        // The departure itself drops the watcher, with no wait; only the watcher's own stop may
        // take longer.
        QVERIFY(!page->CurrentWatcher());
        QTRY_COMPARE(watcher->Status(), DeviceWatcherStatus::Stopped);
        QCOMPARE(root->SelectedBleDeviceId, Id(QStringLiteral("99")));
        QCOMPARE(root->SelectedBleDeviceName, QStringLiteral("QX-9999"));
    }
};

// Creates the application object and runs the private slots as tests, feeding each one that has a
// matching _data function row by row. The moc include below is needed because the class with
// Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TestDiscoverPage)
#include "test_discover_page.moc"
