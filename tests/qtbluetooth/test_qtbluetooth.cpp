// The Qt Bluetooth backend against the mock BlueZ: Qt's own BlueZ D-Bus code runs unchanged, so
// these tests cover the mapping of Qt's signals and errors onto the platform interfaces.

#include "CoTest.h"
#include "MockBluez.h"
#include "models/BluetoothLEDeviceDisplay.h"
#include "platform/PlatformException.h"
#include "platform/qtbluetooth/QtBluetooth.h"
#include "platform/qtbluetooth/QtBluetoothInternal.h"
#include "protocol/GattProfile.h"

#include <QBluetoothUuid>
#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QThread>
#include <QtTest>

using namespace platform;
using mockbluez::LaunchMonitor;
using mockbluez::PairedLaunchMonitor;
namespace profile = protocol::profile;

namespace {

// The QBluetoothUuid step widens a 16-bit number to the full 128-bit form on the Bluetooth base,
// so that it can be compared with the UUIDs the mock is steered by. The battery level comes out as
// 00002a19-0000-1000-8000-00805f9b34fb, the same value as mockbluez::BatteryLevel.
const QUuid kBatteryService = QUuid(QBluetoothUuid(quint16(profile::BatteryService)));
const QUuid kBatteryLevel = QUuid(QBluetoothUuid(quint16(profile::BatteryLevelCharacteristic)));
const QString kSpeaker = QStringLiteral("5A:11:0C:0F:FE:E0");

using Records = QHash<QString, std::shared_ptr<DeviceInformation>>;

// One discovery pass: every record reported until the enumeration completed.
// WaitFor conditions capture by reference: GCC 12 can destroy a lambda temporary in a co_await
// expression twice, which would drop a captured shared_ptr's count once too often.
QCoro::Task<Records> Discover(std::shared_ptr<BluetoothBackend> backend) {
    auto watcher = backend->CreateWatcher({}, {}, DeviceInformationKind::AssociationEndpoint);
    // The map and the flag live on the heap and the handlers hold their own references, so a
    // handler that runs after this coroutine has ended still writes to valid memory.
    auto found = std::make_shared<Records>();
    auto completed = std::make_shared<bool>(false);
    watcher->Added.Add([found](auto, std::shared_ptr<DeviceInformation> info) {
        // Keyed by id, so a device reported twice leaves one entry, the later record. The size of
        // the result therefore counts distinct devices, not reports.
        found->insert(info->Id(), info);
    });
    watcher->EnumerationCompleted.Add([completed](auto) { *completed = true; });
    watcher->Start();
    // The 5000 ms must stay well above the backend's discoveryTimeoutMs, which ends the
    // enumeration; the backends built in this test use 600 ms.
    CO_VERIFY(co_await cotest::WaitFor([&] { return *completed; }, 5000));
    // Read before Stop, so that it shows the state the end of the enumeration left and not one
    // that stopping brought about.
    CO_COMPARE(watcher->Status(), DeviceWatcherStatus::EnumerationCompleted);
    watcher->Stop();
    co_return *found;
}

// Goes from the service to the characteristic and insists on exactly one match at each step, so a
// caller gets a usable characteristic or a failed check here. Tests that expect a lookup to fail
// call GetGattServicesForUuidAsync themselves instead. The arguments are taken by value because a
// coroutine's reference parameters could dangle once it has suspended.
QCoro::Task<std::shared_ptr<GattCharacteristic>> Find(std::shared_ptr<BluetoothLEDevice> device,
                                                      QUuid serviceUuid, QUuid uuid) {
    const auto services =
        co_await device->GetGattServicesForUuidAsync(serviceUuid, BluetoothCacheMode::Uncached);
    CO_COMPARE(services.Status, GattCommunicationStatus::Success);
    CO_COMPARE(services.Services.size(), 1);
    CO_COMPARE(co_await services.Services.first()->RequestAccessAsync(),
               DeviceAccessStatus::Allowed);
    const auto chars = co_await services.Services.first()->GetCharacteristicsForUuidAsync(
        uuid, BluetoothCacheMode::Uncached);
    CO_COMPARE(chars.Status, GattCommunicationStatus::Success);
    CO_COMPARE(chars.Characteristics.size(), 1);
    co_return chars.Characteristics.first();
}

// Discovers, then opens the launch monitor (pairing is not needed to connect).
QCoro::Task<std::shared_ptr<BluetoothLEDevice>> Open(std::shared_ptr<BluetoothBackend> backend,
                                                     QString id) {
    // Discovery comes first because an address the stack has not seen opens nothing (see
    // idsTheStackDoesNotKnowOpenNothing).
    co_await Discover(backend);
    auto device = co_await backend->FromIdAsync(id);
    // A refused connection still passes here: FromIdAsync then gives a device object, and the
    // failure shows only in later calls on it. connectFailureLeavesAnUnreachableDevice relies on
    // this.
    CO_VERIFY(device);
    co_return device;
}

// Every value a characteristic delivered, and whether all came on the user-interface thread.
struct Received {
    QList<QByteArray> values;
    bool onUiThread = true;
};
// Call it before notifications are enabled; a value delivered before the handler is added would be
// missing from the list. The handler shares ownership of the result, so the caller may drop it
// while the characteristic still reports.
std::shared_ptr<Received> Collect(const std::shared_ptr<GattCharacteristic>& ch) {
    auto received = std::make_shared<Received>();
    ch->ValueChanged.Add([received](auto, GattValueChangedEventArgs args) {
        received->values.append(args.CharacteristicValue);
        // The flag is combined with &=, so one delivery on another thread leaves it false however
        // many correct ones follow.
        received->onUiThread &= QThread::currentThread() == QCoreApplication::instance()->thread();
    });
    return received;
}

QByteArray Hex(const char* hex) {
    return QByteArray::fromHex(hex);
}

// Runs `op` (read, write, subscribe, pair, open) as the status it ends with; an open as 1 when
// it gives a device. `backend` is used only before the first wait.
QCoro::Task<int> Operate(QString op, BluetoothBackend* backend,
                         std::shared_ptr<GattCharacteristic> ch,
                         std::shared_ptr<DeviceInformation> record) {
    // Each branch casts its own status type to int so that one table column can hold the expected
    // result of every operation. A QCoro task starts running when it is called, so the request is
    // already on its way when Operate returns its task to the caller.
    if (op == QStringLiteral("read")) {
        const auto result = co_await ch->ReadValueAsync(BluetoothCacheMode::Uncached);
        co_return int(result.Status);
    }
    if (op == QStringLiteral("write")) {
        const auto result = co_await ch->WriteValueWithResultAsync(Hex("01"));
        co_return int(result.Status);
    }
    if (op == QStringLiteral("subscribe")) {
        const auto status = co_await ch->WriteClientCharacteristicConfigurationDescriptorAsync(
            GattClientCharacteristicConfigurationDescriptorValue::Notify);
        co_return int(status);
    }
    if (op == QStringLiteral("pair")) {
        const auto result = co_await record->Pairing().PairAsync();
        co_return int(result.Status);
    }
    // The backend comes in as a raw pointer so that a waiting operation adds no reference to it;
    // the caller drops the last one during the wait and checks that the object is gone. After this
    // co_await the pointer may dangle and must not be touched.
    auto device = co_await backend->FromIdAsync(LaunchMonitor);
    if (device) {
        device->Close();
    }
    // Close leaves the pointer set, so the result still tells whether an object was given. 0 is
    // what the row "open, backend closed" expects.
    co_return device ? 1 : 0;
}

}  // namespace

// Most tests share one backend_ with short deadlines, while the mock is reset before each test. A
// test that needs very long deadlines, or has to destroy the backend during an operation, builds
// its own instead. The test bodies are coroutines run to their end within a time limit, and they
// get what they need as captured copies, not through `this`.
class QtBluetoothTest : public QObject {
    Q_OBJECT

    std::shared_ptr<qtbt::QtBluetooth> backend_;
    // Tests pass its address into their coroutines. That is valid because the object lives as long
    // as the test class, and each run ends before its test function returns.
    mockbluez::Control mock_;

private Q_SLOTS:
    void initTestCase() {
        qtbt::Options options;
        // The values depend on each other and on the tests. Discovery must end within the 5000 ms
        // that Discover waits, and the 1500 ms for GATT is the deadline that the tests on
        // unanswered requests really wait out. Changing gattTimeoutMs also means changing the 1400
        // ms floor in aDeviceThatDoesNotAnswerTimesOut.
        options.discoveryTimeoutMs = 600;
        options.connectTimeoutMs = 5000;
        options.gattTimeoutMs = 1500;
        options.pairTimeoutMs = 5000;
        backend_ = std::make_shared<qtbt::QtBluetooth>(options);
    }

    void init() {
        // Several tests end with the mock still altered: a reply delay of 600000 ms, errors
        // injected without a count, or the adapter switched off. They do not undo this themselves,
        // so the next test depends on the reset.
        QVERIFY(mock_.Reset());
        // The backend follows the adapter by its signals: the reset reaches it through the loop.
        QTRY_COMPARE(qtbt::QtBluetooth::AdapterProblem(), QString());
    }

    void discoveryReportsLowEnergyDevicesWithTheirState() {
        // A lambda cannot capture a member by name, so the shared pointer is copied to a local
        // first. The coroutine lambda then holds a reference of its own and does not need `this`.
        auto backend = backend_;
        CO_RUN_WITHIN(30000, [backend]() -> QCoro::Task<> {
            const Records found = co_await Discover(backend);
            // The three are the unpaired launch monitor, the paired one and the speaker. A device
            // added to the mock's default set changes this number.
            CO_COMPARE(found.size(), 3);
            const auto unpaired = found.value(LaunchMonitor);
            CO_VERIFY(unpaired);
            CO_COMPARE(unpaired->Name(), QStringLiteral("QX-1047"));
            CO_COMPARE(unpaired->Pairing().IsPaired(), false);
            CO_COMPARE(unpaired->Properties().value(DeviceProperty::IsConnectable).toBool(), true);
            CO_COMPARE(unpaired->Properties().value(DeviceProperty::IsConnected).toBool(), false);
            // The address property equals the record's id: both are the plain device address,
            // which is why tests can pass LaunchMonitor directly to FromIdAsync.
            CO_COMPARE(unpaired->Properties().value(DeviceProperty::DeviceAddress).toString(),
                       LaunchMonitor);
            CO_COMPARE(found.value(PairedLaunchMonitor)->Pairing().IsPaired(), true);
            CO_COMPARE(found.value(kSpeaker)->Name(), QStringLiteral("Kitchen Speaker"));
        });
        // Confirms on the mock's side that the stack was really asked to scan, so the records
        // above cannot have come only from what it already knew.
        QVERIFY(mock_.Calls().contains(QStringLiteral("StartDiscovery")));
    }

    // The backend has no glyphs: listing its devices, and updating them, is no fault to log.
    void devicesWithoutGlyphsLogNothing() {
        // Qt takes the message handler as a plain function pointer, so the lambda cannot capture
        // anything. The list and the previous handler are static to be reachable from it, and the
        // list has to be emptied by hand because it outlives the call.
        static QStringList logged;
        logged.clear();
        static QtMessageHandler previous = nullptr;
        previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext& context, const QString& message) {
                logged.append(message);
                // Passes the message on to the handler that was there before, so the log output of
                // this test still appears as usual.
                previous(type, context, message);
            });
        auto backend = backend_;
        // The outcome is kept in `ran` instead of being checked at once. QVERIFY leaves the
        // function on failure, and the recording handler would then stay installed for the tests
        // that follow.
        const bool ran = cotest::Run(
            [backend]() -> QCoro::Task<> {
                const Records found = co_await Discover(backend);
                CO_VERIFY(!found.isEmpty());
                for (const auto& record : found) {
                    auto entry = models::BluetoothLEDeviceDisplay::Create(record);
                    // An update with no changed properties is enough to send the entry through its
                    // update path as well as its creation.
                    entry->Update(DeviceInformationUpdate(record->Id(), {}));
                    // Gives the event loop a turn, so that work the entry queued for later can
                    // run, and log, before the handler is taken out again.
                    co_await cotest::Sleep(0);
                    CO_VERIFY(entry->GlyphBitmapImage().isNull());
                }
            },
            30000, __FILE__, __LINE__);
        qInstallMessageHandler(previous);
        QVERIFY(ran);
        // Only messages that mention glyphs count, in upper or lower case; other warnings from the
        // stack do not fail the test. Comparing with an empty list prints the offending lines when
        // it fails.
        QCOMPARE(logged.filter(QStringLiteral("glyph"), Qt::CaseInsensitive), QStringList());
    }

    // A crowd that keeps reporting: each device comes with its right pairing state, and the
    // stack is asked for it a few times a pass, not on every report (each ask of Qt's own
    // waits for BlueZ on the user-interface thread).
    void aCrowdComesWithItsPairingFromFewAsks() {
        constexpr int kCrowd = 40;
        auto backend = backend_;
        auto* mock = &mock_;
        CO_RUN_WITHIN(60000, [=]() -> QCoro::Task<> {
            auto watcher =
                backend->CreateWatcher({}, {}, DeviceInformationKind::AssociationEndpoint);
            auto found = std::make_shared<Records>();
            auto completed = std::make_shared<bool>(false);
            watcher->Added.Add([found](auto, std::shared_ptr<DeviceInformation> info) {
                found->insert(info->Id(), info);
            });
            watcher->EnumerationCompleted.Add([completed](auto) { *completed = true; });
            // Taken just before Start and subtracted later, so that asks made by earlier work do
            // not count against this pass.
            const int before = mock->CountCalls(QStringLiteral("GetManagedObjects"));
            watcher->Start();
            // Three rounds at 100 ms take about 300 ms, inside the 600 ms discovery period, so the
            // repeated reports arrive while the watcher is still listening.
            CO_VERIFY(mock->Storm(kCrowd, 3, 100));
            CO_VERIFY(co_await cotest::WaitFor([&] { return *completed; }, 20000));
            watcher->Stop();
            for (int i = 0; i < kCrowd; ++i) {
                // Rebuilds the address the mock gives to device i: the high byte, then the low
                // byte, each as two hex digits. For i = 26 that is D0:00:00:00:00:1A. The
                // upper-casing matters because arg() writes hex digits in lower case and the map
                // lookup is case-sensitive.
                const auto record = found->value(QStringLiteral("D0:00:00:00:%1:%2")
                                                     .arg(i >> 8, 2, 16, QLatin1Char('0'))
                                                     .arg(i & 0xFF, 2, 16, QLatin1Char('0'))
                                                     .toUpper());
                CO_VERIFY(record);
                // Every tenth device of the crowd is paired: 0, 10, 20 and 30 out of 40. Having
                // both kinds in the crowd shows that the state belongs to the right device and is
                // not one default for all.
                CO_COMPARE(record->Pairing().IsPaired(), i % 10 == 0);
            }
            const int asks = mock->CountCalls(QStringLiteral("GetManagedObjects")) - before;
            qInfo() << "the stack's object list was asked for" << asks << "times";
            // The limit is 20 asks for 40 devices. Asking even once per device would already reach
            // 40, before counting the three rounds of later reports.
            CO_VERIFY(asks < kCrowd / 2);
        });
    }

    // The operator's whole run, as the pages drive it.
    void wholeFlowReachesConnected() {
        auto backend = backend_;
        auto* mock = &mock_;
        CO_RUN_WITHIN(30000, [backend, mock]() -> QCoro::Task<> {
            const Records found = co_await Discover(backend);
            const auto record = found.value(LaunchMonitor);
            CO_VERIFY(record);
            CO_COMPARE((co_await record->Pairing().PairAsync()).Status,
                       DevicePairingResultStatus::Paired);
            // Pairing again on the same record gives its own status, AlreadyPaired, and neither an
            // error nor a second Paired. The pages' code can therefore tell the two apart.
            CO_COMPARE((co_await record->Pairing().PairAsync()).Status,
                       DevicePairingResultStatus::AlreadyPaired);

            auto device = co_await backend->FromIdAsync(LaunchMonitor);
            CO_VERIFY(device);
            CO_COMPARE(device->Name(), QStringLiteral("QX-1047"));
            CO_COMPARE(co_await device->RequestAccessAsync(), DeviceAccessStatus::Allowed);

            auto level = co_await Find(device, kBatteryService, kBatteryLevel);
            auto status = co_await Find(device, profile::LaunchMonitorService,
                                        profile::WifiStatusCharacteristic);
            auto apList = co_await Find(device, profile::LaunchMonitorService,
                                        profile::WifiScannerApListCharacteristic);
            auto scanner = co_await Find(device, profile::LaunchMonitorService,
                                         profile::WifiScannerStateCharacteristic);
            auto config = co_await Find(device, profile::LaunchMonitorService,
                                        profile::WifiConfigCharacteristic);
            CO_VERIFY(
                HasFlag(scanner->CharacteristicProperties(), GattCharacteristicProperties::Notify));
            CO_VERIFY(
                HasFlag(config->CharacteristicProperties(), GattCharacteristicProperties::Write));

            const auto battery = co_await level->ReadValueAsync(BluetoothCacheMode::Uncached);
            CO_COMPARE(battery.Status, GattCommunicationStatus::Success);
            // 0x57 is 87, a battery level in per cent. The notification later in this test carries
            // 0x40, so the two values cannot be confused.
            CO_COMPARE(battery.Value, Hex("57"));
            const auto state = co_await status->ReadValueAsync(BluetoothCacheMode::Uncached);
            CO_COMPARE(state.Value, Hex("000000"));
            CO_COMPARE((co_await config->ReadValueAsync(BluetoothCacheMode::Uncached)).Status,
                       GattCommunicationStatus::Success);

            const QList<std::shared_ptr<GattCharacteristic>> subscribed{level, status, scanner};
            // The collectors are attached before the subscription loop, so no value sent right
            // after enabling can slip past them.
            auto levelValues = Collect(level);
            auto statusValues = Collect(status);
            auto scannerValues = Collect(scanner);
            const auto notify = GattClientCharacteristicConfigurationDescriptorValue::Notify;
            for (const auto& ch : subscribed) {
                CO_COMPARE(
                    co_await ch->WriteClientCharacteristicConfigurationDescriptorAsync(notify),
                    GattCommunicationStatus::Success);
            }
            // Asks the mock itself, because a Success status alone would not show that the
            // subscription reached the device. The check after unsubscribing does the same in the
            // other direction.
            CO_VERIFY(mock->Notifying(LaunchMonitor, mockbluez::WifiStatus));

            CO_COMPARE((co_await scanner->WriteValueWithResultAsync(Hex("01"))).Status,
                       GattCommunicationStatus::Success);
            // The two state values come as notifications after the write was answered, so they
            // have to be waited for. The comparison that follows also fixes their order: 02 first,
            // then 03. The access point list is read only after both have come.
            CO_VERIFY(co_await cotest::WaitFor([&] { return scannerValues->values.size() == 2; }));
            CO_COMPARE(scannerValues->values, (QList<QByteArray>{Hex("02"), Hex("03")}));
            const auto aps = co_await apList->ReadValueAsync(BluetoothCacheMode::Uncached);
            CO_COMPARE(aps.Status, GattCommunicationStatus::Success);
            // The length is given explicitly because the data holds a zero byte, at which a plain
            // C string would end. "HomeNet" has 7 bytes, then come the zero and two more bytes, 10
            // in all. The "Garage" entry has 6 bytes, a zero and three more, also 10.
            CO_VERIFY(aps.Value.startsWith(QByteArray("HomeNet\0\xC8\x03", 10)));
            CO_VERIFY(aps.Value.endsWith(QByteArray("Garage\0\x0F\x02\0", 10)));

            // The 23 bytes are 1 for the leading 01, 7 for the name, 1 zero, 13 for the pass
            // phrase and 1 final zero; a changed text needs a new length. Take care with names
            // that begin with a hex digit or a letter from A to F: directly after \x01 the
            // compiler would read it as part of the escape.
            const QByteArray configuration("\x01HomeNet\0correct horse\0", 23);
            CO_COMPARE((co_await config->WriteValueWithResultAsync(configuration)).Status,
                       GattCommunicationStatus::Success);
            CO_VERIFY(co_await cotest::WaitFor([&] { return statusValues->values.size() == 2; }));
            CO_COMPARE(statusValues->values, (QList<QByteArray>{Hex("010000"), Hex("020000")}));
            CO_COMPARE(mock->Written(LaunchMonitor, mockbluez::WifiConfig),
                       QList<QByteArray>{configuration});
            // The mock records the kind of write as well. "request" is BlueZ's word for a write
            // that the device acknowledges, so this shows that WriteValueWithResultAsync does not
            // send an unacknowledged command.
            CO_VERIFY(mock->Calls().contains(QStringLiteral("WriteValue %1 %2 %3 request")
                                                 .arg(LaunchMonitor, mockbluez::WifiConfig,
                                                      QString::fromLatin1(configuration.toHex()))));

            CO_VERIFY(mock->Notify(LaunchMonitor, mockbluez::BatteryLevel, Hex("40")));
            CO_VERIFY(co_await cotest::WaitFor([&] { return levelValues->values.size() == 1; }));
            CO_COMPARE(levelValues->values.first(), Hex("40"));
            CO_VERIFY(levelValues->onUiThread && statusValues->onUiThread &&
                      scannerValues->onUiThread);

            // Teardown: unsubscribe, release the sessions, close.
            const auto none = GattClientCharacteristicConfigurationDescriptorValue::None;
            for (const auto& ch : subscribed) {
                CO_COMPARE(co_await ch->WriteClientCharacteristicConfigurationDescriptorAsync(none),
                           GattCommunicationStatus::Success);
            }
            CO_VERIFY(!mock->Notifying(LaunchMonitor, mockbluez::WifiStatus));
            const auto all = co_await device->GetGattServicesAsync();
            // The two are the battery service and the launch monitor service, both of which were
            // looked up singly above.
            CO_COMPARE(all.Services.size(), 2);
            CO_COMPARE(all.Services.first()->Session()->SessionStatus(), GattSessionStatus::Active);
            device->Close();
            // Close does not wait for the link to end, so the mock is polled until it sees the
            // disconnection.
            CO_VERIFY(co_await cotest::WaitFor([&] { return !mock->Connected(LaunchMonitor); }));
            // A characteristic held past Close stays a valid object: reading it gives a status and
            // neither hangs nor throws.
            CO_COMPARE((co_await level->ReadValueAsync(BluetoothCacheMode::Uncached)).Status,
                       GattCommunicationStatus::Unreachable);
        });
    }

    void pairingFailureIsReportedAndCanBeRetried() {
        // The count of 1 uses the error up on the first attempt. The second attempt, on the same
        // record, then meets a mock that accepts the pairing.
        QVERIFY(mock_.InjectError(QStringLiteral("Pair"), LaunchMonitor,
                                  QStringLiteral("org.bluez.Error.AuthenticationFailed"), 1));
        auto backend = backend_;
        CO_RUN_WITHIN(30000, [backend]() -> QCoro::Task<> {
            const auto record = (co_await Discover(backend)).value(LaunchMonitor);
            CO_VERIFY(record);
            CO_COMPARE((co_await record->Pairing().PairAsync()).Status,
                       DevicePairingResultStatus::Failed);
            CO_COMPARE((co_await record->Pairing().PairAsync()).Status,
                       DevicePairingResultStatus::Paired);
        });
    }

    // One pairing at a time on the adapter: the second waits until the first is answered. One
    // still waiting when its backend goes ends too, and leaves the adapter free for the next.
    void pairingsTakeTurnsAndAWaitingOneEndsWithItsBackend() {
        const QString second = QStringLiteral("C0:FF:EE:00:31:31");
        QVERIFY(mock_.AddLaunchMonitor(second, QStringLiteral("QX-3131")));
        qtbt::Options options;
        options.discoveryTimeoutMs = 600;
        // Ten minutes against a run limit of 15 s: if dropping the backend did not end the
        // pairings, the run would fail instead of passing through the deadline.
        options.pairTimeoutMs = 600000;
        auto* mock = &mock_;
        CO_RUN_WITHIN(15000, [=]() -> QCoro::Task<> {
            std::shared_ptr<BluetoothBackend> backend =
                std::make_shared<qtbt::QtBluetooth>(options);
            const Records records = co_await Discover(backend);
            CO_VERIFY(records.value(LaunchMonitor) && records.value(second));
            // Discover took a copy of the pointer. Until that copy is released, reset() below
            // would only lower the count, and the backend would live on with both pairings
            // waiting.
            CO_VERIFY(co_await cotest::WaitFor([&] { return backend.use_count() == 1; }));
            CO_VERIFY(mock->HoldReplies(true));
            // Both tasks start when they are called and are awaited only later, so two pairings
            // are under way on the same backend at once.
            auto first = records.value(LaunchMonitor)->Pairing().PairAsync();
            auto next = records.value(second)->Pairing().PairAsync();
            CO_VERIFY(co_await cotest::WaitFor(
                [&] { return mock->CountCalls(QStringLiteral("Pair ")) > 0; }));
            // Time for a second Pair call to reach the mock if the turns were not kept. Without
            // the pause the check below could pass merely because it looked too early.
            co_await QCoro::sleepFor(std::chrono::milliseconds(200));
            CO_COMPARE(mock->Calls().filter(QStringLiteral("Pair ")),
                       QStringList{QStringLiteral("Pair ") + LaunchMonitor});
            backend.reset();
            CO_COMPARE((co_await std::move(first)).Status, DevicePairingResultStatus::Failed);
            CO_COMPARE((co_await std::move(next)).Status, DevicePairingResultStatus::Failed);
            // Holding is switched off before the held replies are released, so that requests of
            // the next backend are answered directly and do not join the queue.
            CO_VERIFY(mock->HoldReplies(false));
            CO_VERIFY(mock->ReleaseReplies());

            // The turn on the adapter outlasts a single backend. If the ended pairings had kept
            // it, this one, on the device that was waiting before, would wait until the run limit.
            backend = std::make_shared<qtbt::QtBluetooth>(options);
            const auto again = (co_await Discover(backend)).value(second);
            CO_VERIFY(again);
            CO_COMPARE((co_await again->Pairing().PairAsync()).Status,
                       DevicePairingResultStatus::Paired);
        });
    }

    void connectFailureLeavesAnUnreachableDevice() {
        // No count is given, so the default of -1 applies and the error is not limited to the
        // first attempt.
        QVERIFY(mock_.InjectError(QStringLiteral("Connect"), LaunchMonitor,
                                  QStringLiteral("org.bluez.Error.Failed")));
        auto backend = backend_;
        CO_RUN_WITHIN(30000, [backend]() -> QCoro::Task<> {
            auto device = co_await Open(backend, LaunchMonitor);
            CO_COMPARE(co_await device->RequestAccessAsync(), DeviceAccessStatus::DeniedBySystem);
            const auto services = co_await device->GetGattServicesForUuidAsync(
                profile::LaunchMonitorService, BluetoothCacheMode::Uncached);
            CO_COMPARE(services.Status, GattCommunicationStatus::Unreachable);
            CO_VERIFY(services.Services.isEmpty());
            device->Close();
        });
    }

    // The device lists its services, but their details cannot be read: a lookup of such a
    // service says the device is unreachable instead of finding nothing.
    void aServiceWhoseDetailsFailIsUnreachable() {
        // The first call after the services resolved lists them; the next ones read details.
        QVERIFY(mock_.InjectErrorAfter(QStringLiteral("GetManagedObjects"),
                                       QStringLiteral("resolved"),
                                       QStringLiteral("org.freedesktop.DBus.Error.Failed"), 1));
        auto backend = backend_;
        CO_RUN_WITHIN(30000, [backend]() -> QCoro::Task<> {
            auto device = co_await Open(backend, LaunchMonitor);
            // Access is granted because the connection itself worked; only reading the service
            // details fails. That sets this case apart from the refused connection, where access
            // is denied by the system.
            CO_COMPARE(co_await device->RequestAccessAsync(), DeviceAccessStatus::Allowed);
            const auto services = co_await device->GetGattServicesForUuidAsync(
                profile::LaunchMonitorService, BluetoothCacheMode::Uncached);
            CO_COMPARE(services.Status, GattCommunicationStatus::Unreachable);
            CO_VERIFY(services.Services.isEmpty());
            device->Close();
        });
    }

    void idsTheStackDoesNotKnowOpenNothing_data() {
        QTest::addColumn<QString>("id");
        // One row is a well-formed address of an unknown device, the other is no address at all.
        // Both must end the same way, with an empty pointer and no exception.
        QTest::newRow("address never seen") << QStringLiteral("12:34:56:78:9A:BC");
        QTest::newRow("not an address") << QStringLiteral("not-a-device");
    }
    void idsTheStackDoesNotKnowOpenNothing() {
        QFETCH(QString, id);
        auto backend = backend_;
        CO_RUN_WITHIN(30000, [backend, id]() -> QCoro::Task<> {
            CO_VERIFY(!co_await backend->FromIdAsync(id));
        });
    }

    // A refusal by the device becomes a status; one the stack can tell beforehand is raised.
    void gattFailures_data() {
        QTest::addColumn<QString>("op");  // what the mock refuses, on which characteristic
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("error");
        QTest::addColumn<int>("action");  // 0 read, 1 write, 2 subscribe
        QTest::addColumn<int>("expected");
        const int protocolError = int(GattCommunicationStatus::ProtocolError);
        QTest::newRow("battery read refused")
            << "ReadValue" << mockbluez::BatteryLevel << "org.bluez.Error.NotPermitted" << 0
            << protocolError;
        QTest::newRow("notifications cannot be enabled")
            << "StartNotify" << mockbluez::WifiStatus << "org.bluez.Error.Failed" << 2
            << protocolError;
        QTest::newRow("scan request refused")
            << "WriteValue" << mockbluez::ScannerState << "org.bluez.Error.NotAuthorized" << 1
            << protocolError;
    }
    void gattFailures() {
        QFETCH(QString, op);
        QFETCH(QString, target);
        QFETCH(QString, error);
        QFETCH(int, action);
        QFETCH(int, expected);
        // The error has no count, so it stays in force for the whole test. The follow-up read at
        // the end therefore uses the configuration characteristic, which none of the rows refuses.
        QVERIFY(mock_.InjectError(op, target, error));
        auto backend = backend_;
        CO_RUN_WITHIN(30000, [=]() -> QCoro::Task<> {
            auto device = co_await Open(backend, LaunchMonitor);
            const bool battery = target == mockbluez::BatteryLevel;
            auto ch = co_await Find(
                device, battery ? kBatteryService : profile::LaunchMonitorService, QUuid(target));
            GattCommunicationStatus status{};
            if (action == 0) {
                status = (co_await ch->ReadValueAsync(BluetoothCacheMode::Uncached)).Status;
            } else if (action == 1) {
                status = (co_await ch->WriteValueWithResultAsync(Hex("01"))).Status;
            } else {
                status = co_await ch->WriteClientCharacteristicConfigurationDescriptorAsync(
                    GattClientCharacteristicConfigurationDescriptorValue::Notify);
            }
            CO_COMPARE(int(status), expected);
            // The failure ends that operation only: the next one on the device still works.
            auto config = co_await Find(device, profile::LaunchMonitorService,
                                        profile::WifiConfigCharacteristic);
            CO_COMPARE((co_await config->ReadValueAsync(BluetoothCacheMode::Uncached)).Status,
                       GattCommunicationStatus::Success);
            device->Close();
        });
    }

    void writeTheCharacteristicDoesNotAllowIsRaised() {
        auto backend = backend_;
        CO_RUN_WITHIN(30000, [backend]() -> QCoro::Task<> {
            auto device = co_await Open(backend, LaunchMonitor);
            auto apList = co_await Find(device, profile::LaunchMonitorService,
                                        profile::WifiScannerApListCharacteristic);
            // 0 stands for "nothing raised": if the write returned normally, the comparison below
            // fails. The same pattern is used wherever this class expects an exception.
            std::int32_t code = 0;
            try {
                co_await apList->WriteValueWithResultAsync(Hex("01"));
            } catch (const PlatformException& e) {
                code = e.HResult();
            }
            CO_COMPARE(code, hresult::AttWriteNotPermitted);
            device->Close();
        });
    }

    void aDeviceThatDoesNotAnswerTimesOut() {
        auto backend = backend_;
        auto* mock = &mock_;
        CO_RUN_WITHIN(30000, [backend, mock]() -> QCoro::Task<> {
            auto device = co_await Open(backend, LaunchMonitor);
            auto level = co_await Find(device, kBatteryService, kBatteryLevel);
            // The answer would come after the whole run: only the backend's deadline (1.5 s
            // here) can end the read, and it must not end it before that.
            CO_VERIFY(mock->SetReplyDelay(600000));
            QElapsedTimer elapsed;
            elapsed.start();
            CO_COMPARE((co_await level->ReadValueAsync(BluetoothCacheMode::Uncached)).Status,
                       GattCommunicationStatus::Unreachable);
            // The floor lies 100 ms under the deadline to leave room for timer tolerance: a coarse
            // Qt timer of 1500 ms may fire 5 per cent early, at 1425 ms.
            CO_VERIFY(elapsed.elapsed() >= 1400);
            device->Close();
        });
    }

    // Qt's answers carry no request id: an answer that comes after its request's deadline must
    // still be taken by that request and dropped, never handed to the next one.
    void aLateAnswerGoesToItsOwnRequest_data() {
        // The rows cover late values and late refusals, for the same characteristic, another one
        // in the same service, and writes. Each kind of answer could be mistaken for the next
        // request's in its own way.
        QTest::addColumn<QString>("lateOp");  // what goes unanswered until its deadline passed
        QTest::addColumn<QString>("late");    // on which characteristic
        QTest::addColumn<bool>("lateFails");  // whether the late answer is a refusal
        QTest::addColumn<QString>("next");    // the characteristic the next request is on
        const QString read = QStringLiteral("ReadValue");
        QTest::newRow("late value, next read of the same")
            << read << mockbluez::BatteryLevel << false << mockbluez::BatteryLevel;
        QTest::newRow("late refusal, next read of the same")
            << read << mockbluez::BatteryLevel << true << mockbluez::BatteryLevel;
        QTest::newRow("late refusal, next read of another in the service")
            << read << mockbluez::WifiStatus << true << mockbluez::WifiConfig;
        QTest::newRow("late write refusal, next write of another")
            << QStringLiteral("WriteValue") << mockbluez::ScannerState << true
            << mockbluez::WifiConfig;
    }
    void aLateAnswerGoesToItsOwnRequest() {
        QFETCH(QString, lateOp);
        QFETCH(QString, late);
        QFETCH(bool, lateFails);
        QFETCH(QString, next);
        if (lateFails) {
            // One refusal only: the late request uses it up. In the row that reads the same
            // characteristic twice, the second read can then succeed, and a refusal seen there
            // must be the late one.
            QVERIFY(mock_.InjectError(lateOp, late, QStringLiteral("org.bluez.Error.Failed"), 1));
        }
        auto backend = backend_;
        auto* mock = &mock_;
        CO_RUN_WITHIN(30000, [=]() -> QCoro::Task<> {
            auto device = co_await Open(backend, LaunchMonitor);
            auto ServiceOf = [](const QString& uuid) {
                return uuid == mockbluez::BatteryLevel ? kBatteryService
                                                       : profile::LaunchMonitorService;
            };
            // Both characteristics are looked up before the replies are held, since opening the
            // device and finding them need answers themselves.
            auto first = co_await Find(device, ServiceOf(late), QUuid(late));
            auto second = co_await Find(device, ServiceOf(next), QUuid(next));
            const bool reads = lateOp == QStringLiteral("ReadValue");

            // With the reply held, the first request can end only by the backend's 1500 ms
            // deadline, which it reports as Unreachable. Its answer is still outstanding in the
            // mock at that point.
            CO_VERIFY(mock->HoldReplies(true));
            GattCommunicationStatus timedOut{};
            if (reads) {
                timedOut = (co_await first->ReadValueAsync(BluetoothCacheMode::Uncached)).Status;
            } else {
                timedOut = (co_await first->WriteValueWithResultAsync(Hex("01"))).Status;
            }
            CO_COMPARE(timedOut, GattCommunicationStatus::Unreachable);
            CO_VERIFY(mock->HoldReplies(false));
            // The battery now reads otherwise, so an answer taken from the earlier read shows.
            CO_VERIFY(mock->Notify(LaunchMonitor, mockbluez::BatteryLevel, Hex("40")));

            // Qt asks the device one request at a time: this one is sent after the held one is
            // answered, and the held answer reaches Qt first.
            if (reads) {
                // The order is the point of the test: the new request is issued first and only
                // then is the old answer let go. Released earlier, the late answer would arrive
                // with no other request waiting and could not be mixed up with one.
                auto pending = second->ReadValueAsync(BluetoothCacheMode::Uncached);
                CO_VERIFY(mock->ReleaseReplies());
                const auto result = co_await std::move(pending);
                CO_COMPARE(result.Status, GattCommunicationStatus::Success);
                // For the battery, 40 is the new value; 57 would be the answer to the timed-out
                // read. In the row on the configuration characteristic, a wrongly matched answer
                // would show as a failed status.
                CO_COMPARE(result.Value,
                           next == mockbluez::BatteryLevel ? Hex("40") : Hex("000000"));
            } else {
                auto pending = second->WriteValueWithResultAsync(Hex("00"));
                CO_VERIFY(mock->ReleaseReplies());
                const auto result = co_await std::move(pending);
                CO_COMPARE(result.Status, GattCommunicationStatus::Success);
            }
            device->Close();
        });
    }

    // The link ends without our asking: the device reports it once; our own Close raises nothing.
    void aLostLinkIsReported_data() {
        QTest::addColumn<bool>("adapterOff");  // else the device leaves radio range
        QTest::newRow("device left") << false;
        QTest::newRow("adapter switched off") << true;
    }
    void aLostLinkIsReported() {
        QFETCH(bool, adapterOff);
        auto backend = backend_;
        auto* mock = &mock_;
        CO_RUN_WITHIN(30000, [=]() -> QCoro::Task<> {
            auto device = co_await Open(backend, LaunchMonitor);
            // Every change is recorded, not just the last, so the comparison with a one-element
            // list also fails if the loss is reported twice.
            auto changes = std::make_shared<QList<BluetoothConnectionStatus>>();
            device->ConnectionStatusChanged.Add(
                [changes](BluetoothConnectionStatus status) { changes->append(status); });
            CO_COMPARE(device->ConnectionStatus(), BluetoothConnectionStatus::Connected);
            CO_VERIFY(adapterOff ? mock->SetPowered(false) : mock->DropLink(LaunchMonitor));
            CO_VERIFY(co_await cotest::WaitFor([&] { return !changes->isEmpty(); }));
            CO_COMPARE(*changes,
                       QList<BluetoothConnectionStatus>{BluetoothConnectionStatus::Disconnected});
            CO_COMPARE(device->ConnectionStatus(), BluetoothConnectionStatus::Disconnected);
            device->Close();

            // Opened again and closed by us: the link ends, but nothing is lost.
            CO_VERIFY(mock->SetPowered(true));
            // The backend learns of the adapter through signals. Opening before the problem has
            // cleared would raise DeviceNotAvailable, as adapterPoweredOff shows. In the row where
            // only the device left, the adapter was on throughout and this passes at once.
            CO_VERIFY(co_await cotest::WaitFor(
                [&] { return qtbt::QtBluetooth::AdapterProblem().isEmpty(); }));
            auto again = co_await backend->FromIdAsync(LaunchMonitor);
            CO_VERIFY(again);
            CO_COMPARE(again->ConnectionStatus(), BluetoothConnectionStatus::Connected);
            auto raised = std::make_shared<bool>(false);
            again->ConnectionStatusChanged.Add([raised](auto) { *raised = true; });
            again->Close();
            CO_VERIFY(co_await cotest::WaitFor([&] { return !mock->Connected(LaunchMonitor); }));
            // One more turn of the event loop after the link is down, so that a change signal
            // still in the queue would be seen before the check.
            co_await cotest::Sleep(0);
            CO_VERIFY(!*raised);
        });
    }

    // Where the platform tells a link closed for want of authorization (Qt's BlueZ code never
    // does, so the controller's error is raised here by hand), the waiting operation says access
    // was denied instead of running into its deadline.
    void anAuthorizationErrorDeniesAccess() {
        auto backend = backend_;
        auto* mock = &mock_;
        CO_RUN_WITHIN(30000, [=]() -> QCoro::Task<> {
            auto device = co_await Open(backend, LaunchMonitor);
            auto level = co_await Find(device, kBatteryService, kBatteryLevel);
            QLowEnergyController* controller = qtbt::ControllerOf(*device);
            CO_VERIFY(controller);
            // Holding starts after the lookup and before the read, so the read is surely still
            // waiting when the error is raised.
            CO_VERIFY(mock->HoldReplies(true));
            auto read = level->ReadValueAsync(BluetoothCacheMode::Uncached);
            // Qt signals are public functions, so the test can emit one on the backend's own
            // controller, and the backend's handling runs as for a real error. The read must have
            // been started before this line, or there would be no operation for the error to end.
            Q_EMIT controller->errorOccurred(QLowEnergyController::AuthorizationError);
            std::int32_t code = 0;
            try {
                co_await std::move(read);
            } catch (const PlatformException& e) {
                code = e.HResult();
            }
            CO_COMPARE(code, hresult::AccessDenied);
            device->Close();
        });
    }

    // An operation still waiting for its answer ends at once, as on a closed object, when the
    // device or service it runs on is closed or the backend goes: its caller (a page) would
    // otherwise stay suspended for good. The mock holds every answer and the deadlines lie far
    // beyond the run, so only the closing can end the wait. Lookups answer from what opening
    // the device found, so they never wait.
    void waitingOperationsEndWhenTheirOwnerGoes_data() {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("asked");    // the mock's record of the request
        QTest::addColumn<QString>("closing");  // device, service or backend
        QTest::addColumn<int>("expected");
        const int unreachable = int(GattCommunicationStatus::Unreachable);
        const std::pair<const char*, const char*> gatt[] = {
            {"read", "ReadValue"}, {"write", "WriteValue"}, {"subscribe", "StartNotify"}};
        // Three operations times three ways of closing give nine rows, named like "read, device
        // closed". Opening and pairing add one row each, for the backend only, since neither has a
        // device or service to close yet.
        for (const auto& [op, asked] : gatt) {
            for (const char* closing : {"device", "service", "backend"}) {
                QTest::addRow("%s, %s closed", op, closing)
                    << op << asked << closing << unreachable;
            }
        }
        QTest::newRow("open, backend closed") << "open"
                                              << "Connect"
                                              << "backend" << 0;  // no device
        QTest::newRow("pairing, backend closed")
            << "pair"
            << "Pair"
            << "backend" << int(DevicePairingResultStatus::Failed);
    }
    void waitingOperationsEndWhenTheirOwnerGoes() {
        QFETCH(QString, op);
        QFETCH(QString, asked);
        QFETCH(QString, closing);
        QFETCH(int, expected);
        qtbt::Options options;
        options.discoveryTimeoutMs = 600;
        options.connectTimeoutMs = 600000;
        options.gattTimeoutMs = 600000;
        options.pairTimeoutMs = 600000;
        auto* mock = &mock_;
        // Shorter than the stack's own D-Bus call timeout (25 s), which would end a wait too.
        CO_RUN_WITHIN(15000, [=]() -> QCoro::Task<> {
            std::shared_ptr<BluetoothBackend> backend =
                std::make_shared<qtbt::QtBluetooth>(options);
            std::shared_ptr<BluetoothLEDevice> device;
            std::shared_ptr<GattDeviceService> service;
            std::shared_ptr<GattCharacteristic> ch;
            std::shared_ptr<DeviceInformation> record;
            record = (co_await Discover(backend)).value(LaunchMonitor);
            CO_VERIFY(record);
            // Opening and pairing need only the record from the discovery. For "open" the
            // connection has to be the waiting operation itself, so connecting here would spoil
            // the case. In both, device, service and ch stay null.
            if (op != QStringLiteral("open") && op != QStringLiteral("pair")) {
                device = co_await backend->FromIdAsync(LaunchMonitor);
                CO_VERIFY(device);
                const auto services = co_await device->GetGattServicesForUuidAsync(
                    profile::LaunchMonitorService, BluetoothCacheMode::Uncached);
                CO_COMPARE(services.Services.size(), 1);
                service = services.Services.first();
                // Writes go to the configuration characteristic; reads and subscriptions go to the
                // status one.
                const QUuid uuid = op == QStringLiteral("write")
                                       ? profile::WifiConfigCharacteristic
                                       : profile::WifiStatusCharacteristic;
                const auto chars = co_await service->GetCharacteristicsForUuidAsync(
                    uuid, BluetoothCacheMode::Uncached);
                CO_COMPARE(chars.Characteristics.size(), 1);
                ch = chars.Characteristics.first();
            }
            // A finished task lets go of its arguments once the coroutine it resumed next waits.
            CO_VERIFY(co_await cotest::WaitFor([&] { return backend.use_count() == 1; }));
            CO_VERIFY(mock->HoldReplies(true));
            // Started but not awaited, so that the owner can be closed during the wait. The raw
            // pointer keeps the backend's use count at 1.
            auto operation = Operate(op, backend.get(), ch, record);
            // Issued and waiting: the stack has the request.
            CO_VERIFY(co_await cotest::WaitFor([&] { return mock->CountCalls(asked) > 0; }));
            if (closing == QStringLiteral("device")) {
                device->Close();
            } else if (closing == QStringLiteral("service")) {
                service->Close();
            } else {
                // Shows that the reset really destroyed the backend. If a waiting operation held a
                // reference, the object would survive, and the test would no longer cover the
                // backend's end.
                std::weak_ptr<BluetoothBackend> gone = backend;
                backend.reset();
                CO_VERIFY(gone.expired());
            }
            const int status = co_await std::move(operation);
            CO_COMPARE(status, expected);
            // In the "device" rows this is a second Close, and in the "backend" rows it comes
            // after the backend has gone, so Close has to bear both.
            if (device) {
                device->Close();
            }
        });
    }

    void adapterPoweredOff() {
        auto backend = backend_;
        auto* mock = &mock_;
        CO_RUN_WITHIN(30000, [backend, mock]() -> QCoro::Task<> {
            // Everything that needs a working radio is gathered first: an open device, a
            // characteristic and a discovered record. The rest of the test uses them with the
            // adapter off.
            auto device = co_await Open(backend, LaunchMonitor);
            auto level = co_await Find(device, kBatteryService, kBatteryLevel);
            const auto record = (co_await Discover(backend)).value(LaunchMonitor);
            CO_VERIFY(record);
            CO_VERIFY(mock->SetPowered(false));
            CO_VERIFY(co_await cotest::WaitFor([&] {
                return qtbt::QtBluetooth::AdapterProblem() ==
                       QStringLiteral("Bluetooth radio is not on.");
            }));

            // The open connection is gone: operations end at once.
            for (int i = 0;
                 i < 300 && co_await device->RequestAccessAsync() == DeviceAccessStatus::Allowed;
                 ++i) {
                // The loss of the link reaches the device through the event loop, so access is
                // asked for again every 10 ms, at most 300 times or about 3 s.
                co_await cotest::Sleep(10);
            }
            CO_COMPARE((co_await level->ReadValueAsync(BluetoothCacheMode::Uncached)).Status,
                       GattCommunicationStatus::Unreachable);
            CO_COMPARE((co_await device->GetGattServicesAsync()).Status,
                       GattCommunicationStatus::Unreachable);

            std::int32_t openCode = 0;
            try {
                co_await backend->FromIdAsync(LaunchMonitor);
            } catch (const PlatformException& e) {
                openCode = e.HResult();
            }
            // With the radio off, opening raises an error, whereas an unknown id gives an empty
            // pointer. A caller can thus tell a missing adapter from a missing device.
            CO_COMPARE(openCode, hresult::DeviceNotAvailable);
            std::int32_t pairCode = 0;
            try {
                co_await record->Pairing().PairAsync();
            } catch (const PlatformException& e) {
                pairCode = e.HResult();
            }
            CO_COMPARE(pairCode, hresult::DeviceNotAvailable);

            auto watcher =
                backend->CreateWatcher({}, {}, DeviceInformationKind::AssociationEndpoint);
            auto stopped = std::make_shared<bool>(false);
            watcher->Stopped.Add([stopped](auto) { *stopped = true; });
            watcher->Start();
            CO_VERIFY(co_await cotest::WaitFor([&] { return *stopped; }));
            // A watcher started without a radio ends by itself: it raises Stopped and its status
            // is Aborted, not the EnumerationCompleted that Discover sees after a full pass.
            CO_COMPARE(watcher->Status(), DeviceWatcherStatus::Aborted);
            watcher->Stop();  // refused by the platform after it ended the watcher: no failure
            device->Close();
        });
    }
};

int main(int argc, char** argv) {
    // Must come first. On the first start it replaces the process with the fixture, which runs
    // this program again with the same arguments; on that second start the environment variable is
    // set and the call returns at once. Anything done before it would happen twice.
    mockbluez::RunUnderMock(argv);
    QCoreApplication app(argc, argv);
    // Created after the application object and under the fixture, because its Control member sets
    // up a D-Bus interface on the system bus in its constructor.
    QtBluetoothTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_qtbluetooth.moc"
