/*
 * Runs the Configure page against a simulated launch monitor and checks both sides: what the
 * operator reads (messages, widget texts, the busy display) and which Bluetooth operations reached
 * the device. A test builds a Harness, puts faults or changed values on h.sim, and takes a page
 * either detached, driven by hand, or through Arrive, which brings it up and starts the connect
 * sequence. Messages gather in h.log and operations in the simulator's record; tests clear them
 * between phases so that later comparisons see one phase alone. Much of the work is asynchronous,
 * so results are polled with the QTRY macros or awaited inside cotest::Run.
 */
#include "ConfigureHarness.h"
#include "SimFaults.h"
#include "pages/Accessibility.h"
#include "pages/Discover.h"
#include "platform/PlatformException.h"

#include <QAccessible>
#include <QCheckBox>
#include <QListWidget>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

#include <stdexcept>
#include <thread>

using namespace pages;
using harness::Harness;
using platform::DeviceAccessStatus;
using platform::GattCharacteristicProperties;
using platform::GattCommunicationStatus;
using sim::Op;
namespace profile = protocol::profile;

using Setup = void (*)(sim::SimulatedBluetooth&);
// Lets QFETCH carry these types through a data table; the macro has to stand at global scope.
// Setup is a plain function pointer, so a table's lambda converts to it as long as it captures
// nothing. That is why such lambdas use the constants below, which have static storage, and not
// locals of the _data function.
Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(sim::Op)
Q_DECLARE_METATYPE(platform::GattCharacteristicProperties)

namespace {

const QString kId = harness::kDeviceId;
const QUuid kLm = profile::LaunchMonitorService;
const QUuid kStatus = profile::WifiStatusCharacteristic;
const QUuid kApList = profile::WifiScannerApListCharacteristic;
const QUuid kScanner = profile::WifiScannerStateCharacteristic;
const QUuid kConfig = profile::WifiConfigCharacteristic;

using namespace simfaults;

// Gives short names to the three characteristics a normal connect subscribes to. Any other one
// comes out as its raw UUID, so an unexpected subscription shows up in the failure text instead of
// being mistaken for a known one.
QString NameOf(const QUuid& uuid) {
    if (uuid == harness::BatteryLevel()) {
        return QStringLiteral("battery");
    }
    if (uuid == kStatus) {
        return QStringLiteral("status");
    }
    if (uuid == kScanner) {
        return QStringLiteral("scanner");
    }
    return uuid.toString();
}

// Keeps the order and the repeats of the session's list, so a comparison with an expected list
// also checks the order in which subscriptions were recorded and that none was recorded twice.
QStringList Subscribed(const Configure& page) {
    QStringList names;
    for (const auto& entry : page.session->registeredCharacteristics) {
        names << NameOf(entry.characteristic->Uuid());
    }
    return names;
}

// A characteristic that exists only for the page's own bookkeeping and routing, and whose
// descriptor write can fail in a way the platform never reports.
class FakeCharacteristic final : public platform::GattCharacteristic {
public:
    explicit FakeCharacteristic(QUuid uuid) : uuid_(uuid) {}
    QUuid Uuid() const override { return uuid_; }
    GattCharacteristicProperties CharacteristicProperties() const override {
        return GattCharacteristicProperties::Notify;
    }
    QCoro::Task<platform::GattReadResult> ReadValueAsync(platform::BluetoothCacheMode) override {
        co_return platform::GattReadResult{};
    }
    QCoro::Task<platform::GattWriteResult> WriteValueWithResultAsync(QByteArray) override {
        co_return platform::GattWriteResult{};
    }
    // Being a coroutine, it hands the logic_error over when the task is awaited, not at the call.
    // The value is recorded after the delay, so written holds completed writes: a write that is
    // still sleeping, or one that threw, is not in it. With delayMs at 0 there is no suspension
    // and the write is done when the call returns.
    QCoro::Task<GattCommunicationStatus> WriteClientCharacteristicConfigurationDescriptorAsync(
        platform::GattClientCharacteristicConfigurationDescriptorValue value) override {
        if (failOutsideThePlatform) {
            throw std::logic_error("descriptor handle lost");
        }
        if (delayMs > 0) {
            co_await cotest::Sleep(delayMs);
        }
        written << int(value);
        co_return GattCommunicationStatus::Success;
    }
    bool failOutsideThePlatform = false;
    int delayMs = 0;
    QList<int> written;  // descriptor values, in order

private:
    QUuid uuid_;
};

// Connects a page that is not shown and lets its subscriptions complete.
void ConnectPage(const std::shared_ptr<Configure>& page) {
    (void)cotest::Run([page]() -> QCoro::Task<> {
        // Connect does not wait for its subscriptions, hence the Settle after it. The result of
        // Run is dropped because a failure has already been passed to QTest::qFail: the test still
        // counts as failed, although its slot goes on.
        co_await page->Connect();
        co_await harness::Settle();
    });
}

// First recorded entry with this UUID, or null when there is none, so callers check the pointer.
// The returned reference keeps the characteristic alive after a teardown has emptied the list,
// which lets tests look at its ValueChanged handlers afterwards.
std::shared_ptr<platform::GattCharacteristic> Registered(const Configure& page, const QUuid& uuid) {
    for (const auto& entry : page.session->registeredCharacteristics) {
        if (entry.characteristic->Uuid() == uuid) {
            return entry.characteristic;
        }
    }
    return {};
}

// Records everything Qt's message handler sees, to prove a secret never reaches it.
QStringList* capturedOutput = nullptr;
// Qt's message handler is a bare function without a context argument, so the list is reached
// through the global pointer; while that is null, messages are dropped. As long as this handler is
// installed, messages go to the list and are not printed.
void CaptureOutput(QtMsgType, const QMessageLogContext&, const QString& message) {
    if (capturedOutput) {
        capturedOutput->append(message);
    }
}

}  // namespace

// QtTest runs the private slots in the order they are declared. A slot whose name ends in _data
// fills the table for the slot of the same name without the ending, which then runs once per row,
// with a new Harness in each run; so rows do not share a simulator or a page.
class TestConfigure : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Called by QtTest after each test function and after each data row, also when a failed check
    // made the slot return early. By then the slot's locals, its Harness among them, are gone, and
    // what they left pending is drained before the next one starts.
    void cleanup() { Harness::Drain(); }

    // ---- Connect sequence ----------------------------------------------------------------

    void connectSequence_data() {
        // The columns are read back by name in connectSequence, but filled by position in the row
        // helper, so the two orders have to match. configRead says that a read of the
        // configuration characteristic was attempted, not that it worked: the last row expects it
        // true with the read answered Unreachable.
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QStringList>("errors");
        QTest::addColumn<QString>("battery");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QStringList>("subscribed");
        QTest::addColumn<bool>("configRead");

        const QStringList all{"battery", "status", "scanner"};
        const QStringList noBattery{"status", "scanner"};
        const QStringList batteryOnly{"battery"};
        const QString restricted =
            QStringLiteral("Restricted service. Can't read characteristics: boom");
        // Typed parameters let a row be written with plain lambdas, literals and {} for an empty
        // list; streaming those straight into newRow would not give the types of the columns.
        const auto row = [](const char* name, Setup setup, QStringList errors, QString battery,
                            QString status, QStringList subscribed, bool configRead) {
            QTest::newRow(name) << setup << errors << battery << status << subscribed << configRead;
        };

        row(
            "everything present", [](sim::SimulatedBluetooth&) {}, {}, "87%", "Idle", all, true);
        // With two of each service and characteristic on the device, the expected result is the
        // same as with one: three subscriptions, not six, and no message.
        row(
            "duplicates: the first of each lookup is used",
            [](sim::SimulatedBluetooth& s) {
                s.DuplicateService(kId, harness::BatteryService());
                s.DuplicateService(kId, kLm);
                for (const QUuid& c :
                     {harness::BatteryLevel(), kStatus, kApList, kScanner, kConfig}) {
                    s.DuplicateCharacteristic(kId, c);
                }
            },
            {}, "87%", "Idle", all, true);
        // From here to the battery rows the sequence stops before it gets to the battery: one
        // message, both texts empty and nothing subscribed. Refused access and a raised error give
        // the same message, the latter with the exception's text after a colon.
        row(
            "id cannot be opened",
            [](sim::SimulatedBluetooth& s) { s.Inject(Op::FromId, Nothing()); },
            {"Failed to connect to device."}, "", "", {}, false);
        row(
            "radio off", [](sim::SimulatedBluetooth& s) { s.SetRadioOn(false); },
            {"Bluetooth radio is not on."}, "", "", {}, false);
        row(
            "device refuses access",
            [](sim::SimulatedBluetooth& s) {
                s.Inject(Op::DeviceRequestAccess, WithAccess(DeviceAccessStatus::DeniedByUser));
            },
            {"Device unreachable"}, "", "", {}, false);
        row(
            "device access raises",
            [](sim::SimulatedBluetooth& s) { s.Inject(Op::DeviceRequestAccess, Raise()); },
            {"Device unreachable: boom"}, "", "", {}, false);

        // A device without a battery service, or one whose lookup fails, is passed over in silence
        // and the battery text stays empty. In the four rows after these two the service was
        // found, so trouble gives a message and the text "could not be read". In all six the
        // launch monitor part still runs in full: status Idle, two subscriptions, configuration
        // read.
        row(
            "no battery service",
            [](sim::SimulatedBluetooth& s) { s.RemoveService(kId, harness::BatteryService()); }, {},
            "", "Idle", noBattery, true);
        row(
            "battery lookup fails",
            [](sim::SimulatedBluetooth& s) {
                s.Inject(Op::GetServicesForUuid, WithStatus(GattCommunicationStatus::Unreachable),
                         harness::Target(harness::BatteryService()));
            },
            {}, "", "Idle", noBattery, true);
        row(
            "battery service refuses access",
            [](sim::SimulatedBluetooth& s) {
                s.Inject(Op::ServiceRequestAccess, WithAccess(DeviceAccessStatus::DeniedBySystem),
                         harness::Target(harness::BatteryService()));
            },
            {"Error accessing service."}, "could not be read", "Idle", noBattery, true);
        row(
            "no battery level characteristic",
            [](sim::SimulatedBluetooth& s) {
                s.RemoveCharacteristic(kId, harness::BatteryLevel());
            },
            {"Could not get characteristis"}, "could not be read", "Idle", noBattery, true);
        row(
            "battery read unreachable",
            [](sim::SimulatedBluetooth& s) {
                s.Inject(Op::Read, WithStatus(GattCommunicationStatus::Unreachable),
                         harness::Target(harness::BatteryLevel()));
            },
            {"Read failed: Unreachable"}, "could not be read", "Idle", noBattery, true);
        row(
            "battery part raises",
            [](sim::SimulatedBluetooth& s) {
                s.Inject(Op::GetCharacteristicsForUuid, Raise(),
                         harness::Target(harness::BatteryLevel()));
            },
            {restricted}, "could not be read", "Idle", noBattery, true);

        // The battery comes first, so its 87% and its subscription are there although the launch
        // monitor part ends early. A lookup answered with a failing status reads "Device
        // unreachable"; one that comes back without the service reads "This device is not a launch
        // monitor.", whether a fault emptied the answer or the service was really removed.
        row(
            "launch monitor lookup fails",
            [](sim::SimulatedBluetooth& s) {
                s.Inject(Op::GetServicesForUuid, WithStatus(GattCommunicationStatus::ProtocolError),
                         harness::Target(kLm));
            },
            {"Device unreachable"}, "87%", "", batteryOnly, false);
        row(
            "launch monitor service list empty",
            [](sim::SimulatedBluetooth& s) {
                s.Inject(Op::GetServicesForUuid, Nothing(), harness::Target(kLm));
            },
            {"This device is not a launch monitor."}, "87%", "", batteryOnly, false);
        row(
            "no launch monitor service",
            [](sim::SimulatedBluetooth& s) { s.RemoveService(kId, kLm); },
            {"This device is not a launch monitor."}, "87%", "", batteryOnly, false);
        row(
            "launch monitor lookup raises",
            [](sim::SimulatedBluetooth& s) {
                s.Inject(Op::GetServicesForUuid, Raise(), harness::Target(kLm));
            },
            {"Device unreachable: boom"}, "87%", "", batteryOnly, false);
        row(
            "launch monitor refuses access",
            [](sim::SimulatedBluetooth& s) {
                s.Inject(Op::ServiceRequestAccess, WithAccess(DeviceAccessStatus::DeniedByUser),
                         harness::Target(kLm));
            },
            {"Error accessing service."}, "87%", "", batteryOnly, false);

        // Losing the status characteristic costs two messages, the step's own and the one saying
        // the status cannot be followed, but not the steps after it: the scanner state is still
        // subscribed and the configuration still read.
        row(
            "status lookup fails",
            [](sim::SimulatedBluetooth& s) {
                s.Inject(Op::GetCharacteristicsForUuid,
                         WithStatus(GattCommunicationStatus::Unreachable),
                         harness::Target(kStatus));
            },
            {"Device unreachable", "Cannot follow the launch monitor's Wi-Fi status: Unreachable"},
            "87%", "", QStringList{"battery", "scanner"}, true);
        row(
            "no status characteristic",
            [](sim::SimulatedBluetooth& s) { s.RemoveCharacteristic(kId, kStatus); },
            {"Cannot get WIFI Status characteristic",
             "Cannot follow the launch monitor's Wi-Fi status: the launch monitor has no such "
             "characteristic"},
            "87%", "", QStringList{"battery", "scanner"}, true);
        row(
            "status read fails: scanner state still subscribed",
            [](sim::SimulatedBluetooth& s) {
                s.Inject(Op::Read, WithStatus(GattCommunicationStatus::ProtocolError),
                         harness::Target(kStatus));
            },
            {"Cannot follow the launch monitor's Wi-Fi status: ProtocolError"}, "87%", "",
            QStringList{"battery", "scanner"}, true);
        // An exception reaches further than a failing status. The row above has the same read
        // answered ProtocolError and goes on to the scanner state; here the raise leaves the whole
        // service part, so the battery stays the one subscription and the configuration is not
        // read.
        row(
            "status read raises: the rest of the service is skipped",
            [](sim::SimulatedBluetooth& s) {
                s.Inject(Op::Read, Raise(), harness::Target(kStatus));
            },
            {restricted}, "87%", "", batteryOnly, false);
        // Two bytes, where the well-formed status values in these tests have three. The value
        // cannot be shown, so the status text stays empty, but the characteristic itself works and
        // is subscribed as usual.
        row(
            "status value malformed",
            [](sim::SimulatedBluetooth& s) {
                s.SetValue(kId, kStatus, QByteArray::fromHex("0200"));
            },
            {"Could not parse launch monitor connection status"}, "87%", "", all, true);

        row(
            "access-point list lookup fails",
            [](sim::SimulatedBluetooth& s) {
                s.Inject(Op::GetCharacteristicsForUuid,
                         WithStatus(GattCommunicationStatus::Unreachable),
                         harness::Target(kApList));
            },
            {"Device unreachable"}, "87%", "Idle", all, true);
        row(
            "no access-point list characteristic: configuration still read",
            [](sim::SimulatedBluetooth& s) { s.RemoveCharacteristic(kId, kApList); },
            {"Cannot get WIFI Scanner AP List characteristic"}, "87%", "Idle", all, true);
        row(
            "scanner state lookup fails",
            [](sim::SimulatedBluetooth& s) {
                s.Inject(Op::GetCharacteristicsForUuid,
                         WithStatus(GattCommunicationStatus::Unreachable),
                         harness::Target(kScanner));
            },
            {"Device unreachable"}, "87%", "Idle", QStringList{"battery", "status"}, true);
        row(
            "no scanner state characteristic",
            [](sim::SimulatedBluetooth& s) { s.RemoveCharacteristic(kId, kScanner); },
            {"Cannot get WIFI Scanner State characteristic"}, "87%", "Idle",
            QStringList{"battery", "status"}, true);
        row(
            "configuration lookup fails",
            [](sim::SimulatedBluetooth& s) {
                s.Inject(Op::GetCharacteristicsForUuid,
                         WithStatus(GattCommunicationStatus::Unreachable),
                         harness::Target(kConfig));
            },
            {"Device unreachable"}, "87%", "Idle", all, false);
        row(
            "no configuration characteristic",
            [](sim::SimulatedBluetooth& s) { s.RemoveCharacteristic(kId, kConfig); },
            {"Cannot get WIFI Config characteristic"}, "87%", "Idle", all, false);
        // No message is expected here: errors is empty although the read came back Unreachable.
        // The operation was still recorded, which is what configRead looks at.
        row(
            "configuration read fails silently",
            [](sim::SimulatedBluetooth& s) {
                s.Inject(Op::Read, WithStatus(GattCommunicationStatus::Unreachable),
                         harness::Target(kConfig));
            },
            {}, "87%", "Idle", all, true);
    }

    void connectSequence() {
        QFETCH(Setup, setup);
        QFETCH(QStringList, errors);
        QFETCH(QString, battery);
        QFETCH(QString, status);
        QFETCH(QStringList, subscribed);
        QFETCH(bool, configRead);

        Harness h;
        setup(*h.sim);
        auto page = h.DetachedPage();
        // The busy display is put up by hand, as an arrival would, so that finding it hidden at
        // the end shows that Connect took it down and not that it was never shown.
        page->SetWaiting(true, QStringLiteral("Connecting to Bluetooth..."));
        ConnectPage(page);

        QCOMPARE(h.Errors(), errors);
        QVERIFY(page->Progress->isHidden());
        QCOMPARE(page->BatteryLevelRun->text(), battery);
        QCOMPARE(page->StatusRun->text(), status);
        QCOMPARE(Subscribed(*page), subscribed);
        // The success message is counted against the recorded subscriptions, so neither a message
        // without a record nor a record without a message passes.
        QCOMPARE(h.Statuses().count(QStringLiteral("Successfully subscribed for value changes")),
                 subscribed.size());
        QCOMPARE(!h.Ops(Op::Read, kConfig).isEmpty(), configRead);
        // Every lookup and read goes past the cache.
        for (const sim::OpRecord& op : h.sim->Operations()) {
            QVERIFY(op.op != Op::GetServices);
        }
    }

    // Arrival over a connection whose reset fails: the list is emptied and the device named at
    // once, the device is not opened again and the busy display stays, but the controls are
    // shown and the scan is still started (on the closed service, which answers Unreachable).
    void arrivalAfterAFailedReset() {
        Harness h;
        auto page = h.DetachedPage();
        ConnectPage(page);
        // One record: the name "Old", a zero byte, then the bytes 0x50 and 0x03, six in all. The
        // length is given because the constructor would otherwise stop at the zero byte. The row
        // is there to show that arrival empties the list.
        page->session->ParseWifiScannerApList(QByteArray("Old\0\x50\x03", 6));
        QCOMPARE(page->session->registeredCharacteristics.size(), size_t(3));
        // The target is empty, so the failure is not tied to one characteristic. It is set after
        // the first connect because those subscriptions had to succeed; what fails now is
        // switching them off when the page arrives again.
        h.sim->Inject(Op::WriteCccd, WithStatus(GattCommunicationStatus::Unreachable), {});
        h.log.clear();
        h.sim->ClearOperations();

        NavigationEventArgs args;
        page->OnNavigatedTo(args);
        // Checked without letting events run: the list and the name have to be right when
        // OnNavigatedTo returns.
        QCOMPARE(page->ResultCollection->Count(), 0);
        QCOMPARE(page->SelectedDeviceRun->text(), harness::kDeviceName);
        // The scan request comes after the failed reset, so waiting for it covers what came
        // before; the settling after it lets the answer to the write reach the log.
        QTRY_COMPARE(h.Ops(Op::Write, kScanner).size(), 1);
        SettleEvents();

        QCOMPARE(h.Errors(), (QStringList{"Error: Unable to reset state, try again.",
                                          "Write WIFI Scan State failed: Unreachable"}));
        QCOMPARE(h.Statuses(), QStringList{});
        QVERIFY(!page->Progress->isHidden());
        QCOMPARE(page->ProgressText->text(), QStringLiteral("Connecting to Bluetooth..."));
        QVERIFY(!page->WifiList->isHidden());
        QVERIFY(!page->SetWifiControls->isHidden());
        QVERIFY(h.Ops(Op::FromId).isEmpty());
        QCOMPARE(h.sim->OpenDevices(), 0);
    }

    void failuresConnectPassesOnAreReportedAndEndTheWait() {
        Harness h;
        // FromId raises instead of returning no device, so Connect lets the exception out and the
        // page's arrival has to report it and end the wait. The controls stay hidden and no scan
        // is requested.
        h.sim->Inject(Op::FromId, Raise(platform::hresult::AccessDenied, "Access is denied."));
        auto page = h.Arrive();
        QTRY_VERIFY(page->Progress->isHidden());
        QCOMPARE(h.Errors(), QStringList{"Access is denied."});
        QVERIFY(page->WifiList->isHidden());
        QVERIFY(h.Ops(Op::Write).isEmpty());

        // A teardown that raises at the start of a later connect leaves the sequence too.
        h.sim->ClearFaults();
        // A later connect begins by tearing down the one before, so this page is connected once to
        // have subscriptions to switch off. The earlier FromId fault had to be cleared for that.
        // The fault on the descriptor write then raises inside the teardown.
        auto other = h.DetachedPage();
        ConnectPage(other);
        h.sim->Inject(Op::WriteCccd, Raise());
        bool raised = false;
        CO_RUN([&]() -> QCoro::Task<> {
            try {
                co_await other->Connect();
            } catch (const platform::PlatformException& e) {
                raised = e.Message() == QStringLiteral("boom");
            }
        });
        QVERIFY(raised);
    }

    // ---- Subscriptions ---------------------------------------------------------------------

    void subscriptionDescriptorValue_data() {
        QTest::addColumn<GattCharacteristicProperties>("properties");
        // The value of the client characteristic configuration descriptor: bit 0 asks for
        // notifications, bit 1 for indications. A characteristic offering both gets 2, so
        // indications win; one offering neither gets 0, which switches nothing on but is still
        // written and recorded.
        QTest::addColumn<int>("written");
        using P = GattCharacteristicProperties;
        QTest::newRow("notify and indicate") << (P::Read | P::Notify | P::Indicate) << 2;
        QTest::newRow("indicate") << (P::Read | P::Indicate) << 2;
        QTest::newRow("notify") << (P::Read | P::Notify) << 1;
        QTest::newRow("neither: None, still recorded") << P::Read << 0;
    }

    void subscriptionDescriptorValue() {
        QFETCH(GattCharacteristicProperties, properties);
        QFETCH(int, written);
        Harness h;
        h.sim->SetCharacteristicProperties(kId, kStatus, properties);
        auto page = h.DetachedPage();
        ConnectPage(page);

        const auto writes = h.Ops(Op::WriteCccd, kStatus);
        QCOMPARE(writes.size(), 1);
        QCOMPARE(writes[0].value, QByteArray(1, char(written)));
        QVERIFY(Registered(*page, kStatus));
        // Recorded, but never notified: the operator is told it cannot be followed.
        QCOMPARE(h.Errors(), written == 0 ? QStringList{"Cannot follow the launch monitor's Wi-Fi "
                                                        "status: it does not report changes"}
                                          : QStringList{});
        // Three in each row, also where 0 was written: the descriptor write itself succeeded, and
        // that is what this message reports.
        QCOMPARE(h.Statuses().count(QStringLiteral("Successfully subscribed for value changes")),
                 3);
    }

    void subscriptionFailures() {
        Harness h;
        // A failing status and a raised error are reported differently: ProtocolError on the
        // status gives the subscription's own message and the one about following, while the
        // exception on the scanner state is shown with its own text. Neither characteristic is
        // recorded, and the battery subscription, done before them, is untouched.
        h.sim->Inject(Op::WriteCccd, WithStatus(GattCommunicationStatus::ProtocolError),
                      harness::Target(kStatus));
        h.sim->Inject(Op::WriteCccd, Raise(platform::hresult::AttInvalidPdu, "Invalid PDU."),
                      harness::Target(kScanner));
        auto page = h.DetachedPage();
        ConnectPage(page);
        QCOMPARE(Subscribed(*page), QStringList{"battery"});
        QCOMPARE(h.Errors(), (QStringList{"Error registering for value changes: ProtocolError",
                                          "Cannot follow the launch monitor's Wi-Fi status: "
                                          "ProtocolError",
                                          "Invalid PDU."}));

        // A failure of another kind is not the subscription's to handle, but it still ends up
        // on the status line instead of ending the program.
        auto fake = std::make_shared<FakeCharacteristic>(kScanner);
        fake->failOutsideThePlatform = true;
        h.log.clear();
        // Started without being awaited, so the logic_error cannot be caught around this call; the
        // test has to poll the log for its message.
        page->session->RegisterForNotifications(fake);
        QTRY_COMPARE(h.Errors(), QStringList{"descriptor handle lost"});
        QCOMPARE(Subscribed(*page), QStringList{"battery"});
    }

    void subscribeTwiceRemoveOnce() {
        Harness h;
        auto page = h.DetachedPage();
        auto characteristic = std::make_shared<FakeCharacteristic>(kStatus);
        page->session->AddValueChangedHandler(characteristic);
        // Adding the same characteristic again makes a second record with its own handler. A
        // removal takes off one of each, so after the first removal a handler is still attached,
        // and a removal with nothing recorded changes nothing.
        page->session->AddValueChangedHandler(characteristic);
        QCOMPARE(page->session->registeredCharacteristics.size(), size_t(2));

        page->session->RemoveValueChangedHandler(characteristic);
        QCOMPARE(page->session->registeredCharacteristics.size(), size_t(1));
        QVERIFY(characteristic->ValueChanged.HasHandlers());

        page->session->RemoveValueChangedHandler(characteristic);
        page->session->RemoveValueChangedHandler(characteristic);  // nothing recorded: no change
        QVERIFY(page->session->registeredCharacteristics.empty());
        QVERIFY(!characteristic->ValueChanged.HasHandlers());
    }

    void notificationsWhileTheUiThreadIsBusyAreAllRoutedInOrder() {
        Harness h;
        auto page = h.DetachedPage();
        ConnectPage(page);
        h.log.clear();

        QStringList expected;
        for (int i = 0; i < 60; ++i) {
            // 7 leaves 1 when divided by 3, so this is the same as i % 3 != 0: failed, scanning,
            // scanning, and again, 40 scanning and 20 failed in all. The uneven pattern makes a
            // swapped or dropped notification show in the comparison.
            const bool scanning = (i * 7) % 3 != 0;
            h.sim->Notify(kId, kScanner, QByteArray(1, char(scanning ? 0x02 : 0x04)));
            expected << (scanning ? QStringLiteral("Device scanning WIFI...")
                                  : QStringLiteral("Device failed to scan WIFI..."));
        }
        h.sim->Notify(kId, harness::BatteryLevel(), QByteArray(1, char(42)));
        // Keep the UI thread away from its queue while the simulator's thread delivers.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // The UI thread has not returned to its event loop since the first Notify, so an empty log
        // shows that the values are queued for this thread and not handled on the thread that
        // delivers them.
        QVERIFY(h.log.isEmpty());

        QTRY_COMPARE(h.log.size(), expected.size());
        QCOMPARE(h.AllTexts(), expected);
        QTRY_COMPARE(page->BatteryLevelRun->text(), QStringLiteral("42%"));
    }

    void teardownWithAnEmptyListClosesEverything() {
        Harness h;
        // Each subscription fails, so the device is open with an empty list. The fault stays in
        // force, but the teardown has nothing to switch off and so does not meet it: it closes the
        // device, returns true and writes no descriptor.
        h.sim->Inject(Op::WriteCccd, WithStatus(GattCommunicationStatus::Unreachable));
        auto page = h.DetachedPage();
        ConnectPage(page);
        QVERIFY(page->session->registeredCharacteristics.empty());
        QCOMPARE(h.sim->OpenDevices(), 1);
        h.sim->ClearOperations();

        bool result = false;
        // Both variables start at the value the checks below reject, so a coroutine that did not
        // get as far as setting them cannot pass.
        platform::GattCommunicationStatus lookupAfterwards = GattCommunicationStatus::Success;
        CO_RUN([&]() -> QCoro::Task<> {
            result = co_await page->session->ClearBluetoothLEDeviceAsync();
            // The service is closed but still referred to until the next connect.
            const auto lookup = co_await page->session->_lmService->GetCharacteristicsForUuidAsync(
                kStatus, platform::BluetoothCacheMode::Uncached);
            lookupAfterwards = lookup.Status;
        });
        QVERIFY(result);
        QCOMPARE(h.sim->OpenDevices(), 0);
        QVERIFY(!page->session->bluetoothLeDevice);
        // The configuration characteristic is let go while the scanner state one is kept, so after
        // a teardown a non-null _wifiScannerStateCharacteristic does not mean there is a
        // connection.
        QVERIFY(!page->session->_wifiConfigCharacteristic);
        QVERIFY(page->session->_wifiScannerStateCharacteristic);
        QCOMPARE(lookupAfterwards, GattCommunicationStatus::Unreachable);
        QVERIFY(h.Ops(Op::WriteCccd).isEmpty());
    }

    void teardownWithOneFailedWriteOfThree() {
        Harness h;
        auto page = h.DetachedPage();
        ConnectPage(page);
        // Taken before the teardown, which empties the list; without these references the handlers
        // could not be looked at afterwards.
        const auto battery = Registered(*page, harness::BatteryLevel());
        const auto status = Registered(*page, kStatus);
        const auto scanner = Registered(*page, kScanner);
        QVERIFY(battery && status && scanner);
        h.sim->ClearOperations();
        h.sim->Inject(Op::WriteCccd, WithStatus(GattCommunicationStatus::Unreachable),
                      harness::Target(kStatus));
        h.log.clear();

        bool result = true;
        CO_RUN([&]() -> QCoro::Task<> {
            result = co_await page->session->ClearBluetoothLEDeviceAsync();
        });
        QVERIFY(!result);
        const auto writes = h.Ops(Op::WriteCccd);
        // All three are written although the status write fails: one failure does not end the
        // teardown. The device is closed and the list emptied too, and false is returned for the
        // caller to act on.
        QCOMPARE(writes.size(), 3);
        for (const auto& write : writes) {
            QCOMPARE(write.value, QByteArray(1, '\0'));
        }
        QVERIFY(page->session->registeredCharacteristics.empty());
        QCOMPARE(h.sim->OpenDevices(), 0);
        // The handler comes off only where the descriptor write succeeded, so the status
        // characteristic keeps its handler although it is no longer recorded.
        QVERIFY(status->ValueChanged.HasHandlers());
        QVERIFY(!battery->ValueChanged.HasHandlers());
        QVERIFY(!scanner->ValueChanged.HasHandlers());
        QVERIFY(h.log.isEmpty());
    }

    void teardownAlsoUnsubscribesWhatCompletesWhileItRuns() {
        Harness h;
        auto page = h.DetachedPage();
        ConnectPage(page);
        const auto late = page->session->_wifiConfigCharacteristic;
        // The late subscription's write is answered while the teardown waits for its second one.
        h.sim->Inject(Op::WriteCccd, Delay(30, 1), harness::Target(kConfig));
        // Nominal times: the subscription's write runs from 0 to 30 ms. The teardown writes one
        // after another, battery from 0 to 20, status from 20 to 40, scanner from 40 to 60. The
        // late one is recorded at 30, while the second is pending, and has to be picked up as a
        // fourth, from 60 to 80. The 30 ms delay applies once, so it does not slow that last
        // write.
        h.sim->Inject(Op::WriteCccd, Delay(20));
        h.sim->ClearOperations();

        page->session->RegisterForNotifications(late);
        bool result = false;
        CO_RUN([&]() -> QCoro::Task<> {
            result = co_await page->session->ClearBluetoothLEDeviceAsync();
        });
        QVERIFY(result);
        QVERIFY(page->session->registeredCharacteristics.empty());
        QVERIFY(!late->ValueChanged.HasHandlers());
        const auto configWrites = h.Ops(Op::WriteCccd, kConfig);
        QCOMPARE(configWrites.size(), 2);  // the subscription's, then the teardown's
        QCOMPARE(h.Ops(Op::WriteCccd).size(), 5);
    }

    // A subscription that succeeds once the page has been left (and its teardown has run) is
    // switched off again at once instead of being recorded on a page nobody tears down.
    void subscriptionThatCompletesAfterLeavingIsSwitchedOff() {
        Harness h;
        auto page = h.DetachedPage();
        ConnectPage(page);
        auto late = std::make_shared<FakeCharacteristic>(kStatus);
        late->delayMs = 30;
        page->session->RegisterForNotifications(late);
        NavigationEventArgs args;
        page->OnNavigatedFrom(args);
        QTRY_COMPARE(h.sim->OpenDevices(), 0);

        // First 1 from the subscription, then 0 as it is switched off again. The fake is no part
        // of the simulator, so its own record is looked at and not h.Ops.
        QTRY_COMPARE(late->written, (QList<int>{1, 0}));
        QVERIFY(page->session->registeredCharacteristics.empty());
        QVERIFY(!late->ValueChanged.HasHandlers());
        QVERIFY(h.Errors().isEmpty());
    }

    // ---- Device values on the page ---------------------------------------------------------

    void busyDisplayRules_data() {
        QTest::addColumn<QUuid>("characteristic");
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("shownBefore");
        QTest::addColumn<bool>("shownAfter");
        QTest::addColumn<QString>("busyText");
        QTest::addColumn<QString>("statusText");

        const QString before = QStringLiteral("Connecting to WIFI...");
        const QString scanning = QStringLiteral("Device scanning WIFI...");
        const auto hex = [](const char* h) {
            return QByteArray::fromHex(h);
        };
        // The scanner rows expect just the low three bits to count: 0A is binary 1010, low bits
        // 010, so 2; 08 leaves 0 and changes nothing.
        QTest::newRow("scanner 2 shows")
            << kScanner << hex("02") << false << true << scanning << "";
        QTest::newRow("scanner 0A is 2")
            << kScanner << hex("0A") << false << true << scanning << "";
        QTest::newRow("scanner 4 ends the wait")
            << kScanner << hex("04") << true << false << before << "";
        QTest::newRow("scanner 4 leaves it hidden")
            << kScanner << hex("04") << false << false << before << "";
        QTest::newRow("scanner 08 is 0") << kScanner << hex("08") << true << true << before << "";
        QTest::newRow("status 1 leaves it shown")
            << kStatus << hex("010000") << true << true << before << "Connecting";
        QTest::newRow("status 1 leaves it hidden")
            << kStatus << hex("010000") << false << false << before << "Connecting";
        QTest::newRow("status 2 hides")
            << kStatus << hex("020000") << true << false << before << "Connected";
        // The status rows go by the low four bits of the first byte: 12 gives 2, Connected, with
        // 7F and 55 in the other bytes ignored. 0A stays 10 and reads Unknown; with three bits it
        // would have been 2.
        QTest::newRow("status 12 7F 55 is 2")
            << kStatus << hex("127F55") << true << false << before << "Connected";
        QTest::newRow("status 3 hides")
            << kStatus << hex("030000") << true << false << before << "Failed to Connect";
        QTest::newRow("status 0A hides")
            << kStatus << hex("0A0000") << true << false << before << "Unknown";
        QTest::newRow("status malformed changes nothing")
            << kStatus << hex("0200") << true << true << before << "";
        QTest::newRow("battery leaves it")
            << harness::BatteryLevel() << hex("57") << true << true << before << "";
        QTest::newRow("other characteristic dropped")
            << kConfig << hex("020000") << true << true << before << "";
    }

    void busyDisplayRules() {
        QFETCH(QUuid, characteristic);
        QFETCH(QByteArray, value);
        QFETCH(bool, shownBefore);
        QFETCH(bool, shownAfter);
        QFETCH(QString, busyText);
        QFETCH(QString, statusText);
        Harness h;
        auto page = h.DetachedPage();
        // The text is set while showing, then for some rows the display is hidden with another
        // text. Rows that start hidden still expect "Connecting to WIFI...", so this also checks
        // that a text given with false is not taken over.
        page->SetWaiting(true, QStringLiteral("Connecting to WIFI..."));
        if (!shownBefore) {
            page->SetWaiting(false, QStringLiteral("ignored when hiding"));
        }

        // Goes straight to the routing with a value in hand: no connection is made, the UUID of
        // the fake decides who gets it, and the page has to be up to date when the call returns.
        page->session->RouteCharacteristicValue(
            std::make_shared<FakeCharacteristic>(characteristic), value);
        QCOMPARE(!page->Progress->isHidden(), shownAfter);
        QCOMPARE(page->ProgressText->text(), busyText);
        QCOMPARE(page->StatusRun->text(), statusText);
    }

    void finishedScanFillsTheList() {
        Harness h;
        auto page = h.DetachedPage();
        ConnectPage(page);
        page->SetWaiting(true, QStringLiteral("Device scanning WIFI..."));
        h.log.clear();

        // 0B has 3 in its low three bits, the state for a finished scan. That makes the session
        // read the access-point list by itself; the test does not ask for it, and three rows with
        // the busy display gone are the result.
        h.sim->Notify(kId, kScanner, QByteArray::fromHex("0B"));
        QTRY_COMPARE(page->ResultCollection->Count(), 3);
        QVERIFY(page->Progress->isHidden());
        QCOMPARE(h.AllTexts(), QStringList{"Device scanned WIFI..."});
        const QStringList names{page->ResultCollection->At(0)->Ssid(),
                                page->ResultCollection->At(1)->Ssid(),
                                page->ResultCollection->At(2)->Ssid()};
        QCOMPARE(names, (QStringList{"Home-WiFi", "Cafe", QStringLiteral("Caf\u00E9")}));
        QCOMPARE(page->ResultCollection->At(0)->SecuritySettings(), QStringLiteral("WPA2"));
    }

    void finishedScanWithoutAListToRead_data() {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QStringList>("errors");
        // The lambda is wrapped in Setup(...) because operator<< takes its type from the argument:
        // a bare lambda would be streamed as its own closure type, which is not the column's type.
        QTest::newRow("no list characteristic")
            << Setup([](sim::SimulatedBluetooth& s) { s.RemoveCharacteristic(kId, kApList); })
            << QStringList{"Could not read the network list: the launch monitor has none."};
        QTest::newRow("list read fails") << Setup([](sim::SimulatedBluetooth& s) {
            s.Inject(Op::Read, WithStatus(GattCommunicationStatus::ProtocolError),
                     harness::Target(kApList));
        }) << QStringList{"Could not read the network list: ProtocolError"};
        QTest::newRow("list read raises") << Setup([](sim::SimulatedBluetooth& s) {
            s.Inject(Op::Read, Raise(platform::hresult::Timeout, "The wait timed out."),
                     harness::Target(kApList));
        }) << QStringList{"The wait timed out."};
    }

    void finishedScanWithoutAListToRead() {
        QFETCH(Setup, setup);
        QFETCH(QStringList, errors);
        Harness h;
        setup(*h.sim);
        auto page = h.DetachedPage();
        ConnectPage(page);
        // A row from an earlier list: the name "Kept" with its zero byte and two more bytes, seven
        // in all. It has to survive: when the new list cannot be read, the old one stays on the
        // page.
        page->session->ParseWifiScannerApList(QByteArray("Kept\0\x50\x03", 7));
        page->SetWaiting(true, QStringLiteral("Device scanning WIFI..."));
        h.log.clear();

        page->session->RouteCharacteristicValue(std::make_shared<FakeCharacteristic>(kScanner),
                                                QByteArray::fromHex("03"));
        // The wait ends even though no list arrives. Settling after it gives a second or late
        // message the chance to show up in the exact comparison.
        QTRY_VERIFY(page->Progress->isHidden());
        SettleEvents();
        QCOMPARE(h.Errors(), errors);
        QCOMPARE(h.Statuses(), QStringList{"Device scanned WIFI..."});
        QCOMPARE(page->ResultCollection->Count(), 1);
        QCOMPARE(page->ResultCollection->At(0)->Ssid(), QStringLiteral("Kept"));
    }

    void writeReports_data() {
        QTest::addColumn<bool>("configuration");
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("error");

        // The faults fall into two groups. An answer with a failing status gives the prefix of the
        // write plus the status name; a raised error gives the exception's own text without
        // prefix, whatever its code here. Row names differ accordingly: "AccessDenied" is the
        // status, "access denied" the exception.
        const Setup none = [](sim::SimulatedBluetooth&) {
        };
        const Setup unreachable = [](sim::SimulatedBluetooth& s) {
            s.Inject(Op::Write, WithStatus(GattCommunicationStatus::Unreachable));
        };
        const Setup protocolError = [](sim::SimulatedBluetooth& s) {
            s.Inject(Op::Write, WithStatus(GattCommunicationStatus::ProtocolError));
        };
        const Setup accessDenied = [](sim::SimulatedBluetooth& s) {
            s.Inject(Op::Write, WithStatus(GattCommunicationStatus::AccessDenied));
        };
        const Setup invalidPdu = [](sim::SimulatedBluetooth& s) {
            s.Inject(Op::Write, Raise(platform::hresult::AttInvalidPdu, "The PDU was invalid."));
        };
        const Setup notPermitted = [](sim::SimulatedBluetooth& s) {
            s.Inject(Op::Write,
                     Raise(platform::hresult::AttWriteNotPermitted, "Write not permitted."));
        };
        const Setup denied = [](sim::SimulatedBluetooth& s) {
            s.Inject(Op::Write, Raise(platform::hresult::AccessDenied, "Access is denied."));
        };
        const Setup other = [](sim::SimulatedBluetooth& s) {
            s.Inject(Op::Write, Raise(platform::hresult::Timeout, "The wait timed out."));
        };
        // Crosses the eight outcomes with both kinds of write, sixteen rows. name() puts the kind
        // in front so that the two rows for one outcome can be told apart in the output.
        for (const bool configuration : {true, false}) {
            const QString prefix = configuration ? QStringLiteral("Write failed: ")
                                                 : QStringLiteral("Write WIFI Scan State failed: ");
            const char* what = configuration ? "configuration" : "scan";
            const auto name = [what](const char* c) {
                return QByteArray(what) + ": " + c;
            };
            QTest::newRow(name("success").constData())
                << configuration << none
                << (configuration ? QStringLiteral("Successfully wrote value to device")
                                  : QStringLiteral("Write WIFI Scan State succeeded"))
                << false;
            QTest::newRow(name("Unreachable").constData())
                << configuration << unreachable << prefix + "Unreachable" << true;
            QTest::newRow(name("ProtocolError").constData())
                << configuration << protocolError << prefix + "ProtocolError" << true;
            QTest::newRow(name("AccessDenied").constData())
                << configuration << accessDenied << prefix + "AccessDenied" << true;
            QTest::newRow(name("invalid PDU").constData())
                << configuration << invalidPdu << "The PDU was invalid." << true;
            QTest::newRow(name("write not permitted").constData())
                << configuration << notPermitted << "Write not permitted." << true;
            QTest::newRow(name("access denied").constData())
                << configuration << denied << "Access is denied." << true;
            QTest::newRow(name("another code").constData())
                << configuration << other << "The wait timed out." << true;
        }
    }

    void writeReports() {
        QFETCH(bool, configuration);
        QFETCH(Setup, setup);
        QFETCH(QString, message);
        QFETCH(bool, error);
        Harness h;
        auto page = h.DetachedPage();
        ConnectPage(page);
        setup(*h.sim);
        h.log.clear();
        page->SelectNetwork(protocol::TypedNetwork(QStringLiteral("Home-WiFi")));
        page->PasswordTextBox->setText(harness::kHomePassword);
        // The configuration goes the way of the operator, through the button, whose work continues
        // in the event loop; the scan request is awaited directly. Both lead to the QTRY below,
        // which goes on at once if the message is already there.
        if (configuration) {
            page->SetModeButton->click();
            QCOMPARE(page->ProgressText->text(), QStringLiteral("Connecting to WIFI..."));
        } else {
            CO_RUN([&]() -> QCoro::Task<> { co_await page->ScanWifi(); });
        }
        QTRY_VERIFY(!h.log.isEmpty());
        // Just the first entry is compared: a configuration write that fails is followed by a
        // second message about the join, which joinOutcomeOnTheStatusLine covers.
        QCOMPARE(h.log.first().text, message);
        QCOMPARE(h.log.first().type, error ? NotifyType::ErrorMessage : NotifyType::StatusMessage);
        if (configuration && error) {
            // The device never took the configuration, so nothing else would end the wait.
            QVERIFY(page->Progress->isHidden());
        }
    }

    void configurationBytes_data() {
        QTest::addColumn<QString>("ssid");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("written");
        // Layout of the bytes: 01, the name, a zero byte, the password, a zero byte. Here 48 6f 6d
        // 65 is "Home" and the eight bytes from 68 to the last 32 are "hunter22". Empty fields
        // keep their zero byte, so two empty ones give 01 00 00. The é of the last row becomes the
        // two bytes c3 a9.
        QTest::newRow("four and eight ASCII characters")
            << "Home"
            << "hunter22" << QByteArray::fromHex("01486f6d650068756e746572323200");
        QTest::newRow("empty password") << "Home"
                                        << "" << QByteArray::fromHex("01486f6d650000");
        QTest::newRow("empty name and password") << ""
                                                 << "" << QByteArray::fromHex("010000");
        QTest::newRow("name outside ASCII in UTF-8")
            << QStringLiteral("Caf\u00E9") << "pw" << QByteArray::fromHex("01436166c3a900707700");
    }

    void configurationBytes() {
        QFETCH(QString, ssid);
        QFETCH(QString, password);
        QFETCH(QByteArray, written);
        QStringList output;
        capturedOutput = &output;
        const auto previous = qInstallMessageHandler(CaptureOutput);

        Harness h;
        auto page = h.DetachedPage();
        ConnectPage(page);
        h.sim->ClearOperations();
        page->SelectNetwork(protocol::TypedNetwork(ssid));
        page->PasswordTextBox->setText(password);
        page->SetModeButton->click();
        QTRY_COMPARE(h.Ops(Op::Write, kConfig).size(), 1);
        QTRY_VERIFY(page->Progress->isHidden());  // the device answers with a final status

        qInstallMessageHandler(previous);
        capturedOutput = nullptr;
        // Kept as a bool because QCOMPARE would print both byte arrays on failure, and with them
        // the password.
        const bool matches = h.Ops(Op::Write, kConfig).first().value == written;
        QVERIFY2(matches, "the configuration written differs from the expected bytes");
        // An empty string is contained in any text, so the search makes sense just for a password
        // that has characters.
        if (!password.isEmpty()) {
            for (const QString& text : h.AllTexts() + output) {
                QVERIFY2(!text.contains(password), "the password reached an output");
            }
        }
        QCOMPARE(page->PasswordTextBox->echoMode(), QLineEdit::Password);
    }

    void accessPointModeWritesThreeZeroBytes() {
        Harness h;
        auto page = h.DetachedPage();
        ConnectPage(page);
        page->SelectNetwork(protocol::TypedNetwork(QStringLiteral("Home-WiFi")));
        page->PasswordTextBox->setText(QStringLiteral("secret"));
        h.sim->ClearOperations();
        CO_RUN([&]() -> QCoro::Task<> {
            co_await page->SetClientConnectionConfiguration(Configure::WifiMode::AccessPoint);
        });
        QCOMPARE(h.Ops(Op::Write, kConfig).first().value, QByteArray(3, '\0'));
    }

    // The operator may unmask the field to check what was typed; what is written is the same.
    void showPasswordToggle() {
        Harness h;
        auto page = h.DetachedPage();
        auto* show = page->findChild<QCheckBox*>(QStringLiteral("ShowPasswordCheckBox"));
        QVERIFY(show);
        QVERIFY(!show->isChecked());
        QCOMPARE(page->PasswordTextBox->echoMode(), QLineEdit::Password);
        show->click();
        QCOMPARE(page->PasswordTextBox->echoMode(), QLineEdit::Normal);
        show->click();
        QCOMPARE(page->PasswordTextBox->echoMode(), QLineEdit::Password);
    }

    // What a screen reader is told without being asked: the battery level as it arrives and
    // after each move of ten points, and how many networks a scan found.
    void spokenValues_data() {
        QTest::addColumn<QList<int>>("battery");
        QTest::addColumn<int>("networks");  // -1: no list read
        QTest::addColumn<QStringList>("heard");
        QTest::newRow("battery on arrival") << QList<int>{87} << -1 << QStringList{"Battery: 87%"};
        // The step is measured from the last value spoken, not the last received. From 87, the
        // values 86, 80 and 78 are 1, 7 and 9 points away and stay silent; 77 is 10 away and is
        // spoken. In the next row 50 is spoken, 55 is 5 away, and 61 is 11 from 50, so it is
        // spoken although it is 6 from 55.
        QTest::newRow("battery drifting")
            << QList<int>{87, 86, 80, 78, 77} << -1 << QStringList{"Battery: 87%", "Battery: 77%"};
        QTest::newRow("battery charging")
            << QList<int>{40, 50, 55, 61} << -1
            << QStringList{"Battery: 40%", "Battery: 50%", "Battery: 61%"};
        QTest::newRow("networks found") << QList<int>{} << 3 << QStringList{"3 networks found."};
        QTest::newRow("no network found") << QList<int>{} << 0 << QStringList{"0 networks found."};
    }
    void spokenValues() {
        QFETCH(QList<int>, battery);
        QFETCH(int, networks);
        QFETCH(QStringList, heard);
        Harness h;
        auto page = h.DetachedPage();
        QStringList announced;
        // The observer writes to a local list through a reference. It is taken off again before
        // the comparison, so it does not outlive that list when QCOMPARE returns early.
        pages::accessibility::ObserveAnnouncements([&](const QString& text) { announced << text; });
        const auto level = std::make_shared<FakeCharacteristic>(
            protocol::Utilities::ConvertShortToUuid(profile::BatteryLevelCharacteristic));
        for (const int percent : battery) {
            page->session->RouteCharacteristicValue(level, QByteArray(1, char(percent)));
        }
        if (networks >= 0) {
            QList<protocol::AccessPointRecord> list;
            for (int i = 0; i < networks; ++i) {
                list.append({QStringLiteral("Net-%1").arg(i), 80, 3, "Net"});
            }
            // Emitted by the test in the session's place, as if a list had been read; no device is
            // involved. An empty list is a real result that has to be announced, which is why -1
            // and not 0 stands for no list.
            Q_EMIT page->session->NetworksChanged(list);
        }
        pages::accessibility::ObserveAnnouncements(nullptr);
        QCOMPARE(announced, heard);
    }

    // With Show password on, the field no longer calls itself a password field, says so, and
    // still gives assistive technology nothing of the password.
    void shownPasswordAsAssistiveTechnologyMeetsIt_data() {
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("heard");
        QTest::newRow("masked") << false << "Password:" << QStringList{};
        QTest::newRow("shown") << true << "Password shown" << QStringList{"Password shown"};
    }
    void shownPasswordAsAssistiveTechnologyMeetsIt() {
        QFETCH(bool, shown);
        QFETCH(QString, name);
        QFETCH(QStringList, heard);
        Harness h;
        auto page = h.DetachedPage();
        const QString password = QStringLiteral("birdie2024");
        page->PasswordTextBox->setText(password);
        QStringList announced;
        pages::accessibility::ObserveAnnouncements([&](const QString& text) { announced << text; });
        // The box starts unchecked, so setChecked(false) changes nothing, no signal is sent and
        // the masked row expects silence.
        page->findChild<QCheckBox*>(QStringLiteral("ShowPasswordCheckBox"))->setChecked(shown);
        pages::accessibility::ObserveAnnouncements(nullptr);
        QCOMPARE(announced, heard);
        QAccessibleInterface* field = QAccessible::queryAccessibleInterface(page->PasswordTextBox);
        QVERIFY(field && field->textInterface());
        QCOMPARE(field->role(), QAccessible::EditableText);
        QCOMPARE(bool(field->state().passwordEdit), !shown);
        QCOMPARE(field->text(QAccessible::Name), name);
        // Asks for the text in three ways, since each is a separate call that could give the
        // password away: the value, the text from its start, and the piece from 2 to 5.
        const QString read = field->text(QAccessible::Value) + field->textInterface()->text(0, -1) +
                             field->textInterface()->text(2, 5);
        QCOMPARE(field->textInterface()->characterCount(), int(password.size()));
        // Tested character by character, which is stricter than looking for the whole password: a
        // fragment or a single letter let through fails. The length, ten here, may be known and
        // must be right.
        for (const QChar c : password) {
            QVERIFY2(!read.contains(c), qPrintable(read));
        }
    }

    void modeButtonWithoutConfigurationCharacteristicEndsTheWait() {
        Harness h;
        h.sim->RemoveCharacteristic(kId, kConfig);
        auto page = h.DetachedPage();
        ConnectPage(page);
        h.log.clear();
        page->SelectNetwork(protocol::TypedNetwork(QStringLiteral("Home-WiFi")));
        page->SetModeButton->click();
        // No QTRY here: with no characteristic to write to, the click has to start and end the
        // wait before it returns. Two messages result, one from the write step and one giving the
        // outcome of the join.
        QVERIFY(page->Progress->isHidden());
        QCOMPARE(h.Errors(),
                 (QStringList{"The launch monitor is not connected.",
                              "Home-WiFi: the launch monitor is not connected over Bluetooth."}));
        QVERIFY(h.Ops(Op::Write).isEmpty());
    }

    // ---- Page lifecycle --------------------------------------------------------------------

    void arrivalConnectsScansAndJoins_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("right password") << harness::kHomePassword << "Connected";
        QTest::newRow("wrong password") << "not it"
                                        << "Failed to Connect";
    }

    void arrivalConnectsScansAndJoins() {
        QFETCH(QString, password);
        QFETCH(QString, outcome);
        Harness h;
        auto page = h.Arrive();
        QVERIFY(page);
        QVERIFY(!page->Progress->isHidden());
        QCOMPARE(page->ProgressText->text(), QStringLiteral("Connecting to Bluetooth..."));
        QCOMPARE(page->SelectedDeviceRun->text(), harness::kDeviceName);
        QVERIFY(!page->SetModeButton->isEnabled());  // no network yet

        QTRY_COMPARE(page->ResultCollection->Count(), 3);
        QTRY_VERIFY(page->Progress->isHidden());
        QVERIFY(!page->WifiList->isHidden());
        QVERIFY(!page->SetWifiControls->isHidden());
        QCOMPARE(page->BatteryLevelRun->text(), QStringLiteral("87%"));
        QCOMPARE(page->StatusRun->text(), QStringLiteral("Idle"));
        QCOMPARE(h.Errors(), QStringList{});
        for (const char* step : {"Write WIFI Scan State succeeded", "Device scanning WIFI...",
                                 "Device scanned WIFI..."}) {
            QVERIFY2(h.Statuses().contains(QString::fromLatin1(step)), step);
        }

        // Selecting a row names its network; clearing the selection keeps the name.
        page->ResultsListView->setCurrentIndex(page->ResultCollection->index(0));
        QCOMPARE(page->SelectedSsidRun->text(), QStringLiteral("Home-WiFi"));
        QVERIFY(page->SetModeButton->isEnabled());
        page->ResultsListView->clearSelection();
        QCOMPARE(page->SelectedSsidRun->text(), QStringLiteral("Home-WiFi"));

        page->PasswordTextBox->setText(password);
        page->SetModeButton->click();
        QVERIFY(!page->Progress->isHidden());
        QCOMPARE(page->ProgressText->text(), QStringLiteral("Connecting to WIFI..."));
        QTRY_COMPARE(page->StatusRun->text(), outcome);
        QVERIFY(page->Progress->isHidden());
        // Expected with the wrong password too: the device takes the settings first and reports
        // the failed join afterwards as a status.
        QVERIFY(h.Statuses().contains(QStringLiteral("Successfully wrote value to device")));
    }

    void backButtonClosesTheDevice_data() {
        QTest::addColumn<bool>("resetFails");
        QTest::newRow("clean teardown") << false;
        QTest::newRow("teardown reports failure") << true;
    }

    void backButtonClosesTheDevice() {
        QFETCH(bool, resetFails);
        Harness h;
        // A weak reference watches the page without keeping it alive. The inner block ends the
        // test's own shared_ptr, so whatever still holds the page afterwards is the program, and
        // the page must be let go once its teardown is done.
        std::weak_ptr<Configure> weak;
        {
            auto page = h.Arrive();
            weak = page;
            QTRY_COMPARE(page->ResultCollection->Count(), 3);
            QTRY_VERIFY(page->Progress->isHidden());
            if (resetFails) {
                // Set once the page is up, so it hits the switching off of the scanner state and
                // not the subscription. The device has to be closed in both rows; the failing one
                // adds a message.
                h.sim->Inject(Op::WriteCccd, WithStatus(GattCommunicationStatus::Unreachable),
                              harness::Target(kScanner));
            }
            h.log.clear();
            page->BackButton->click();
        }
        QVERIFY(qobject_cast<Discover*>(h.root->PageFrame->Content().get()));
        QTRY_COMPARE(h.sim->OpenDevices(), 0);
        QCOMPARE(h.Errors(),
                 resetFails ? QStringList{"Error: Unable to reset app state"} : QStringList{});
        // The macro evaluates its expression anew on each try, so Drain runs each time before the
        // pointer is looked at. The inner parentheses make the comma an operator and not a
        // separator of macro arguments.
        QTRY_VERIFY((Harness::Drain(), weak.expired()));
    }

    void leavingWhileConnecting_data() {
        QTest::addColumn<Op>("slowOp");
        QTest::newRow("while opening") << Op::FromId;
        QTest::newRow("while asking for access") << Op::DeviceRequestAccess;
        QTest::newRow("while looking up characteristics") << Op::GetCharacteristicsForUuid;
        QTest::newRow("while subscribing") << Op::WriteCccd;
    }

    void leavingWhileConnecting() {
        QFETCH(Op, slowOp);
        Harness h;
        h.sim->Inject(slowOp, Delay(40, 1));
        if (slowOp == Op::WriteCccd) {
            // Subscriptions are not waited for: keep the sequence itself busy as well, and the
            // busy display up (a status other than "Connecting" would end it).
            h.sim->Inject(Op::GetCharacteristicsForUuid, Delay(40), harness::Target(kConfig));
            h.sim->SetValue(kId, kStatus, QByteArray::fromHex("010000"));
        }
        std::weak_ptr<Configure> weak;
        {
            auto page = h.Arrive();
            weak = page;
            // Leave the moment the slow operation is pending, while the sequence still runs.
            CO_RUN([&]() -> QCoro::Task<> {
                // An operation is in the record while its delay still runs, so seeing it there
                // means that it is pending. If it does not come, CO_VERIFY throws and CO_RUN
                // leaves the slot.
                const bool pending =
                    co_await cotest::WaitFor([&] { return !h.Ops(slowOp).isEmpty(); });
                CO_VERIFY(pending);
            });
            // The busy display sits below the back button, which stays usable throughout.
            QVERIFY(!page->Progress->isHidden());
            QVERIFY(page->BackButton->isEnabled());
            QVERIFY(page->BackButton->isVisible());
            QVERIFY(!page->Progress->geometry().intersects(page->BackButton->geometry()));
            page->BackButton->click();
        }
        QVERIFY(qobject_cast<Discover*>(h.root->PageFrame->Content().get()));
        // The interrupted sequence may hold the page until its slow operation is answered, but not
        // for good: after that the page has to be destroyed.
        QTRY_VERIFY((Harness::Drain(), weak.expired()));
        QCOMPARE(h.sim->OpenDevices(), 0);
        QVERIFY(h.Ops(Op::Write).isEmpty());  // no scan for a page that has been left
        // The operator's own cancel is no fault: nothing red on the page shown next.
        QCOMPARE(h.Errors(), QStringList{});
        // An opening already under way still delivers its device after the page has been left. Had
        // the sequence gone on with it, an access request would be the next step in the record.
        if (slowOp == Op::FromId) {
            // The device that finished opening after the teardown was closed at once.
            QVERIFY(h.Ops(Op::DeviceRequestAccess).isEmpty());
        }
    }

    // ---- Faults seen in use -----------------------------------------------------------------

    // Quitting ends the event loop with the page on show; the program closes the page before it
    // ends, so the launch monitor is not left subscribed and connected.
    void quittingClosesTheDevice_data() {
        QTest::addColumn<bool>("stillConnecting");
        QTest::newRow("networks listed") << false;
        QTest::newRow("while connecting") << true;
    }

    void quittingClosesTheDevice() {
        QFETCH(bool, stillConnecting);
        Harness h;
        if (stillConnecting) {
            // Delays the configuration lookup, which comes late in the sequence, so the device is
            // open and the sequence still busy when Close is called.
            h.sim->Inject(Op::GetCharacteristicsForUuid, Delay(200), harness::Target(kConfig));
        }
        auto page = h.Arrive();
        if (stillConnecting) {
            QTRY_COMPARE(h.sim->OpenDevices(), 1);
        } else {
            QTRY_COMPARE(page->ResultCollection->Count(), 3);
        }
        h.root->Close(std::chrono::seconds(3));
        // Compared at once, without QTRY: Close has to have finished the teardown when it returns,
        // as no event loop can be counted on to do the rest.
        QCOMPARE(h.sim->OpenDevices(), 0);
    }

    // A failed scan ends its wait, and the operator can scan again without leaving the page.
    void scanAgainAfterAFailedScan() {
        Harness h;
        auto page = h.Arrive();
        QTRY_COMPARE(page->ResultCollection->Count(), 3);
        QTRY_VERIFY(page->Progress->isHidden());
        QVERIFY(page->ScanAgainButton->isVisible());
        QVERIFY(page->ScanAgainButton->isEnabled());
        h.sim->ClearOperations();
        h.log.clear();

        // The notifications play a scan that starts (02) and fails (04), with no request from the
        // page. Waiting for the display to appear first proves that the 04 ended this wait.
        h.sim->Notify(kId, kScanner, QByteArray::fromHex("02"));
        QTRY_VERIFY(!page->Progress->isHidden());
        h.sim->Notify(kId, kScanner, QByteArray::fromHex("04"));
        QTRY_VERIFY(page->Progress->isHidden());
        QCOMPARE(h.Errors(), QStringList{"Device failed to scan WIFI..."});

        page->ScanAgainButton->click();
        QTRY_COMPARE(h.Ops(Op::Write, kScanner).size(), 1);
        QCOMPARE(h.Ops(Op::Write, kScanner).first().value, QByteArray::fromHex("01"));
        // The three rows may still be those of the first scan, so the new message, looked for in a
        // log cleared above, is what shows that a second scan finished.
        QTRY_VERIFY(h.Statuses().contains(QStringLiteral("Device scanned WIFI...")));
        QTRY_COMPARE(page->ResultCollection->Count(), 3);
        QTRY_VERIFY(page->Progress->isHidden());
    }

    void scanAgainNeedsAScanner() {
        Harness h;
        h.sim->RemoveCharacteristic(kId, kScanner);
        auto page = h.Arrive();
        QTRY_VERIFY(page->Progress->isHidden());
        QTRY_VERIFY(page->ScanAgainButton->isVisible());
        QVERIFY(!page->ScanAgainButton->isEnabled());
    }

    // The link drops on the page: the wait ends, the page says so in red, and Back then leaves
    // without a failed teardown.
    void lostLinkOnThePage_data() {
        QTest::addColumn<bool>("joining");
        QTest::addColumn<bool>("radioOff");
        QTest::newRow("device gone while joining") << true << false;
        QTest::newRow("device gone while idle") << false << false;
        QTest::newRow("radio off while idle") << false << true;
    }

    void lostLinkOnThePage() {
        QFETCH(bool, joining);
        QFETCH(bool, radioOff);
        sim::Timing timing;
        timing.joinMs = 5000;  // "Connecting" until the device goes
        Harness h(timing);
        auto page = h.Arrive();
        QTRY_COMPARE(page->ResultCollection->Count(), 3);
        QTRY_VERIFY(page->Progress->isHidden());
        if (joining) {
            page->ResultsListView->setCurrentIndex(page->ResultCollection->index(0));
            page->PasswordTextBox->setText(harness::kHomePassword);
            page->SetModeButton->click();
            QTRY_COMPARE(page->StatusRun->text(), QStringLiteral("Connecting"));
            QVERIFY(!page->Progress->isHidden());
        }
        h.log.clear();
        // Losing the radio and losing the device have to look the same to the operator: one
        // message, with a second naming the network if a join was under way.
        if (radioOff) {
            h.sim->SetRadioOn(false);
        } else {
            h.sim->RemoveDevice(kId);
        }
        QStringList told{"The launch monitor disconnected."};
        if (joining) {
            told << "Home-WiFi: the launch monitor got the settings, then disconnected.";
        }
        QTRY_COMPARE(h.Errors(), told);
        QVERIFY(page->Progress->isHidden());
        QVERIFY(!page->ScanAgainButton->isEnabled());

        page->BackButton->click();
        QVERIFY(qobject_cast<Discover*>(h.root->PageFrame->Content().get()));
        SettleEvents();
        // The list is unchanged after Back: there is no link left on which to switch the
        // subscriptions off, and that must not be reported as a failed reset.
        QCOMPARE(h.Errors(), told);
        QCOMPARE(h.sim->OpenDevices(), 0);
    }

    // The outcome of a join in colour: a failure never reads like success.
    void wifiStatusColour_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("colour");  // "green", "red" or "" for the page's own
        QTest::newRow("Connected") << QByteArray::fromHex("020000") << "green";
        QTest::newRow("Failed to Connect") << QByteArray::fromHex("030000") << "red";
        QTest::newRow("Error") << QByteArray::fromHex("040000") << "red";
        QTest::newRow("Connecting") << QByteArray::fromHex("010000") << "";
        QTest::newRow("Idle") << QByteArray::fromHex("000000") << "";
        QTest::newRow("Unknown") << QByteArray::fromHex("0A0000") << "";
    }

    void wifiStatusColour() {
        QFETCH(QByteArray, value);
        QFETCH(QString, colour);
        Harness h;
        auto page = h.DetachedPage();
        const auto status = std::make_shared<FakeCharacteristic>(kStatus);
        // From the other colour first, so that a colour left behind shows.
        page->session->RouteCharacteristicValue(
            status, QByteArray::fromHex(colour == QStringLiteral("red") ? "020000" : "030000"));
        page->session->RouteCharacteristicValue(status, value);

        // The colour the line draws its text in; it may follow the text by a frame.
        const auto shown = [&] {
            return page->StatusRun->palette().color(page->StatusRun->foregroundRole());
        };
        const QColor plain = page->palette().color(QPalette::WindowText);
        if (colour.isEmpty()) {
            QTRY_COMPARE(shown(), plain);
        } else if (colour == QStringLiteral("green")) {
            // Judged by hue and not by an exact value, so the shade may change: green has to be
            // more than twice the red part, and the reverse for red. The comparison with plain
            // rules out the page's ordinary text colour.
            QTRY_VERIFY2(shown().green() > 2 * shown().red() && shown() != plain, "not green");
        } else {
            QTRY_VERIFY2(shown().red() > 2 * shown().green() && shown() != plain, "not red");
        }
    }

    // A theme switched while the line shows an outcome: the outcome's colour is made anew for it
    // and still reads on the new background.
    void wifiStatusColourFollowsTheTheme_data() {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("green");
        QTest::newRow("Connected") << QByteArray::fromHex("020000") << true;
        QTest::newRow("Error") << QByteArray::fromHex("040000") << false;
    }

    void wifiStatusColourFollowsTheTheme() {
        QFETCH(QByteArray, value);
        QFETCH(bool, green);
        Harness h;
        auto page = h.DetachedPage();
        page->session->RouteCharacteristicValue(std::make_shared<FakeCharacteristic>(kStatus),
                                                value);
        const auto shown = [&] {
            return page->StatusRun->palette().color(page->StatusRun->foregroundRole());
        };
        const QColor light = shown();

        QPalette dark = page->palette();
        dark.setColor(QPalette::Window, QColor(32, 32, 32));
        dark.setColor(QPalette::WindowText, QColor(224, 224, 224));
        page->setPalette(dark);

        const QColor now = shown();
        QVERIFY(now != light);
        // Window is (32, 32, 32), lightness 32, so the text needs more than 64: a dark shade made
        // for a light background would fail. Then the hue is checked, and last that the line's own
        // palette took over the new background.
        QVERIFY2(now.lightness() > 2 * dark.color(QPalette::Window).lightness(),
                 qPrintable(now.name()));
        QVERIFY(green ? now.green() > now.red() : now.red() > now.green());
        QCOMPARE(page->StatusRun->palette().color(QPalette::Window), QColor(32, 32, 32));
    }

    // Rows that show alike are each sent in the bytes the device listed them with: the picked
    // row's, not the first row that shows the same name.
    void lookAlikeRowsAreSentAsListed_data() {
        QTest::addColumn<QList<QByteArray>>("listed");
        QTest::addColumn<int>("picked");
        // With the plain "Home" below, four different byte strings but two visible names. c3 a9
        // and e9 both show as é, and the leading ef bb bf does not show, so the bytes cannot be
        // won back from the text of a row.
        const QByteArray utf8 = QByteArray::fromHex("436166c3a9");         // "Café" in UTF-8
        const QByteArray latin1 = QByteArray::fromHex("436166e9");         // one byte per character
        const QByteArray marked = QByteArray::fromHex("efbbbf") + "Home";  // a byte order mark
        QTest::newRow("Café UTF-8, first of two") << QList{utf8, latin1} << 0;
        QTest::newRow("Café Latin-1, second of two") << QList{utf8, latin1} << 1;
        QTest::newRow("Café UTF-8, second of two") << QList{latin1, utf8} << 1;
        QTest::newRow("Home with a mark, second") << QList<QByteArray>{"Home", marked} << 1;
        QTest::newRow("Home, second after a marked one") << QList<QByteArray>{marked, "Home"} << 1;
    }
    void lookAlikeRowsAreSentAsListed() {
        QFETCH(QList<QByteArray>, listed);
        QFETCH(int, picked);
        QList<sim::AccessPoint> accessPoints;
        for (const QByteArray& name : listed) {
            accessPoints.append({name, 150, 3, QStringLiteral("pw")});
        }
        Harness h(sim::Timing::Instant(), accessPoints);
        auto page = h.Arrive();
        QTRY_COMPARE(page->ResultCollection->Count(), listed.size());
        QTRY_VERIFY(page->Progress->isHidden());
        const QString shown = page->ResultCollection->index(0).data().toString();
        // Makes sure the two rows do look alike; otherwise the test would pass without testing
        // anything.
        QCOMPARE(page->ResultCollection->index(1).data().toString(), shown);
        page->ResultsListView->setCurrentIndex(page->ResultCollection->index(picked));
        QCOMPARE(page->SelectedSsidRun->text(), shown);
        page->PasswordTextBox->setText(QStringLiteral("pw"));
        h.sim->ClearOperations();
        page->SetModeButton->click();
        QTRY_COMPARE(h.Ops(Op::Write, kConfig).size(), 1);
        // For the Latin-1 row the bytes are 01 43 61 66 e9 00 70 77 00: the name as listed, not
        // encoded again from the shown text. The tail is given its length of 4 because it starts
        // with a zero byte.
        QCOMPARE(h.Ops(Op::Write, kConfig).first().value,
                 QByteArray(1, '\x01') + listed[picked] + QByteArray("\0pw\0", 4));
    }

    // A network picked while the device joins another does not take the other's place on the
    // "Network:" line until that join is over.
    // "Network:" is the next network to send; the one joined is shown beside the result.
    void networkLineShowsThePickAndTheJoinedNetworkItsOwnLine() {
        sim::Timing timing;
        timing.joinMs = 300;
        Harness h(timing);
        auto page = h.Arrive();
        QTRY_COMPARE(page->ResultCollection->Count(), 3);
        QTRY_VERIFY(page->Progress->isHidden());
        page->ResultsListView->setCurrentIndex(page->ResultCollection->index(0));
        page->PasswordTextBox->setText(harness::kHomePassword);
        page->SetModeButton->click();
        QTRY_COMPARE(page->StatusRun->text(), QStringLiteral("Connecting"));
        QCOMPARE(page->JoinedNetworkRun->text(), QStringLiteral("Home-WiFi"));

        // A pick shows in SelectedSsidRun at once, also during a join. JoinedNetworkRun and the
        // final message stay with the network that was sent, so the result is not put down to the
        // wrong one.
        page->ResultsListView->setCurrentIndex(page->ResultCollection->index(1));
        QCOMPARE(page->SelectedSsidRun->text(), QStringLiteral("Cafe"));
        QTRY_COMPARE(page->StatusRun->text(), QStringLiteral("Connected"));
        QCOMPARE(page->JoinedNetworkRun->text(), QStringLiteral("Home-WiFi"));
        QCOMPARE(h.root->StatusBlock->text(),
                 QStringLiteral("Home-WiFi: the launch monitor is connected."));
        const auto written = h.Ops(Op::Write, kConfig);
        QCOMPARE(written.size(), 1);
        // Eleven bytes: 01, the nine of "Home-WiFi" and the zero byte, which rules out a longer
        // name with the same start. One write in all: picking "Cafe" sent nothing.
        QVERIFY(written.first().value.startsWith(QByteArray("\x01Home-WiFi\0", 11)));

        // A new list: the old pick is gone with its row, and nothing is sent until a new one.
        page->ScanAgainButton->click();
        // The second one: the request made on arrival is still in the record, which this test does
        // not clear.
        QTRY_VERIFY(h.Ops(Op::Write, kScanner).size() == 2);
        QTRY_VERIFY(page->SelectedSsidRun->text().isEmpty());
        QVERIFY(!page->SetModeButton->isEnabled());
        QCOMPARE(page->JoinedNetworkRun->text(), QStringLiteral("Home-WiFi"));
    }

    // How a join ended is the status line's last word, in its colour, after the messages of the
    // steps that led to it.
    void joinOutcomeOnTheStatusLine_data() {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QStringList>("messages");
        QTest::addColumn<bool>("error");
        const Setup none = [](sim::SimulatedBluetooth&) {
        };
        const QString written = QStringLiteral("Successfully wrote value to device");
        QTest::newRow("joined") << none << harness::kHomePassword
                                << QStringList{written,
                                               "Home-WiFi: the launch monitor is connected."}
                                << false;
        QTest::newRow("wrong password")
            << none << "not it"
            << QStringList{written,
                           "Home-WiFi: the launch monitor could not connect. Check the password."}
            << true;
        // The simulated device knows no such network and reports "Error".
        QTest::newRow("device reports Error")
            << none << "Nowhere"
            << QStringList{written,
                           "Nowhere: the launch monitor could not connect. It reports: Error."}
            << true;
        QTest::newRow("write refused")
            << Setup([](sim::SimulatedBluetooth& s) {
                   s.Inject(Op::Write, WithStatus(GattCommunicationStatus::ProtocolError));
               })
            << harness::kHomePassword
            << QStringList{"Write failed: ProtocolError",
                           "Home-WiFi: the settings could not be sent to the launch monitor."}
            << true;
        QTest::newRow("write raised")
            << Setup([](sim::SimulatedBluetooth& s) {
                   s.Inject(Op::Write, Raise(platform::hresult::AccessDenied, "Access is denied."));
               })
            << harness::kHomePassword
            << QStringList{"Access is denied.",
                           "Home-WiFi: the settings could not be sent to the launch monitor."}
            << true;
    }

    void joinOutcomeOnTheStatusLine() {
        QFETCH(Setup, setup);
        QFETCH(QString, password);
        QFETCH(QStringList, messages);
        QFETCH(bool, error);
        Harness h;
        auto page = h.Arrive();
        QTRY_COMPARE(page->ResultCollection->Count(), 3);
        QTRY_VERIFY(page->Progress->isHidden());
        // The setup comes after the first scan because its write faults name no target: earlier
        // they would have failed the scan request.
        setup(*h.sim);
        if (password == QStringLiteral("Nowhere")) {
            page->SelectNetwork(protocol::TypedNetwork(password));
        } else {
            page->ResultsListView->setCurrentIndex(page->ResultCollection->index(0));
        }
        page->PasswordTextBox->setText(password);
        h.log.clear();
        page->SetModeButton->click();
        // Within the device's answer, never the join deadline.
        QTRY_COMPARE_WITH_TIMEOUT(h.AllTexts(), messages, 5000);
        QCOMPARE(h.log.last().type, error ? NotifyType::ErrorMessage : NotifyType::StatusMessage);
        QCOMPARE(h.root->StatusBlock->text(), messages.last());
        QVERIFY(page->Progress->isHidden());
        // Back keeps the outcome on the line: no green left over from the steps.
        page->BackButton->click();
        SettleEvents();
        QCOMPARE(h.root->StatusBlock->text(), messages.last());
        QCOMPARE(h.log.last().type, error ? NotifyType::ErrorMessage : NotifyType::StatusMessage);
    }

    // Connect is for a network: one picked from the list or named under "Other network…".
    void connectNeedsANetwork_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("security");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("nothing picked") << QString() << -1 << false << QByteArray();
        // The literal is cut in pieces because a hex escape takes all hex digits that follow:
        // \x01C and \xBCd would each be read as one escape. Length: 1, then 9 for "Clubhaus ", 1
        // for S, 2 for ü and 1 for d make 14; zero, p, w and zero make 18.
        QTest::newRow("hidden network, WPA2") << QStringLiteral("Clubhaus Süd") << 3 << true
                                              << QByteArray(
                                                     "\x01"
                                                     "Clubhaus S\xC3\xBC"
                                                     "d\0pw\0",
                                                     18);
        // "pw" is in the password field in this row too, yet the bytes end in two zeros: for
        // security 0 the password is left out.
        QTest::newRow("hidden open network takes no password")
            << QStringLiteral("Range") << 0 << true << QByteArray("\x01Range\0\0", 8);
        // Where nothing is picked, -1 keeps the fields for another network closed; this row opens
        // them and ends with an empty name, a different way to having no network.
        QTest::newRow("name typed and cleared") << QStringLiteral("") << 3 << false << QByteArray();
    }

    void connectNeedsANetwork() {
        QFETCH(QString, typed);
        QFETCH(int, security);
        QFETCH(bool, enabled);
        QFETCH(QByteArray, sent);
        Harness h;
        auto page = h.Arrive();
        QTRY_COMPARE(page->ResultCollection->Count(), 3);
        QTRY_VERIFY(page->Progress->isHidden());
        QVERIFY(!page->SetModeButton->isEnabled());
        QVERIFY(page->OtherNetworkTextBox->isHidden());
        page->PasswordTextBox->setText(QStringLiteral("pw"));
        if (security >= 0) {
            page->OtherNetworkButton->click();
            QVERIFY(page->OtherNetworkTextBox->isVisible());
            QVERIFY(page->OtherNetworkTextBox->hasFocus());
            page->OtherSecurityBox->setCurrentIndex(page->OtherSecurityBox->findData(security));
            // For the row with the empty name a letter is put in and taken out again, so that the
            // button is seen to follow a change back to empty and not just the starting state.
            page->OtherNetworkTextBox->insert(typed.isEmpty() ? QStringLiteral("x") : typed);
            if (typed.isEmpty()) {
                page->OtherNetworkTextBox->clear();
            } else {
                QCOMPARE(page->SelectedSsidRun->text(), typed);
            }
        }
        QCOMPARE(page->SetModeButton->isEnabled(), enabled);
        QTest::mouseClick(page->SetModeButton, Qt::LeftButton);
        if (!enabled) {
            SettleEvents();
            QVERIFY(h.Ops(Op::Write, kConfig).isEmpty());
            QVERIFY(page->Progress->isHidden());
            return;
        }
        QTRY_COMPARE(h.Ops(Op::Write, kConfig).size(), 1);
        QCOMPARE(h.Ops(Op::Write, kConfig).first().value, sent);
        // Picking a listed row instead puts the typed name away.
        page->ResultsListView->setCurrentIndex(page->ResultCollection->index(1));
        QVERIFY(page->OtherNetworkTextBox->isHidden());
        QCOMPARE(page->SelectedSsidRun->text(), QStringLiteral("Cafe"));
    }

    // The scan is asked for only once its end can be heard: a slow scanner subscription delays
    // the request instead of losing the device's notifications to it.
    void scanWaitsForItsSubscription_data() {
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<bool>("fails");
        QTest::newRow("subscription at once") << 0 << false;
        QTest::newRow("slow subscription") << 400 << false;
        QTest::newRow("slow subscription that fails") << 400 << true;
    }

    void scanWaitsForItsSubscription() {
        QFETCH(int, delayMs);
        QFETCH(bool, fails);
        Harness h;
        sim::Fault slow = Delay(delayMs);
        if (fails) {
            slow.status = GattCommunicationStatus::ProtocolError;
        }
        h.sim->Inject(Op::WriteCccd, slow, harness::Target(kScanner));
        auto page = h.Arrive();
        if (fails) {
            // If the end of a scan could not be heard, the wait would have nothing to end it; so
            // no request is sent, the reason is given and the display is taken down.
            QTRY_VERIFY_WITH_TIMEOUT(
                h.Errors().contains(QStringLiteral(
                    "The launch monitor cannot report its scan: its scanner state could not be "
                    "subscribed to.")),
                5000);
            QVERIFY(h.Ops(Op::Write, kScanner).isEmpty());
            QTRY_VERIFY(page->Progress->isHidden());
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(page->ResultCollection->Count(), 3, 5000);
        const QStringList texts = h.AllTexts();
        const auto subscribed =
            texts.lastIndexOf(QStringLiteral("Successfully subscribed for value changes"));
        QVERIFY(subscribed >= 0);
        // The last subscription message has to stand before the first one about the scan. Should
        // the scan message be absent, indexOf gives -1 and the check fails as well.
        QVERIFY2(subscribed < texts.indexOf(QStringLiteral("Write WIFI Scan State succeeded")),
                 qPrintable(texts.join(u'|')));
        QCOMPARE(h.Ops(Op::Write, kScanner).size(), 1);
    }

    // A Wi-Fi status that cannot be followed is said at once, and a join still goes out and
    // is polled for its result, with the wait saying so.
    void unfollowedWifiStatus_data() {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QStringList>("errors");
        QTest::addColumn<QString>("outcome");
        const QString joined = QStringLiteral("Home-WiFi: the launch monitor is connected.");
        QTest::newRow("lookup Unreachable")
            << Setup([](sim::SimulatedBluetooth& s) {
                   sim::Fault once = WithStatus(GattCommunicationStatus::Unreachable);
                   // Once, so that the lookup fails during the connect but works when the page
                   // asks again during the join; hence the outcome is still "connected". With the
                   // characteristic removed in the next row, later attempts find nothing either
                   // and the outcome stays unknown.
                   once.times = 1;
                   s.Inject(Op::GetCharacteristicsForUuid, once, harness::Target(kStatus));
               })
            << QStringList{"Device unreachable",
                           "Cannot follow the launch monitor's Wi-Fi status: Unreachable"}
            << joined;
        QTest::newRow("characteristic missing")
            << Setup([](sim::SimulatedBluetooth& s) { s.RemoveCharacteristic(kId, kStatus); })
            << QStringList{"Cannot get WIFI Status characteristic",
                           "Cannot follow the launch monitor's Wi-Fi status: the launch monitor "
                           "has no such characteristic"}
            << QStringLiteral(
                   "Home-WiFi: the launch monitor took the settings but did not say "
                   "whether it connected.");
        QTest::newRow("no properties")
            << Setup([](sim::SimulatedBluetooth& s) {
                   s.SetCharacteristicProperties(kId, kStatus, GattCharacteristicProperties::Read);
               })
            << QStringList{"Cannot follow the launch monitor's Wi-Fi status: it does not report "
                           "changes"}
            << joined;
        QTest::newRow("first read ProtocolError") << Setup([](sim::SimulatedBluetooth& s) {
            sim::Fault once = WithStatus(GattCommunicationStatus::ProtocolError);
            once.times = 1;
            s.Inject(Op::Read, once, harness::Target(kStatus));
        }) << QStringList{"Cannot follow the launch monitor's Wi-Fi status: ProtocolError"}
                                                  << joined;
        // Reading still works here, and polling needs no more: the subscription is refused, yet
        // the result of the join is found.
        QTest::newRow("subscription AccessDenied")
            << Setup([](sim::SimulatedBluetooth& s) {
                   s.Inject(Op::WriteCccd, WithStatus(GattCommunicationStatus::AccessDenied),
                            harness::Target(kStatus));
               })
            << QStringList{"Error registering for value changes: AccessDenied",
                           "Cannot follow the launch monitor's Wi-Fi status: AccessDenied"}
            << joined;
        QTest::newRow("subscription raised") << Setup([](sim::SimulatedBluetooth& s) {
            s.Inject(Op::WriteCccd, Raise(platform::hresult::Fail, "boom"),
                     harness::Target(kStatus));
        }) << QStringList{"boom", "Cannot follow the launch monitor's Wi-Fi status: boom"}
                                             << joined;
    }

    void unfollowedWifiStatus() {
        QFETCH(Setup, setup);
        QFETCH(QStringList, errors);
        QFETCH(QString, outcome);
        Harness h;
        setup(*h.sim);
        auto page = h.Arrive();
        // Short times, so that the row which gets no result gives up well within the 5000 ms
        // allowed below. Set right after arrival, before the join that needs them.
        page->session->SetTimings({std::chrono::milliseconds(200), std::chrono::milliseconds(2000),
                                   provisioning::kScanResultDeadline});
        QTRY_COMPARE_WITH_TIMEOUT(h.Errors(), errors, 5000);
        QTRY_COMPARE(page->ResultCollection->Count(), 3);
        QTRY_VERIFY(page->Progress->isHidden());
        page->ResultsListView->setCurrentIndex(page->ResultCollection->index(0));
        page->PasswordTextBox->setText(harness::kHomePassword);
        page->SetModeButton->click();
        QVERIFY(!page->Progress->isHidden());
        QCOMPARE(
            page->ProgressText->text(),
            QStringLiteral("Connecting to WIFI... (the launch monitor is asked every second)"));
        QTRY_COMPARE_WITH_TIMEOUT(h.root->StatusBlock->text(), outcome, 5000);
        QVERIFY(page->Progress->isHidden());
    }

    // An error stays on the status line until its own step or the operator's next action
    // supersedes it; every message, shown or not, is kept in the Details list.
    void errorsStayUntilSuperseded_data() {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("battery");
        QTest::newRow("battery read ProtocolError") << Setup([](sim::SimulatedBluetooth& s) {
            s.Inject(Op::Read, WithStatus(GattCommunicationStatus::ProtocolError),
                     harness::Target(harness::BatteryLevel()));
        }) << "Read failed: ProtocolError"
                                                    << "could not be read";
        QTest::newRow("battery value malformed") << Setup([](sim::SimulatedBluetooth& s) {
            s.SetValue(kId, harness::BatteryLevel(), QByteArray::fromHex("5701"));
        }) << "Could not parse battery level"
                                                 << "could not be read";
        QTest::newRow("battery subscription ProtocolError")
            << Setup([](sim::SimulatedBluetooth& s) {
                   s.Inject(Op::WriteCccd, WithStatus(GattCommunicationStatus::ProtocolError),
                            harness::Target(harness::BatteryLevel()));
               })
            << "Error registering for value changes: ProtocolError"
            << "87%";
        QTest::newRow("status value malformed") << Setup([](sim::SimulatedBluetooth& s) {
            s.SetValue(kId, kStatus, QByteArray::fromHex("01"));
        }) << "Could not parse launch monitor connection status"
                                                << "87%";
        QTest::newRow("scan request refused") << Setup([](sim::SimulatedBluetooth& s) {
            s.Inject(Op::Write, WithStatus(GattCommunicationStatus::ProtocolError),
                     harness::Target(kScanner));
        }) << "Write WIFI Scan State failed: ProtocolError"
                                              << "87%";
    }

    void errorsStayUntilSuperseded() {
        QFETCH(Setup, setup);
        QFETCH(QString, error);
        QFETCH(QString, battery);
        Harness h;
        setup(*h.sim);
        auto page = h.Arrive();
        QTRY_VERIFY_WITH_TIMEOUT(h.Errors().contains(error), 5000);
        // Everything after it has happened: the scan is over or was never started.
        QTRY_VERIFY_WITH_TIMEOUT(
            page->Progress->isHidden() && !h.Ops(Op::Write, kScanner).isEmpty(), 5000);
        SettleEvents();
        // Good news has been logged too, in the battery rows after the error; it has to leave the
        // line alone, in text, accessible description and colour.
        QVERIFY(h.Statuses().contains(QStringLiteral("Successfully subscribed for value changes")));
        QCOMPARE(h.root->StatusBlock->text(), error);
        QCOMPARE(h.root->StatusBlock->accessibleDescription(), QStringLiteral("Error"));
        QCOMPARE(h.root->StatusBorder->palette().color(QPalette::Window),
                 StatusColoursFor(NotifyType::ErrorMessage, h.root->palette()).background);
        QCOMPARE(page->BatteryLevelRun->text(), battery);

        // The Details list has it all, in order, each with its time and kind; closed until asked.
        QListWidget* details = h.root->DetailsList;
        QVERIFY(details->isHidden());
        // h.log and the list get the same messages, so the counts match and entry i of one is
        // entry i of the other.
        QCOMPARE(details->count(), h.log.size());
        // An entry looks like "12:34:56.789  Error: Read failed: ProtocolError", with two spaces
        // after the time. Those two spaces are used again below, so that the word Error inside a
        // message is not taken for the kind.
        const QRegularExpression entry(
            QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3}  (Error|Information): "));
        for (int i = 0; i < details->count(); ++i) {
            const QString text = details->item(i)->text();
            QVERIFY2(entry.match(text).hasMatch(), qPrintable(text));
            QVERIFY2(text.endsWith(h.log.at(i).text), qPrintable(text));
            QCOMPARE(text.contains(QStringLiteral("  Error: ")),
                     h.log.at(i).type == NotifyType::ErrorMessage);
        }
        h.root->activateWindow();
        QTest::keyClick(h.root, Qt::Key_D, Qt::ControlModifier);
        QTRY_VERIFY(details->isVisible());
        QCOMPARE(details->accessibleName(), QStringLiteral("Details"));

        // The operator's next step is news: its messages take the line again.
        if (!page->ResultCollection->Count()) {
            page->SelectNetwork(protocol::TypedNetwork(QStringLiteral("Home-WiFi")));
        } else {
            page->ResultsListView->setCurrentIndex(page->ResultCollection->index(0));
        }
        page->PasswordTextBox->setText(harness::kHomePassword);
        page->SetModeButton->click();
        QTRY_COMPARE_WITH_TIMEOUT(h.root->StatusBlock->text(),
                                  QStringLiteral("Home-WiFi: the launch monitor is connected."),
                                  5000);
        QCOMPARE(h.root->StatusBlock->accessibleDescription(), QStringLiteral("Information"));
    }

private:
    // Runs the awaitable Settle for slots, which are not coroutines. It stands in a plain private
    // section, so QtTest does not take it for a test.
    static void SettleEvents() {
        (void)cotest::Run([]() -> QCoro::Task<> { co_await harness::Settle(); });
    }
};

// Creates the application object, which the widgets need, and runs the slots. The moc output is
// included below because the Q_OBJECT class is defined in this .cpp file and not in a header.
QTEST_MAIN(TestConfigure)
#include "test_configure.moc"
