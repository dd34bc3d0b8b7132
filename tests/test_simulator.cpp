/*
 * Tests the simulated Bluetooth backend: device watchers, GATT lookups, reads, writes and
 * notifications, pairing, injected faults, the limits and costs of links, and the queue of timed
 * work behind them. Typically a test builds a simulator with chosen timing, runs a coroutine
 * against it with CO_RUN and compares statuses, bytes or the operation log. Events come on the
 * simulator's own thread unless a test serves the simulator itself, so WatcherLog and Notes gather
 * them under a mutex and tests poll copies. Walk and the Operation functions turn the outcome of
 * calls into text, so that a data row can pair a fault with what it changes. Logs must be attached
 * before the watcher starts, and faults injected before the call they are meant for.
 */
#include "CoTest.h"
#include "SimFaults.h"
#include "platform/PlatformException.h"
#include "platform/simulated/SimulatedBluetooth.h"
#include "platform/simulated/Worker.h"
#include "protocol/Codecs.h"
#include "protocol/GattProfile.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEventLoop>
#include <QImage>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <mutex>

using namespace platform;
using sim::Fault;
using sim::Op;
using sim::SimulatedBluetooth;
using sim::Timing;
namespace profile = protocol::profile;
using CccdValue = GattClientCharacteristicConfigurationDescriptorValue;

namespace {

// The last two characters of an id are what the log lines show, so "Updated 02" is about the
// second of these devices.
const QString kQx1047 =
    QStringLiteral("BluetoothLE#BluetoothLE00:1a:7d:da:71:13-c4:4f:33:10:47:01");
const QString kQx2210 =
    QStringLiteral("BluetoothLE#BluetoothLE00:1a:7d:da:71:13-c4:4f:33:22:10:02");
// The platform calls take full 128-bit UUIDs, so the 16-bit number from the profile is widened
// here once.
const QUuid kBatteryLevel =
    protocol::Utilities::ConvertShortToUuid(profile::BatteryLevelCharacteristic);

// A copy with a buffer of its own: an implicitly shared copy would let the simulator's thread
// reallocate the buffer in place once this copy's reference is dropped, which ThreadSanitizer
// rightly cannot prove ordered.
template <typename T>
QList<T> Detached(const QList<T>& list) {
    return QList<T>(list.cbegin(), list.cend());
}

// Booleans as the update lines show them (QVariant's text form).
QString Flag(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The application object belongs to the thread that runs the tests. This is therefore false in
// handlers called by the simulator's worker thread, and true in handlers called from RunDue when a
// test serves the simulator.
bool OnUiThread() {
    return QThread::currentThread() == QCoreApplication::instance()->thread();
}

// What a watcher raised, one line per event, and whether every event came off the UI thread
// with the watcher as sender. The handlers hold the log's store, not the log: the simulator's
// thread may still be raising an event while a test ends and its log goes.
class WatcherLog {
public:
    // Attaches its handlers at once but does not start the watcher. A log built after Start could
    // miss the first events of the burst.
    explicit WatcherLog(std::shared_ptr<DeviceWatcher> watcher) {
        store_->watcher = watcher;
        watcher->Added.Add(
            [store = store_](const auto& sender, const std::shared_ptr<DeviceInformation>& d) {
                const auto& p = d->Properties();
                // The types are checked and not just the values: a missing property turns into
                // false through toBool and would pass for a device that is not connected. A bad
                // record leaves its mark in the line itself, so comparing lines finds it.
                const bool booleans =
                    p.value(DeviceProperty::IsConnected).typeId() == QMetaType::Bool &&
                    p.value(DeviceProperty::IsConnectable).typeId() == QMetaType::Bool &&
                    !p.value(DeviceProperty::DeviceAddress).toString().isEmpty();
                store->Append(sender,
                              QStringLiteral("Added %1 paired=%2 connected=%3 connectable=%4%5")
                                  .arg(d->Name(), Flag(d->IsPairedSnapshot()),
                                       Flag(p.value(DeviceProperty::IsConnected).toBool()),
                                       Flag(p.value(DeviceProperty::IsConnectable).toBool()),
                                       booleans ? QString() : QStringLiteral(" BAD PROPERTIES")),
                              d);
            });
        watcher->Updated.Add([store = store_](const auto& sender, const auto& update) {
            QStringList changes;
            // Only the part of the key after its last dot is kept, so a dotted key ending in
            // ItemNameDisplay appears as "ItemNameDisplay=QX-3305". A key without a dot stays
            // whole.
            for (const auto& [key, value] : update->ChangedProperties()) {
                changes << key.section(QLatin1Char('.'), -1) + QLatin1Char('=') + value.toString();
            }
            store->Append(
                sender,
                QStringLiteral("Updated %1 %2").arg(Short(update->Id()), changes.join(' ')));
        });
        watcher->Removed.Add([store = store_](const auto& sender, const auto& update) {
            store->Append(sender, QStringLiteral("Removed %1").arg(Short(update->Id())));
        });
        watcher->EnumerationCompleted.Add([store = store_](const auto& sender) {
            store->Append(sender, QStringLiteral("Completed"));
        });
        watcher->Stopped.Add([store = store_](const auto& sender) {
            store->Append(sender, QStringLiteral("Stopped"));
        });
    }

    QStringList Lines() const {
        std::lock_guard lock(store_->mutex);
        // The copy is made before the lock is let go, since the return value is built before the
        // guard is destroyed. Returning a shared list would leave the test reading while the other
        // thread appends.
        return Detached(store_->lines);
    }
    // Goes through Lines, so the size too is read under the lock.
    qsizetype Count() const { return Lines().size(); }
    bool Clean() const {
        std::lock_guard lock(store_->mutex);
        return store_->clean;
    }
    // Gives the first added record that has this name at the time of the call, or null if there is
    // none. The caller shares ownership, so the record stays usable after the log has gone.
    std::shared_ptr<DeviceInformation> Record(const QString& name) const {
        std::lock_guard lock(store_->mutex);
        for (const auto& record : store_->records) {
            if (record->Name() == name) {
                return record;
            }
        }
        return nullptr;
    }

private:
    // Updates and removals are logged by id, as the last two characters are enough to tell the
    // devices in these tests apart.
    static QString Short(const QString& id) { return id.right(2); }

    struct Store {
        void Append(const std::shared_ptr<DeviceWatcher>& sender, QString line,
                    std::shared_ptr<DeviceInformation> record = nullptr) {
            // Runs on the thread that raises the event while the test's thread may be reading. One
            // lock covers all three members, so a line and its record appear together.
            std::lock_guard lock(mutex);
            // The flag can only go from true to false, so a single event on the wrong thread or
            // from another sender is still known at the end of the test.
            clean = clean && !OnUiThread() && sender == watcher.lock();
            lines << line;
            if (record) {
                records << record;
            }
        }
        // Weak, because the watcher's handlers hold this store. A strong pointer back would close
        // a circle, and neither would ever be freed.
        std::weak_ptr<DeviceWatcher> watcher;
        std::mutex mutex;
        QStringList lines;
        QList<std::shared_ptr<DeviceInformation>> records;
        bool clean = true;
    };
    // Shared with the handlers. The const methods can still take the lock, since a const
    // shared_ptr gives access to a store that is not const.
    std::shared_ptr<Store> store_ = std::make_shared<Store>();
};

// The values a characteristic object was notified with; the handler holds the store, as above.
class Notes {
public:
    // Adding a handler is not a subscription. Notifications from the device come only after the
    // test writes the client configuration descriptor through this same object.
    explicit Notes(std::shared_ptr<GattCharacteristic> c) {
        store_->characteristic = c;
        c->ValueChanged.Add([store = store_](const auto& sender,
                                             const GattValueChangedEventArgs& args) {
            std::lock_guard lock(store->mutex);
            store->clean = store->clean && !OnUiThread() && sender == store->characteristic.lock();
            store->values << args.CharacteristicValue;
        });
    }
    QList<QByteArray> Values() const {
        std::lock_guard lock(store_->mutex);
        return Detached(store_->values);
    }
    bool Clean() const {
        std::lock_guard lock(store_->mutex);
        return store_->clean;
    }

private:
    struct Store {
        // Weak for the same reason as the watcher in WatcherLog: the characteristic's handler
        // already holds the store.
        std::weak_ptr<GattCharacteristic> characteristic;
        std::mutex mutex;
        QList<QByteArray> values;
        bool clean = true;
    };
    std::shared_ptr<Store> store_ = std::make_shared<Store>();
};

// Takes the zeros along: Bytes({0x05, 0, 0}) has three bytes, where a QByteArray made from a plain
// string literal would end at the first zero.
QByteArray Bytes(std::initializer_list<int> bytes) {
    QByteArray value;
    for (int b : bytes) {
        value += char(b);
    }
    return value;
}

// One mode byte, then name and password, each closed by a zero byte. "RangeNet" with "birdie2024"
// gives 1 + 8 + 1 + 10 + 1 = 21 bytes. A zero inside either part would shift the fields, so
// callers pass none.
QByteArray ClientConfiguration(const QByteArray& ssid, const QByteArray& password) {
    return QByteArray(1, '\x01') + ssid + '\0' + password + '\0';
}

using simfaults::Raise;

// Failure codes have the top bit set and are negative as signed numbers. Through quint32 the
// access-denied code prints as 80070005 and not as a number with a minus sign.
QString Hex(std::int32_t code) {
    return QString::number(quint32(code), 16).toUpper();
}

// Gives null when the lookup finds nothing, whatever its status was, and
// linkCapRefusesOneMoreAndLeavingRangeDropsTheLink relies on that. The device is taken by value,
// so the coroutine keeps it alive while it waits.
QCoro::Task<std::shared_ptr<GattDeviceService>> LaunchMonitorService(
    std::shared_ptr<BluetoothLEDevice> device) {
    auto result = co_await device->GetGattServicesForUuidAsync(profile::LaunchMonitorService,
                                                               BluetoothCacheMode::Uncached);
    co_return result.Services.value(0);
}

// Each call makes its own lookup, and two calls for one UUID give two distinct objects, which the
// scan test needs. A characteristic that is not found comes back as null.
QCoro::Task<std::shared_ptr<GattCharacteristic>> Characteristic(
    std::shared_ptr<GattDeviceService> service, QUuid uuid) {
    auto result =
        co_await service->GetCharacteristicsForUuidAsync(uuid, BluetoothCacheMode::Uncached);
    co_return result.Characteristics.value(0);
}

// Walks the connect path of one device and describes each step, stopping at the first raised
// failure or missing object; faults and structure changes show as changed lines.
QCoro::Task<QStringList> Walk(std::shared_ptr<SimulatedBluetooth> sim, QString id) {
    QStringList out;
    // Joins a status and the number of objects found, as in "Success/1", so that a lookup that
    // succeeds with nothing differs from one that fails.
    auto counted = [](GattCommunicationStatus status, qsizetype n) {
        return EnumName(status) + QLatin1Char('/') + QString::number(n);
    };
    // A raised failure ends the walk but keeps the lines gathered so far, with the failure as the
    // last line. That is why rows with a raise are cut short after it.
    try {
        auto device = co_await sim->FromIdAsync(id);
        if (!device) {
            out << QStringLiteral("FromId none");
            co_return out;
        }
        out << QStringLiteral("access ") + EnumName(co_await device->RequestAccessAsync());
        auto services = co_await device->GetGattServicesForUuidAsync(profile::LaunchMonitorService,
                                                                     BluetoothCacheMode::Uncached);
        out << QStringLiteral("services ") + counted(services.Status, services.Services.size());
        if (services.Services.isEmpty()) {
            co_return out;
        }
        auto service = services.Services.first();
        out << QStringLiteral("service access ") + EnumName(co_await service->RequestAccessAsync());
        auto found = co_await service->GetCharacteristicsForUuidAsync(
            profile::WifiStatusCharacteristic, BluetoothCacheMode::Uncached);
        out << QStringLiteral("characteristics ") +
                   counted(found.Status, found.Characteristics.size());
        if (found.Characteristics.isEmpty()) {
            co_return out;
        }
        auto c = found.Characteristics.first();
        for (int i = 0; i < 2; ++i) {
            auto read = co_await c->ReadValueAsync(BluetoothCacheMode::Uncached);
            out << QStringLiteral("read %1 %2").arg(EnumName(read.Status), read.Value.toHex());
        }
        out << QStringLiteral("cccd ") +
                   EnumName(co_await c->WriteClientCharacteristicConfigurationDescriptorAsync(
                       CccdValue::Notify));
        // The status characteristic does not take writes, so an untouched walk ends in
        // ProtocolError here. An injected status has to replace that answer.
        out << QStringLiteral("write ") +
                   EnumName((co_await c->WriteValueWithResultAsync(QByteArray(3, '\0'))).Status);
    } catch (const PlatformException& e) {
        out << QStringLiteral("raise %1 %2").arg(Hex(e.HResult()), e.Message());
    }
    co_return out;
}

// Records of name bytes, 00, quality, security, the list ended by one 00; none when the value
// is not exactly that.
std::optional<QList<sim::AccessPoint>> DecodeAccessPoints(const QByteArray& value) {
    QList<sim::AccessPoint> decoded;
    qsizetype pos = 0;
    // A zero where a name should begin ends the list, so a network without a name cannot be
    // expressed in this format.
    while (pos < value.size() && value[pos] != '\0') {
        const qsizetype end = value.indexOf('\0', pos);
        // Both bytes after the name's zero must exist, and so must one more for the end of the
        // list. In 41 00 32 03 00 the zero is at 1, 1 + 2 is below the size of 5, and the next
        // record would begin at 4.
        if (end < 0 || end + 2 >= value.size()) {
            return std::nullopt;
        }
        sim::AccessPoint ap;
        ap.ssid = value.mid(pos, end - pos);
        // char may be signed, so without quint8 a value above 127 would turn negative.
        ap.quality = quint8(value[end + 1]);
        ap.security = quint8(value[end + 2]);
        decoded.append(ap);
        pos = end + 3;
    }
    // The closing zero must be the very last byte. An empty value fails, since 0 is not -1, a
    // single zero is a valid empty list, and bytes after the end make the whole value invalid.
    if (pos != value.size() - 1) {
        return std::nullopt;
    }
    return decoded;
}

// The other fields keep their defaults, which the log shows as paired=false connected=false
// connectable=true.
sim::DeviceSpec Device(QString id, QString name) {
    sim::DeviceSpec spec;
    spec.id = std::move(id);
    spec.name = std::move(name);
    return spec;
}

using Setup = std::function<void(SimulatedBluetooth&)>;

// What an operation is started on, and the operation, described by its outcome.
struct Objects {
    // Operations receive this by value, so a waiting coroutine owns the objects it works on. Only
    // the backend is left out of that.
    std::shared_ptr<BluetoothLEDevice> device;
    std::shared_ptr<GattDeviceService> service;
    std::shared_ptr<GattCharacteristic> characteristic;
    std::shared_ptr<DeviceInformation> record;
    std::weak_ptr<SimulatedBluetooth> backend;  // held by the test alone, so that it can go
};
using Operation = std::function<QCoro::Task<QString>(Objects)>;

}  // namespace

// Makes the two std::function types known to Qt's meta-type system, so that test columns can hold
// them. The macro specialises a Qt template and therefore stands outside the unnamed namespace.
Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(Operation)

class TestSimulator : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void watcherReportsBurstThenCompletionThenLaterEventsInOrder_data();
    void watcherReportsBurstThenCompletionThenLaterEventsInOrder();
    void fleetChangesReachRunningWatchersOnly();
    void fleetChangesInsideTheSettleTimeComeBeforeCompletion();
    void updateStreamComesInsideTheSettleTimeAndStopsWithTheWatcher();
    void abortedWatcherRaisesStoppedAndRefusesStop();
    void scanRequestNotifiesScanningThenFinishedAndListIsWellFormed();
    void hurriedWorkComesAtOnceInOrderFromTheSimulatorsThread();
    void skippingAheadKeepsTheOrderAndSpacingOfQueuedWork();
    void aSimulatorServedByItsCallerRaisesInRunDueOnly();
    void configurationWriteReportsJoinOutcome_data();
    void configurationWriteReportsJoinOutcome();
    void waitingOperationsEndWhenTheBackendOrTheirObjectGoes_data();
    void waitingOperationsEndWhenTheBackendOrTheirObjectGoes();
    void overlongWriteIsRefused_data();
    void overlongWriteIsRefused();
    void walk_data();
    void walk();
    void pairing_data();
    void pairing();
    void closedObjectsAnswerUnreachable();
    void duplicatesHandOutTheRealObjectFirstThenADecoy();
    void glyphIsPngOrInjectedFailure();
    void completionsQueuedInAPassEndBeforeTheLoopWaits();
    void operationLogKeepsTheMostRecentCallsAndCountsAll();
    void linkCapRefusesOneMoreAndLeavingRangeDropsTheLink();
    void venueMonitorVanishesMidJoinAndComesBack();
    void radioOffDropsEveryLink();
    void linkRoundTrips_data();
    void linkRoundTrips();
    void discoveryRoundTrips_data();
    void discoveryRoundTrips();
    void linkServesOneRequestAtATime();
};

void TestSimulator::watcherReportsBurstThenCompletionThenLaterEventsInOrder_data() {
    QTest::addColumn<int>("settleMs");
    QTest::addColumn<bool>("laterEventsFirst");
    // The settle time lies between the last device of the burst and Completed. With 0 the
    // completion overtakes the later events, and with 100 they fit in before it.
    QTest::newRow("completion right after the burst") << 0 << false;
    QTest::newRow("later events inside the settle time") << 100 << true;
}

void TestSimulator::watcherReportsBurstThenCompletionThenLaterEventsInOrder() {
    QFETCH(int, settleMs);
    QFETCH(bool, laterEventsFirst);
    Timing timing = Timing::Instant();
    timing.settleMs = settleMs;
    auto sim = SimulatedBluetooth::WithDemoFleet(timing);
    auto watcher = sim->CreateWatcher({}, {}, DeviceInformationKind::AssociationEndpoint);
    WatcherLog log(watcher);
    QCOMPARE(watcher->Status(), DeviceWatcherStatus::Created);
    watcher->Start();
    // The fourth device arrives without a name, hence the two spaces, and the update of 03 names
    // it QX-3305. The fifth, QX-9001, goes again with "Removed 04".
    QStringList expected{
        "Added QX-1047 paired=true connected=false connectable=true",
        "Added QX-2210 paired=false connected=false connectable=true",
        "Added Galaxy Buds paired=true connected=false connectable=true",
        "Added  paired=false connected=false connectable=true",
        "Added QX-9001 paired=false connected=false connectable=true",
        "Completed",
        "Updated 03 ItemNameDisplay=QX-3305",
        "Removed 04",
    };
    if (laterEventsFirst) {
        // Moves Completed from index 5 to the end, which leaves the update and the removal at 5
        // and 6.
        expected.move(5, 7);
    }
    QTRY_COMPARE(log.Count(), expected.size());
    QCOMPARE(log.Lines(), expected);
    QVERIFY(log.Clean());
    // Later updates and removals do not take the watcher out of this state.
    QCOMPARE(watcher->Status(), DeviceWatcherStatus::EnumerationCompleted);

    // The later events changed the fleet itself: a new watcher sees the result.
    QStringList names;
    for (const auto& spec : sim->Devices()) {
        names << spec.name;
    }
    QCOMPARE(names, (QStringList{"QX-1047", "QX-2210", "Galaxy Buds", "QX-3305"}));
}

void TestSimulator::fleetChangesInsideTheSettleTimeComeBeforeCompletion() {
    Timing timing = Timing::Instant();
    // Long enough for the rename below to be made and reported before the completion is due.
    timing.settleMs = 300;
    auto sim = std::make_shared<SimulatedBluetooth>(timing);
    sim->AddDevice(Device("dev-01", "QX-1"));
    auto watcher = sim->CreateWatcher({}, {}, DeviceInformationKind::AssociationEndpoint);
    WatcherLog log(watcher);
    watcher->Start();
    // One line means that the device is in and the settle time is running, so the rename falls
    // inside it.
    QTRY_COMPARE(log.Count(), 1);
    sim->RenameDevice("dev-01", "QX-1b");
    QTRY_COMPARE(log.Count(), 3);
    QCOMPARE(log.Lines().mid(1), (QStringList{"Updated 01 ItemNameDisplay=QX-1b", "Completed"}));
}

void TestSimulator::fleetChangesReachRunningWatchersOnly() {
    auto sim = std::make_shared<SimulatedBluetooth>();
    sim->AddDevice(Device("dev-01", "QX-1"));
    auto watcher = sim->CreateWatcher({}, {}, DeviceInformationKind::AssociationEndpoint);
    WatcherLog log(watcher);
    watcher->Start();
    // The device and the completion. Waiting for both puts the changes below after the
    // enumeration.
    QTRY_COMPARE(log.Count(), 2);

    sim->RenameDevice("dev-01", "QX-1b");
    sim->SetPaired("dev-01", true);
    sim->AddDevice(Device("dev-02", "QX-2"));
    sim->RemoveDevice("dev-01");
    // Four changes, one line each, must arrive in the order in which they were made.
    QTRY_COMPARE(log.Count(), 6);
    QCOMPARE(
        log.Lines().mid(2),
        (QStringList{"Updated 01 ItemNameDisplay=QX-1b", "Updated 01 IsPaired=true",
                     "Added QX-2 paired=false connected=false connectable=true", "Removed 01"}));
    QVERIFY(log.Clean());

    // Stop returns before the watcher has stopped. The status gets there later, with the Stopped
    // event as the seventh line, index 6.
    watcher->Stop();
    QTRY_COMPARE(watcher->Status(), DeviceWatcherStatus::Stopped);
    QCOMPARE(log.Lines().value(6), QStringLiteral("Stopped"));
    sim->RenameDevice("dev-02", "QX-2b");
    // A second watcher's events queue behind anything the first could still raise.
    auto fence = sim->CreateWatcher({}, {}, DeviceInformationKind::AssociationEndpoint);
    WatcherLog fenceLog(fence);
    fence->Start();
    QTRY_COMPARE(
        fenceLog.Lines(),
        (QStringList{"Added QX-2b paired=false connected=false connectable=true", "Completed"}));
    // Two lines from the start, four changes and Stopped make seven. The rename made after the
    // stop has added none.
    QCOMPARE(log.Count(), 7);
}

void TestSimulator::updateStreamComesInsideTheSettleTimeAndStopsWithTheWatcher() {
    Timing timing = Timing::Instant();
    // The whole stream of 100 ms has to fit in before the completion, with room for a slow
    // machine.
    timing.settleMs = 400;
    auto sim = std::make_shared<SimulatedBluetooth>(timing);
    for (const char* id : {"dev-01", "dev-02", "dev-03"}) {
        sim->AddDevice(Device(id, "QX"));
    }
    auto watcher = sim->CreateWatcher({}, {}, DeviceInformationKind::AssociationEndpoint);
    WatcherLog log(watcher);
    watcher->Start();
    sim->StreamUpdates(50, 100);  // 5 from each device, all due well before completion
    QTRY_VERIFY(log.Lines().contains("Completed"));
    const QStringList lines = log.Lines();
    // Three devices added, fifteen updates and the completion. The updates fit 50 a second from
    // each device: over 100 ms that is 5, times three devices.
    QCOMPARE(lines.size(), 3 + 15 + 1);
    QCOMPARE(lines.last(), QStringLiteral("Completed"));
    for (const char* id : {"01", "02", "03"}) {
        // The space after the number belongs to the pattern, so it matches a whole id and not the
        // beginning of a longer one.
        const QStringList updates = lines.filter(QStringLiteral("Updated %1 ").arg(id));
        QCOMPARE(updates.size(), 5);
        QVERIFY(updates.first().contains(QRegularExpression("SignalStrength=-\\d+$")));
    }
    QVERIFY(log.Clean());

    // A watcher stopped while the stream runs hears nothing of it after its Stopped.
    sim->StreamUpdates(50, 300);
    // Waits until the new stream has reached the log, so the stop falls in the middle of it and
    // not before its first update.
    QTRY_VERIFY(log.Count() > lines.size());
    watcher->Stop();
    QTRY_VERIFY(log.Lines().contains("Stopped"));
    // Outlasts the 300 ms of the stream, so an update that slipped past the stop would have come
    // by now.
    QTest::qWait(350);
    const QStringList after = log.Lines();
    // Everything from Stopped to the end of the log must be that one line.
    QCOMPARE(after.mid(after.indexOf("Stopped")), QStringList{"Stopped"});
}

void TestSimulator::abortedWatcherRaisesStoppedAndRefusesStop() {
    auto sim = SimulatedBluetooth::WithDemoFleet(Timing::Demo());  // burst still running
    auto watcher = sim->CreateWatcher({}, {}, DeviceInformationKind::AssociationEndpoint);
    WatcherLog log(watcher);
    watcher->Start();
    // A watcher that is already running cannot be started again.
    QVERIFY_THROWS_EXCEPTION(PlatformException, watcher->Start());
    sim->AbortWatchers();
    // The status changes inside the call, while the Stopped event follows on the simulator's
    // thread.
    QCOMPARE(watcher->Status(), DeviceWatcherStatus::Aborted);
    QTRY_VERIFY(log.Lines().contains("Stopped"));
    QTest::qWait(3 * Timing::Demo().advertiseMs);  // what the burst still had queued is dropped
    // Only Stopped is not an Added line, which also shows that a cut-off burst reports no
    // completion.
    QCOMPARE(log.Lines().filter("Added").size(), log.Count() - 1);
    QCOMPARE(log.Lines().last(), QStringLiteral("Stopped"));
    try {
        watcher->Stop();
        QFAIL("Stop on an aborted watcher must be refused");
    } catch (const PlatformException& e) {
        QCOMPARE(e.HResult(), hresult::IllegalStateChange);
    }

    // The empty last argument names no target, so the fault applies to any watcher that is
    // started.
    sim->Inject(Op::WatcherStart, Raise(hresult::Fail, "Enumeration failed."), {});
    auto refused = sim->CreateWatcher({}, {}, DeviceInformationKind::AssociationEndpoint);
    QVERIFY_THROWS_EXCEPTION(PlatformException, refused->Start());
    sim->ClearFaults();
    sim->SetRadioOn(false);
    try {
        // The same watcher is tried again: a Start refused by the fault leaves it able to start.
        // With the fault cleared, the radio alone is the reason for this failure.
        refused->Start();
        QFAIL("Start with the radio off must raise");
    } catch (const PlatformException& e) {
        QCOMPARE(e.HResult(), hresult::DeviceNotAvailable);
    }
}

void TestSimulator::scanRequestNotifiesScanningThenFinishedAndListIsWellFormed() {
    Timing timing;
    // The time from the first notification of a scan to the second.
    timing.scanMs = 30;
    auto sim = SimulatedBluetooth::WithDemoFleet(timing);
    // QCOMPARE leaves with a plain return, which a coroutine may not contain, so code inside
    // CO_RUN uses the CO_ macros. The code after CO_RUN can count on the coroutine having ended.
    CO_RUN([&]() -> QCoro::Task<> {
        auto device = co_await sim->FromIdAsync(kQx1047);
        auto service = co_await LaunchMonitorService(device);
        auto state = co_await Characteristic(service, profile::WifiScannerStateCharacteristic);
        auto unsubscribed =
            co_await Characteristic(service, profile::WifiScannerStateCharacteristic);
        CO_VERIFY(state && unsubscribed && state != unsubscribed);
        // Two objects stand for one characteristic, and only the first will subscribe. The second
        // shows that a subscription belongs to the object that made it.
        Notes notes(state), quiet(unsubscribed);
        CO_COMPARE(co_await state->WriteClientCharacteristicConfigurationDescriptorAsync(
                       CccdValue::Notify),
                   GattCommunicationStatus::Success);
        CO_COMPARE((co_await state->WriteValueWithResultAsync(QByteArray(1, 0x01))).Status,
                   GattCommunicationStatus::Success);
        CO_VERIFY(co_await cotest::WaitFor([&] { return notes.Values().size() == 2; }));
        // The device answers the request 01 with 02 when the scan begins and 03 when it has
        // finished.
        CO_COMPARE(notes.Values(), (QList<QByteArray>{Bytes({0x02}), Bytes({0x03})}));
        CO_VERIFY(notes.Clean());
        CO_VERIFY(quiet.Values().isEmpty());

        // The test hook reaches every object handed out, subscribed or not.
        sim->Notify(kQx1047, profile::WifiScannerStateCharacteristic, Bytes({0x04}));
        CO_VERIFY(co_await cotest::WaitFor([&] { return quiet.Values().size() == 1; }));
        // The two from the scan and the one from the hook. The subscribed object gets the hook's
        // value as well, but only once.
        CO_COMPARE(notes.Values().size(), 3);
        CO_VERIFY(quiet.Clean());

        // Any other value is accepted and ignored.
        CO_COMPARE((co_await state->WriteValueWithResultAsync(QByteArray(1, 0x02))).Status,
                   GattCommunicationStatus::Success);

        auto list = co_await Characteristic(service, profile::WifiScannerApListCharacteristic);
        auto read = co_await list->ReadValueAsync(BluetoothCacheMode::Uncached);
        CO_COMPARE(read.Status, GattCommunicationStatus::Success);
        const auto decoded = DecodeAccessPoints(read.Value);
        CO_VERIFY(decoded.has_value());
        // The decoded list must match the demo networks record by record. The loop then also
        // checks that the demo data keeps the cases that code showing the list has to handle.
        const auto demo = SimulatedBluetooth::DemoAccessPoints();
        CO_COMPARE(decoded->size(), demo.size());
        QSet<QByteArray> seen;
        bool duplicateStronger = false, weak = false, strong = false, nonAscii = false;
        QSet<int> security;
        for (int i = 0; i < demo.size(); ++i) {
            CO_COMPARE(decoded->at(i).ssid, demo[i].ssid);
            CO_COMPARE(decoded->at(i).quality, demo[i].quality);
            CO_COMPARE(decoded->at(i).security, demo[i].security);
            // Asked before the name is inserted, so the flag comes from the second record with a
            // name and not from the first.
            duplicateStronger |= seen.contains(demo[i].ssid);
            seen.insert(demo[i].ssid);
            weak |= demo[i].quality < 40;
            strong |= demo[i].quality >= 100;
            // The cast matters where char is signed: the bytes of an accented letter would be
            // negative and never above 0x7F.
            nonAscii |= std::any_of(demo[i].ssid.begin(), demo[i].ssid.end(),
                                    [](char c) { return quint8(c) > 0x7F; });
            security.insert(demo[i].security);
            // Holds in both directions: an open network has no password, and a protected one has
            // one to be tried against.
            CO_COMPARE(demo[i].password.isEmpty(), demo[i].security == 0);
        }
        CO_VERIFY(duplicateStronger && weak && strong && nonAscii);
        CO_VERIFY(security.contains(0) && security.contains(1) && security.contains(3) &&
                  security.contains(4));

        const auto ops = sim->Operations();
        // Finds the first subscription in the log. Subscribing to notifications is recorded there
        // as the single byte 01.
        const auto cccd = std::find_if(
            ops.cbegin(), ops.cend(), [](const sim::OpRecord& r) { return r.op == Op::WriteCccd; });
        CO_VERIFY(cccd != ops.cend());
        CO_COMPARE(cccd->value, Bytes({0x01}));
        device->Close();
    });
}

// A fuzz target's loop skips the simulator's delays: a scan that would take a minute finishes at
// once, its notifications still in order and still raised off the UI thread.
void TestSimulator::hurriedWorkComesAtOnceInOrderFromTheSimulatorsThread() {
    Timing timing;
    // A whole minute, far longer than the test would wait, so the second notification can come in
    // time only if the delay is skipped.
    timing.scanMs = 60000;
    auto sim = SimulatedBluetooth::WithDemoFleet(timing);
    CO_RUN([&]() -> QCoro::Task<> {
        auto device = co_await sim->FromIdAsync(kQx1047);
        auto service = co_await LaunchMonitorService(device);
        auto state = co_await Characteristic(service, profile::WifiScannerStateCharacteristic);
        CO_VERIFY(state);
        Notes notes(state);
        CO_COMPARE(co_await state->WriteClientCharacteristicConfigurationDescriptorAsync(
                       CccdValue::Notify),
                   GattCommunicationStatus::Success);
        CO_COMPARE((co_await state->WriteValueWithResultAsync(QByteArray(1, 0x01))).Status,
                   GattCommunicationStatus::Success);
        // The end of the scan is queued by now, so the simulator has a next due time to report.
        CO_VERIFY(sim->NextDue().has_value());
        // Hurry is called again on each poll, because work queued after one call is not brought
        // forward by it.
        CO_VERIFY(co_await cotest::WaitFor([&] {
            sim->Hurry();
            return notes.Values().size() == 2;
        }));
        CO_COMPARE(notes.Values(), (QList<QByteArray>{Bytes({0x02}), Bytes({0x03})}));
        CO_VERIFY(notes.Clean());
        device->Close();
    });
}

// Time skips ahead for all queued work alike: what was due later stays as far behind, so a poll
// on the event loop's side fires as often as it would have while the work waited.
void TestSimulator::skippingAheadKeepsTheOrderAndSpacingOfQueuedWork() {
    using namespace std::chrono_literals;
    using Clock = sim::detail::Worker::Clock;
    // This worker has no thread of its own. The test is the one to call RunDue, so the list needs
    // no lock.
    sim::detail::Worker worker(false);
    QList<int> ran;
    const auto start = Clock::now();
    // The numbers give the expected order, not the order of posting. 2 and 3 are due at the same
    // instant and must run in the order they were posted, while 1 is posted after them and runs
    // first.
    worker.Post(start + 60s, [&] { ran << 2; });
    worker.Post(start + 60s, [&] { ran << 3; });
    worker.Post(start + 30s, [&] { ran << 1; });
    worker.Post(start + 90s, [&] { ran << 4; });
    worker.RunDue();
    QVERIFY(ran.isEmpty());

    // Moves time forward by exactly what is left until the first item, about 30 s, which makes
    // that one due and nothing else.
    worker.Advance(*worker.NextDue() - Clock::now());
    worker.RunDue();
    QCOMPARE(ran, (QList<int>{1}));
    const auto left = *worker.NextDue() - Clock::now();
    // The item due at 60 s has moved with the rest and is now 30 s away. The bound of 29 s allows
    // for the time the test itself takes.
    QVERIFY2(left > 29s && left <= 30s, "the next work is still 30 s behind the first");

    // The time skipped is now 60 s, so both items due then run. The one at 90 s is still queued,
    // which is why the worker is not idle.
    worker.Advance(30s);
    worker.RunDue();
    QCOMPARE(ran, (QList<int>{1, 2, 3}));
    QVERIFY(!worker.Idle());
}

// Served by its caller, the simulator raises nothing on its own: a notification comes in
// RunDue, on the calling thread, and never inside the call that queued it.
void TestSimulator::aSimulatorServedByItsCallerRaisesInRunDueOnly() {
    Timing timing;
    timing.scanMs = 60000;
    // In this mode the simulator starts no thread of its own, and whoever built it has to call
    // RunDue.
    auto sim = std::make_shared<SimulatedBluetooth>(timing, SimulatedBluetooth::Thread::Caller);
    sim::DeviceSpec spec;
    spec.id = kQx1047;
    spec.name = QStringLiteral("QX-1047");
    spec.paired = true;
    spec.accessPoints = SimulatedBluetooth::DemoAccessPoints();
    sim->AddDevice(spec);
    CO_RUN([&]() -> QCoro::Task<> {
        // Opening and lookups still complete while awaited, although RunDue has not been called
        // yet. It is the notifications that wait for it.
        auto device = co_await sim->FromIdAsync(kQx1047);
        auto service = co_await LaunchMonitorService(device);
        auto state = co_await Characteristic(service, profile::WifiScannerStateCharacteristic);
        CO_VERIFY(state);
        // Plain variables are enough, since the handler runs on this thread. Notes does not fit
        // here, because it counts an event on the UI thread as a mistake.
        bool inRunDue = false;
        bool clean = true;
        QList<QByteArray> values;
        state->ValueChanged.Add([&](const auto&, const GattValueChangedEventArgs& args) {
            clean = clean && inRunDue && OnUiThread();
            values << args.CharacteristicValue;
        });
        // The flag is up only during the call, so a notification raised at any other time makes
        // clean false.
        const auto runDue = [&] {
            inRunDue = true;
            sim->RunDue();
            inRunDue = false;
        };
        CO_COMPARE(co_await state->WriteClientCharacteristicConfigurationDescriptorAsync(
                       CccdValue::Notify),
                   GattCommunicationStatus::Success);
        CO_COMPARE((co_await state->WriteValueWithResultAsync(QByteArray(1, 0x01))).Status,
                   GattCommunicationStatus::Success);
        co_await cotest::Sleep(10);  // the event loop runs; the simulator does not
        CO_VERIFY(values.isEmpty());
        CO_VERIFY(!sim->Idle());

        // Only the beginning of the scan is due now. Its end is a minute away until Hurry brings
        // it forward for the second call.
        runDue();
        CO_COMPARE(values, (QList<QByteArray>{Bytes({0x02})}));
        sim->Hurry();
        runDue();
        CO_COMPARE(values, (QList<QByteArray>{Bytes({0x02}), Bytes({0x03})}));
        CO_VERIFY(clean);
        device->Close();
    });
}

void TestSimulator::configurationWriteReportsJoinOutcome_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QList<int>>("codes");
    // The password is not among what a later read gives back: for RangeNet that is the mode byte,
    // the name, its zero and the zero of an empty password, 1 + 8 + 1 + 1 = 11 bytes. The length
    // is passed because the literal holds zeros.
    QTest::addColumn<QByteArray>("remembered");
    // The codes are the first bytes of the status reports. 1 comes as soon as the device starts to
    // join, then 2 for success, 3 for a wrong password or 4 for a network not in its list.
    // Access-point mode reports 0 alone.
    QTest::newRow("right password") << ClientConfiguration("RangeNet", "birdie2024")
                                    << QList<int>{1, 2} << QByteArray("\x01RangeNet\0\0", 11);
    QTest::newRow("wrong password") << ClientConfiguration("RangeNet", "birdie2025")
                                    << QList<int>{1, 3} << QByteArray("\x01RangeNet\0\0", 11);
    QTest::newRow("unknown network") << ClientConfiguration("Neighbour", "x") << QList<int>{1, 4}
                                     << QByteArray("\x01Neighbour\0\0", 12);
    // The accented letter, C3 A9 in UTF-8, has been encoded a second time into C3 83 C2 A9. It
    // must not match the listed name.
    QTest::newRow("a name is matched byte for byte")
        << ClientConfiguration("Caf\xC3\x83\xC2\xA9 Range", "espresso!") << QList<int>{1, 4}
        << QByteArray(
               "\x01"
               "Caf\xC3\x83\xC2\xA9 Range\0\0",
               16);
    // The mode byte stands in a literal of its own, because a hex escape takes in the hex digits
    // after it: in one literal, the first three letters of the name would become part of the
    // number.
    QTest::newRow("listed UTF-8 name")
        << ClientConfiguration("Caf\xC3\xA9 Range", "espresso!") << QList<int>{1, 2}
        << QByteArray(
               "\x01"
               "Caf\xC3\xA9 Range\0\0",
               14);
    QTest::newRow("open network ignores a typed password")
        << ClientConfiguration("Clubhouse Guest", "anything") << QList<int>{1, 2}
        << QByteArray(
               "\x01"
               "Clubhouse Guest\0\0",
               18);
    QTest::newRow("access-point mode") << Bytes({0, 0, 0}) << QList<int>{0} << Bytes({0, 0, 0});
}

void TestSimulator::configurationWriteReportsJoinOutcome() {
    QFETCH(QByteArray, value);
    QFETCH(QList<int>, codes);
    QFETCH(QByteArray, remembered);
    Timing timing;
    timing.joinMs = 150;
    auto sim = SimulatedBluetooth::WithDemoFleet(timing);
    // Begins with a code that none of the rows expects, so the first read shows that the write
    // itself changed the status.
    sim->SetValue(kQx1047, profile::WifiStatusCharacteristic, Bytes({0x05, 0, 0}));
    CO_RUN([&]() -> QCoro::Task<> {
        auto device = co_await sim->FromIdAsync(kQx1047);
        auto service = co_await LaunchMonitorService(device);
        auto status = co_await Characteristic(service, profile::WifiStatusCharacteristic);
        auto config = co_await Characteristic(service, profile::WifiConfigCharacteristic);
        Notes notes(status);
        CO_COMPARE(co_await status->WriteClientCharacteristicConfigurationDescriptorAsync(
                       CccdValue::Notify),
                   GattCommunicationStatus::Success);
        // Empties the log after the subscription, so that the configuration write becomes its
        // first entry.
        sim->ClearOperations();
        CO_COMPARE((co_await config->WriteValueWithResultAsync(value)).Status,
                   GattCommunicationStatus::Success);
        // The first report is there at once, also for a read.
        CO_COMPARE((co_await status->ReadValueAsync(BluetoothCacheMode::Uncached)).Value,
                   Bytes({codes.first(), 0, 0}));
        // Waits for the exact number of reports. For a join the second one comes after the 150 ms
        // set above.
        CO_VERIFY(co_await cotest::WaitFor([&] { return notes.Values().size() == codes.size(); }));
        QList<QByteArray> expected;
        for (int code : codes) {
            expected << Bytes({code, 0, 0});
        }
        CO_COMPARE(notes.Values(), expected);
        // A read after the end must agree with the last notification, so a client that missed the
        // notification can still learn the outcome.
        CO_COMPARE((co_await status->ReadValueAsync(BluetoothCacheMode::Uncached)).Value,
                   expected.last());
        CO_COMPARE((co_await config->ReadValueAsync(BluetoothCacheMode::Uncached)).Value,
                   remembered);
        const auto ops = sim->Operations();
        CO_VERIFY(!ops.isEmpty());
        // The log holds the bytes as they were written, password included, unlike what the device
        // gives back when read.
        CO_COMPARE(int(ops.first().op), int(Op::Write));
        CO_COMPARE(ops.first().uuid, profile::WifiConfigCharacteristic);
        CO_COMPARE(ops.first().value, value);
        device->Close();
    });
}

// An operation still waiting for its answer when the backend goes, or when the object it waits
// on is closed, ends (as for a closed object) instead of holding its caller for good: a page
// waiting on it would never be freed.
void TestSimulator::waitingOperationsEndWhenTheBackendOrTheirObjectGoes_data() {
    QTest::addColumn<Op>("op");
    QTest::addColumn<Operation>("operation");
    // What an ended operation turns into depends on its kind: no device for an open, Unspecified
    // for an access request, Unreachable for GATT calls and Failed for pairing.
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("closing");  // what goes: the backend, the device or the service
    const auto status = [](GattCommunicationStatus s) {
        return EnumName(s);
    };
    QTest::newRow("open") << Op::FromId << Operation([](Objects o) -> QCoro::Task<QString> {
        // The call and the wait are two statements so that the pointer from lock() is gone before
        // the wait. Within one expression it would live on in the coroutine, and the backend could
        // not go while the open was waiting.
        auto opening = o.backend.lock()->FromIdAsync(kQx2210);
        auto device = co_await std::move(opening);
        co_return device ? QStringLiteral("device") : QStringLiteral("none");
    }) << "none"
                          << "backend";
    QTest::newRow("device access")
        << Op::DeviceRequestAccess << Operation([](Objects o) -> QCoro::Task<QString> {
               co_return EnumName(co_await o.device->RequestAccessAsync());
           })
        << "Unspecified"
        << "backend";
    QTest::newRow("service lookup")
        << Op::GetServicesForUuid << Operation([status](Objects o) -> QCoro::Task<QString> {
               auto result = co_await o.device->GetGattServicesForUuidAsync(
                   profile::LaunchMonitorService, BluetoothCacheMode::Uncached);
               co_return status(result.Status);
           })
        << "Unreachable"
        << "backend";
    QTest::newRow("all services") << Op::GetServices
                                  << Operation([status](Objects o) -> QCoro::Task<QString> {
                                         auto result = co_await o.device->GetGattServicesAsync();
                                         co_return status(result.Status);
                                     })
                                  << "Unreachable"
                                  << "backend";
    QTest::newRow("service access")
        << Op::ServiceRequestAccess << Operation([](Objects o) -> QCoro::Task<QString> {
               co_return EnumName(co_await o.service->RequestAccessAsync());
           })
        << "Unspecified"
        << "backend";
    QTest::newRow("characteristic lookup")
        << Op::GetCharacteristicsForUuid << Operation([status](Objects o) -> QCoro::Task<QString> {
               auto result = co_await o.service->GetCharacteristicsForUuidAsync(
                   profile::WifiStatusCharacteristic, BluetoothCacheMode::Uncached);
               co_return status(result.Status);
           })
        << "Unreachable"
        << "backend";
    QTest::newRow("read") << Op::Read << Operation([status](Objects o) -> QCoro::Task<QString> {
        auto result = co_await o.characteristic->ReadValueAsync(BluetoothCacheMode::Uncached);
        co_return status(result.Status);
    }) << "Unreachable"
                          << "backend";
    QTest::newRow("write") << Op::Write << Operation([status](Objects o) -> QCoro::Task<QString> {
        auto result = co_await o.characteristic->WriteValueWithResultAsync(QByteArray(3, '\0'));
        co_return status(result.Status);
    }) << "Unreachable"
                           << "backend";
    QTest::newRow("subscription")
        << Op::WriteCccd << Operation([status](Objects o) -> QCoro::Task<QString> {
               co_return status(
                   co_await o.characteristic->WriteClientCharacteristicConfigurationDescriptorAsync(
                       CccdValue::Notify));
           })
        << "Unreachable"
        << "backend";
    QTest::newRow("pairing") << Op::Pair << Operation([](Objects o) -> QCoro::Task<QString> {
        co_return EnumName((co_await o.record->Pairing().PairAsync()).Status);
    }) << "Failed"
                             << "backend";
    // The picture does not depend on the device being reachable, so the row expects it even when
    // the backend has gone.
    QTest::newRow("glyph") << Op::Glyph << Operation([](Objects o) -> QCoro::Task<QString> {
        const QByteArray png = co_await o.record->GetGlyphThumbnailAsync();
        co_return png.isEmpty() ? QStringLiteral("empty") : QStringLiteral("glyph");
    }) << "glyph"
                           << "backend";
    // One operation for two rows: closing the device and closing only the service must both end a
    // read on the characteristic.
    const auto read = [status](Objects o) -> QCoro::Task<QString> {
        auto result = co_await o.characteristic->ReadValueAsync(BluetoothCacheMode::Uncached);
        co_return status(result.Status);
    };
    QTest::newRow("read, device closed") << Op::Read << Operation(read) << "Unreachable"
                                         << "device";
    QTest::newRow("read, service closed") << Op::Read << Operation(read) << "Unreachable"
                                          << "service";
    QTest::newRow("service lookup, device closed")
        << Op::GetServicesForUuid << Operation([status](Objects o) -> QCoro::Task<QString> {
               auto result = co_await o.device->GetGattServicesForUuidAsync(
                   profile::LaunchMonitorService, BluetoothCacheMode::Uncached);
               co_return status(result.Status);
           })
        << "Unreachable"
        << "device";
    QTest::newRow("characteristic lookup, service closed")
        << Op::GetCharacteristicsForUuid << Operation([status](Objects o) -> QCoro::Task<QString> {
               auto result = co_await o.service->GetCharacteristicsForUuidAsync(
                   profile::WifiStatusCharacteristic, BluetoothCacheMode::Uncached);
               co_return status(result.Status);
           })
        << "Unreachable"
        << "service";
}

void TestSimulator::waitingOperationsEndWhenTheBackendOrTheirObjectGoes() {
    QFETCH(Op, op);
    QFETCH(Operation, operation);
    QFETCH(QString, outcome);
    QFETCH(QString, closing);
    // Without delays of its own, the simulator holds an operation up only through the fault
    // injected further down.
    auto sim = SimulatedBluetooth::WithDemoFleet(Timing::Instant());
    Objects objects;
    objects.backend = sim;
    auto watcher = sim->CreateWatcher({}, {}, DeviceInformationKind::AssociationEndpoint);
    WatcherLog log(watcher);
    watcher->Start();
    QTRY_VERIFY(log.Lines().contains("Removed 04"));  // the demo fleet's last event
    watcher->Stop();
    QTRY_VERIFY(log.Lines().contains("Stopped"));  // nothing more reaches the log
    objects.record = log.Record(QStringLiteral("QX-2210"));
    QVERIFY(objects.record);
    // The objects are opened before the fault is injected. Otherwise the rows that delay an open
    // or a lookup would hang here already.
    CO_RUN([&]() -> QCoro::Task<> {
        objects.device = co_await sim->FromIdAsync(kQx2210);
        objects.service = co_await LaunchMonitorService(objects.device);
        objects.characteristic =
            co_await Characteristic(objects.service, profile::WifiStatusCharacteristic);
        CO_VERIFY(objects.characteristic);
    });

    // Ten minutes, far longer than the test waits, so an operation that ends was ended by what
    // closed and not by its delay running out.
    sim->Inject(op, simfaults::Delay(600000));
    // Owned jointly by the test and the coroutine, so the coroutine can still store its outcome if
    // it ends after the test has left. Empty means still waiting.
    auto ended = std::make_shared<std::optional<QString>>();
    // Everything comes in as a parameter and not as a capture: parameters are moved into the
    // coroutine's own frame, while captures would stay in the lambda.
    auto run = [](Operation operation, Objects objects,
                  std::shared_ptr<std::optional<QString>> ended) -> QCoro::Task<> {
        try {
            *ended = co_await operation(std::move(objects));
        } catch (const PlatformException& e) {
            *ended = QStringLiteral("raise ") + Hex(e.HResult());
        }
    };
    // The objects are moved into the coroutine two lines down, so the pointers needed for closing
    // are copied first.
    const auto device = objects.device;
    const auto service = objects.service;
    auto task = run(operation, std::move(objects), ended);
    QTest::qWait(20);
    // Shows that the operation is really waiting. If it had ended by now, closing would prove
    // nothing.
    QVERIFY(!ended->has_value());

    if (closing == QLatin1String("device")) {
        device->Close();
    } else if (closing == QLatin1String("service")) {
        service->Close();
    } else {
        // Drops the test's only strong reference to the simulator. The coroutine has just the weak
        // one in Objects.
        sim.reset();
    }
    // Ending may take a turn of the event loop, which QTRY_VERIFY provides.
    QTRY_VERIFY(ended->has_value());
    QCOMPARE(**ended, outcome);
}

// As the real stack does: nothing longer than an attribute holds is sent to the device.
void TestSimulator::overlongWriteIsRefused_data() {
    QTest::addColumn<int>("passwordLength");  // the configuration is 11 bytes longer
    QTest::addColumn<bool>("sent");
    // The longest value an attribute can hold is 512 bytes: the mode byte, 8 for the name, two
    // zeros and 501 for the password. One more is refused.
    QTest::newRow("512 bytes") << 501 << true;
    QTest::newRow("513 bytes") << 502 << false;
    QTest::newRow("64 KiB") << 65536 << false;
}

void TestSimulator::overlongWriteIsRefused() {
    QFETCH(int, passwordLength);
    QFETCH(bool, sent);
    auto sim = SimulatedBluetooth::WithDemoFleet(Timing::Instant());
    CO_RUN([&]() -> QCoro::Task<> {
        auto device = co_await sim->FromIdAsync(kQx1047);
        auto service = co_await LaunchMonitorService(device);
        auto status = co_await Characteristic(service, profile::WifiStatusCharacteristic);
        auto config = co_await Characteristic(service, profile::WifiConfigCharacteristic);
        const QByteArray value = ClientConfiguration("RangeNet", QByteArray(passwordLength, 'p'));
        // Stays zero when nothing is raised. The status inside the try is compared only when the
        // write returns.
        std::int32_t raised = 0;
        try {
            CO_COMPARE((co_await config->WriteValueWithResultAsync(value)).Status,
                       GattCommunicationStatus::Success);
        } catch (const PlatformException& e) {
            raised = e.HResult();
        }
        CO_COMPARE(raised, sent ? 0 : hresult::AttInvalidPdu);
        // The device tries to join (here with the wrong password) only when the write reached it.
        CO_COMPARE((co_await status->ReadValueAsync(BluetoothCacheMode::Uncached)).Value,
                   Bytes({sent ? 3 : 0, 0, 0}));
        device->Close();
    });
}

void TestSimulator::walk_data() {
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QStringList>("expected");
    // The lines of an untouched walk. Rows refer to them by index: 0 device access, 1 services, 2
    // service access, 3 characteristics, 4 and 5 the reads, 6 the subscription, 7 the write.
    const QStringList normal{"access Allowed",         "services Success/1",
                             "service access Allowed", "characteristics Success/1",
                             "read Success 000000",    "read Success 000000",
                             "cccd Success",           "write ProtocolError"};
    // Copies the normal lines and replaces those named, so a row states only what its fault
    // changes and the rest is checked to stay as it was.
    auto with = [&](QMap<int, QString> changes) {
        QStringList lines = normal;
        for (auto it = changes.cbegin(); it != changes.cend(); ++it) {
            lines[it.key()] = it.value();
        }
        return lines;
    };
    auto inject = [](Op op, Fault fault, QString target = {}) {
        // Captures by value, because the rows are used after this function and its locals have
        // gone.
        return Setup([=](SimulatedBluetooth& s) { s.Inject(op, fault, target); });
    };
    Fault status;
    status.status = GattCommunicationStatus::Unreachable;
    Fault nothing;
    nothing.returnNothing = true;
    Fault denied;
    denied.access = DeviceAccessStatus::DeniedBySystem;
    Fault once;
    // Applies to one call and is then used up.
    once.status = GattCommunicationStatus::ProtocolError;
    once.times = 1;
    Fault accessDenied;
    accessDenied.status = GattCommunicationStatus::AccessDenied;
    // Written without braces, while other rows pass the UUID with them. A fault's target has to be
    // recognised in both forms.
    const QString statusUuid = profile::WifiStatusCharacteristic.toString(QUuid::WithoutBraces);

    QTest::newRow("untouched") << Setup([](SimulatedBluetooth&) {}) << normal;
    QTest::newRow("FromId raises")
        << inject(Op::FromId, Raise(hresult::AccessDenied, "Access is denied."))
        << QStringList{"raise 80070005 Access is denied."};
    QTest::newRow("FromId returns nothing")
        << inject(Op::FromId, nothing) << QStringList{"FromId none"};
    QTest::newRow("device out of range")
        << Setup([](SimulatedBluetooth& s) { s.RemoveDevice(kQx1047); })
        << QStringList{"FromId none"};
    QTest::newRow("radio off") << Setup([](SimulatedBluetooth& s) { s.SetRadioOn(false); })
                               << QStringList{"raise 800710DF The device is not ready for use."};
    QTest::newRow("device access denied")
        << inject(Op::DeviceRequestAccess, denied) << with({{0, "access DeniedBySystem"}});
    // A lookup without services ends the walk, so two lines are all there is. An injected failure
    // shows its status and a lookup that finds nothing shows Success, both with a count of 0.
    QTest::newRow("service lookup status")
        << inject(Op::GetServicesForUuid, status)
        << QStringList{"access Allowed", "services Unreachable/0"};
    QTest::newRow("service lookup returns nothing")
        << inject(Op::GetServicesForUuid, nothing)
        << QStringList{"access Allowed", "services Success/0"};
    // The target may be a device id. The same fault aimed at the other device, in the next row,
    // must leave the walk unchanged.
    QTest::newRow("fault for this device") << inject(Op::ServiceRequestAccess, denied, kQx1047)
                                           << with({{2, "service access DeniedBySystem"}});
    QTest::newRow("fault for another device")
        << inject(Op::ServiceRequestAccess, denied, kQx2210) << normal;
    // The walk stops once no characteristic is found, so only the first four lines are left.
    QTest::newRow("characteristic lookup narrowed by service UUID")
        << inject(Op::GetCharacteristicsForUuid, nothing, profile::LaunchMonitorService.toString())
        << with({{3, "characteristics Success/0"}}).mid(0, 4);
    // The space at the end is expected: a failed read has no value, and nothing follows the
    // status.
    QTest::newRow("read fault for this characteristic")
        << inject(Op::Read, accessDenied, statusUuid)
        << with({{4, "read AccessDenied "}, {5, "read AccessDenied "}});
    QTest::newRow("read fault for another characteristic")
        << inject(Op::Read, accessDenied, kBatteryLevel.toString()) << normal;
    QTest::newRow("read fault once")
        << inject(Op::Read, once) << with({{4, "read ProtocolError "}});
    // The first fault is good for one call, so it answers the first read and leaves the second
    // read to the next fault.
    QTest::newRow("first injected fault wins, then the next") << Setup([=](SimulatedBluetooth& s) {
        s.Inject(Op::Read, once);
        s.Inject(Op::Read, accessDenied);
    }) << with({{4, "read ProtocolError "}, {5, "read AccessDenied "}});
    QTest::newRow("read returns nothing")
        << inject(Op::Read, nothing) << with({{4, "read Success "}, {5, "read Success "}});
    QTest::newRow("CCCD write raises")
        << inject(Op::WriteCccd, Raise(hresult::AttWriteNotPermitted, "Write not permitted."))
        << with({{6, "raise 80650003 Write not permitted."}}).mid(0, 7);
    QTest::newRow("write status beats the device's own answer")
        << inject(Op::Write, accessDenied) << with({{7, "write AccessDenied"}});
    QTest::newRow("service removed") << Setup([](SimulatedBluetooth& s) {
        s.RemoveService(kQx1047, profile::LaunchMonitorService);
    }) << QStringList{"access Allowed", "services Success/0"};
    // Walk goes on with the first object it gets. The remaining lines stay normal only if that one
    // is real and the copy comes second.
    QTest::newRow("service duplicated, first is the real one") << Setup([](SimulatedBluetooth& s) {
        s.DuplicateService(kQx1047, profile::LaunchMonitorService);
    }) << with({{1, "services Success/2"}});
    QTest::newRow("characteristic removed") << Setup([](SimulatedBluetooth& s) {
        s.RemoveCharacteristic(kQx1047, profile::WifiStatusCharacteristic);
    }) << with({{3, "characteristics Success/0"}}).mid(0, 4);
    QTest::newRow("characteristic duplicated, first is the real one")
        << Setup([](SimulatedBluetooth& s) {
               s.DuplicateCharacteristic(kQx1047, profile::WifiStatusCharacteristic);
           })
        << with({{3, "characteristics Success/2"}});
    // Without any declared property, reading and subscribing are both refused. The write was
    // refused before, so its line does not change.
    QTest::newRow("characteristic declares nothing") << Setup([](SimulatedBluetooth& s) {
        s.SetCharacteristicProperties(kQx1047, profile::WifiStatusCharacteristic,
                                      GattCharacteristicProperties::None);
    }) << with({{4, "read ProtocolError "}, {5, "read ProtocolError "}, {6, "cccd ProtocolError"}});
    QTest::newRow("value set") << Setup([](SimulatedBluetooth& s) {
        s.SetValue(kQx1047, profile::WifiStatusCharacteristic, Bytes({0x12, 0x7F, 0x55}));
    }) << with({{4, "read Success 127f55"}, {5, "read Success 127f55"}});
}

void TestSimulator::walk() {
    QFETCH(Setup, setup);
    QFETCH(QStringList, expected);
    auto sim = SimulatedBluetooth::WithDemoFleet(Timing::Instant());
    // The setup runs on the finished fleet, before the first call of the walk.
    setup(*sim);
    CO_RUN([&]() -> QCoro::Task<> { CO_COMPARE(co_await Walk(sim, kQx1047), expected); });
}

void TestSimulator::pairing_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<Setup>("setup");
    QTest::addColumn<QString>("expected");
    // Pairing has a result type of its own, so a fault carries a pairing status apart from the
    // GATT one.
    Fault failed;
    failed.pairing = DevicePairingResultStatus::AuthenticationFailure;
    QTest::newRow("unpaired") << "QX-2210" << Setup([](SimulatedBluetooth&) {}) << "Paired";
    QTest::newRow("already paired")
        << "QX-1047" << Setup([](SimulatedBluetooth&) {}) << "AlreadyPaired";
    QTest::newRow("injected status")
        << "QX-2210" << Setup([=](SimulatedBluetooth& s) { s.Inject(Op::Pair, failed, kQx2210); })
        << "AuthenticationFailure";
    QTest::newRow("injected failure") << "QX-2210" << Setup([](SimulatedBluetooth& s) {
        s.Inject(Op::Pair, Raise(hresult::Timeout, "Timed out."));
    }) << "raise 800705B4";
    QTest::newRow("radio off") << "QX-2210"
                               << Setup([](SimulatedBluetooth& s) { s.SetRadioOn(false); })
                               << "raise 800710DF";
}

void TestSimulator::pairing() {
    QFETCH(QString, name);
    QFETCH(Setup, setup);
    QFETCH(QString, expected);
    auto sim = SimulatedBluetooth::WithDemoFleet(Timing::Instant());
    auto watcher = sim->CreateWatcher({}, {}, DeviceInformationKind::AssociationEndpoint);
    WatcherLog log(watcher);
    watcher->Start();
    QTRY_VERIFY(log.Lines().contains("Removed 04"));  // the demo fleet's last event
    auto record = log.Record(name);
    QVERIFY(record);
    // Faults are set up only after discovery. Switching the radio off earlier would have kept the
    // watcher from finding the device.
    setup(*sim);
    // The index that the next log line will have. The demo fleet's own events are over, so that
    // line can only come from the pairing.
    const auto linesBefore = log.Count();
    QString outcome;
    CO_RUN([&]() -> QCoro::Task<> {
        try {
            outcome = EnumName((co_await record->Pairing().PairAsync()).Status);
        } catch (const PlatformException& e) {
            // Leaves out the message, so the expected text is the code alone.
            outcome = QStringLiteral("raise ") + Hex(e.HResult());
        }
    });
    QCOMPARE(outcome, expected);
    const bool paired = expected == "Paired";
    bool specPaired = false;
    for (const auto& spec : sim->Devices()) {
        if (spec.name == name) {
            specPaired = spec.paired;
        }
    }
    // The fleet must count the device as paired after a success, and also where it was paired from
    // the start. After a failure it must not.
    QCOMPARE(specPaired, paired || expected == "AlreadyPaired");
    if (paired) {
        // value() gives an empty string while the line is not there yet, so the comparison can
        // simply be repeated.
        QTRY_COMPARE(log.Lines().value(linesBefore), QStringLiteral("Updated 02 IsPaired=true"));
    }
    QCOMPARE(record->IsPairedSnapshot(), expected == "AlreadyPaired");  // until the page applies it
}

void TestSimulator::closedObjectsAnswerUnreachable() {
    auto sim = SimulatedBluetooth::WithDemoFleet(Timing::Instant());
    CO_RUN([&]() -> QCoro::Task<> {
        auto device = co_await sim->FromIdAsync(kQx1047);
        // Opening the same device twice gives two objects that count separately, so one can be
        // closed while the other goes on working.
        auto other = co_await sim->FromIdAsync(kQx1047);
        CO_COMPARE(sim->OpenDevices(), 2);
        auto all = co_await device->GetGattServicesAsync();
        CO_COMPARE(all.Services.size(), 2);
        for (const auto& service : all.Services) {
            CO_COMPARE(service->Session()->SessionStatus(), GattSessionStatus::Active);
        }
        auto service = co_await LaunchMonitorService(device);
        auto status = co_await Characteristic(service, profile::WifiStatusCharacteristic);
        auto otherStatus = co_await Characteristic(co_await LaunchMonitorService(other),
                                                   profile::WifiStatusCharacteristic);
        auto config = co_await Characteristic(co_await LaunchMonitorService(other),
                                              profile::WifiConfigCharacteristic);
        // Built before the subscriptions and on objects from different opens, one to be closed and
        // one to stay open.
        Notes closedNotes(status), openNotes(otherStatus);
        // The list has a name because the loop waits in its body, and a braced list would then
        // have to last across a co_await.
        const QList<std::shared_ptr<GattCharacteristic>> subscribers{status, otherStatus};
        for (const auto& c : subscribers) {
            CO_COMPARE(co_await c->WriteClientCharacteristicConfigurationDescriptorAsync(
                           CccdValue::Notify),
                       GattCommunicationStatus::Success);
        }

        // Closing while a read waits makes that read Unreachable as well.
        Fault slow;
        // Long enough for the read to be still waiting when the device is closed on the next
        // lines.
        slow.delayMs = 30;
        sim->Inject(Op::Read, slow);
        auto pending = status->ReadValueAsync(BluetoothCacheMode::Uncached);
        device->Close();
        device->Close();  // a second close changes nothing
        CO_COMPARE((co_await pending).Status, GattCommunicationStatus::Unreachable);
        sim->ClearFaults();
        // The second open still counts, and closing twice has not taken it away as well.
        CO_COMPARE(sim->OpenDevices(), 1);
        // Closing the device also closes the sessions of services found through it before, not
        // only later calls.
        CO_COMPARE(all.Services.first()->Session()->SessionStatus(), GattSessionStatus::Closed);
        CO_COMPARE(co_await device->RequestAccessAsync(), DeviceAccessStatus::Unspecified);
        auto lookup = co_await device->GetGattServicesForUuidAsync(profile::LaunchMonitorService,
                                                                   BluetoothCacheMode::Uncached);
        CO_COMPARE(lookup.Status, GattCommunicationStatus::Unreachable);
        CO_VERIFY(lookup.Services.isEmpty());
        CO_COMPARE((co_await status->WriteValueWithResultAsync(QByteArray(1, 0))).Status,
                   GattCommunicationStatus::Unreachable);
        CO_COMPARE(
            co_await status->WriteClientCharacteristicConfigurationDescriptorAsync(CccdValue::None),
            GattCommunicationStatus::Unreachable);

        // The device notifies the open subscriber only.
        CO_COMPARE((co_await config->WriteValueWithResultAsync(QByteArray(3, 0))).Status,
                   GattCommunicationStatus::Success);
        // Three zero bytes switch the monitor to access-point mode, which sends exactly one
        // report, so one value is all that can come.
        CO_VERIFY(co_await cotest::WaitFor([&] { return openNotes.Values().size() == 1; }));
        CO_VERIFY(openNotes.Clean());
        // Gives the event loop one more turn before stating that nothing came for the closed
        // object.
        co_await cotest::Sleep(0);
        CO_VERIFY(closedNotes.Values().isEmpty());

        // A closed service closes its characteristics but not the device.
        auto otherService = co_await LaunchMonitorService(other);
        auto battery = co_await other->GetGattServicesForUuidAsync(
            protocol::Utilities::ConvertShortToUuid(profile::BatteryService),
            BluetoothCacheMode::Uncached);
        // This is a new service object, not the one that otherStatus came from, which is why that
        // characteristic can still be read.
        otherService->Close();
        CO_COMPARE((co_await otherStatus->ReadValueAsync(BluetoothCacheMode::Uncached)).Status,
                   GattCommunicationStatus::Success);  // from the service object not closed
        CO_COMPARE(battery.Services.first()->Session()->SessionStatus(), GattSessionStatus::Active);

        // Objects outlive the backend: they answer Unreachable and never crash.
        sim.reset();
        // Even with nobody left to ask, the answer does not come inside the call. Callers can
        // count on that in both cases.
        auto late = otherStatus->ReadValueAsync(BluetoothCacheMode::Uncached);
        CO_VERIFY(!late.isReady());
        CO_COMPARE((co_await late).Status, GattCommunicationStatus::Unreachable);
        // Closing must also work when the backend that handed the object out has gone.
        other->Close();
    });
}

void TestSimulator::duplicatesHandOutTheRealObjectFirstThenADecoy() {
    auto sim = SimulatedBluetooth::WithDemoFleet(Timing::Instant());
    sim->DuplicateService(kQx1047, profile::LaunchMonitorService);
    sim->DuplicateCharacteristic(kQx1047, profile::WifiScannerStateCharacteristic);
    // Built outside the coroutine: GCC 12 cannot keep an initializer list across a co_await.
    const QByteArray scanRequest = Bytes({0x01});
    const QByteArray scanFailed = Bytes({0x04});
    CO_RUN([&]() -> QCoro::Task<> {
        auto opening = sim->FromIdAsync(kQx1047);
        CO_VERIFY(!opening.isReady());  // even with no delay, never completed inside the call
        auto device = co_await opening;
        auto services = co_await device->GetGattServicesForUuidAsync(profile::LaunchMonitorService,
                                                                     BluetoothCacheMode::Uncached);
        CO_COMPARE(services.Services.size(), 2);
        // The second service is a decoy: its lookup succeeds but finds nothing, unlike a lookup
        // that fails.
        auto decoyLookup = co_await services.Services[1]->GetCharacteristicsForUuidAsync(
            profile::WifiScannerStateCharacteristic, BluetoothCacheMode::Uncached);
        CO_COMPARE(decoyLookup.Status, GattCommunicationStatus::Success);
        CO_VERIFY(decoyLookup.Characteristics.isEmpty());

        auto found = co_await services.Services[0]->GetCharacteristicsForUuidAsync(
            profile::WifiScannerStateCharacteristic, BluetoothCacheMode::Uncached);
        CO_COMPARE(found.Characteristics.size(), 2);
        auto real = found.Characteristics[0];
        auto decoy = found.Characteristics[1];
        Notes realNotes(real), decoyNotes(decoy);
        // The decoy characteristic refuses each kind of access with ProtocolError, so code that
        // picks the wrong one of two finds out at its first call.
        CO_COMPARE(co_await decoy->WriteClientCharacteristicConfigurationDescriptorAsync(
                       CccdValue::Notify),
                   GattCommunicationStatus::ProtocolError);
        CO_COMPARE((co_await decoy->WriteValueWithResultAsync(scanRequest)).Status,
                   GattCommunicationStatus::ProtocolError);
        CO_COMPARE((co_await decoy->ReadValueAsync(BluetoothCacheMode::Uncached)).Status,
                   GattCommunicationStatus::ProtocolError);

        CO_COMPARE(
            co_await real->WriteClientCharacteristicConfigurationDescriptorAsync(CccdValue::Notify),
            GattCommunicationStatus::Success);
        CO_COMPARE((co_await real->WriteValueWithResultAsync(scanRequest)).Status,
                   GattCommunicationStatus::Success);
        sim->Notify(kQx1047, profile::WifiScannerStateCharacteristic, scanFailed);
        // Two notifications come from the scan and one from the hook. Once the third is in,
        // anything meant for the decoy would have come as well.
        CO_VERIFY(co_await cotest::WaitFor([&] { return realNotes.Values().size() == 3; }));
        CO_VERIFY(decoyNotes.Values().isEmpty());  // raised on one thread, in order: none came
        device->Close();
    });
}

void TestSimulator::glyphIsPngOrInjectedFailure() {
    auto sim = SimulatedBluetooth::WithDemoFleet(Timing::Instant());
    auto watcher = sim->CreateWatcher({}, {}, DeviceInformationKind::AssociationEndpoint);
    WatcherLog log(watcher);
    watcher->Start();
    QTRY_VERIFY(log.Lines().contains("Completed"));
    auto record = log.Record("QX-1047");
    CO_RUN([&]() -> QCoro::Task<> {
        const QByteArray png = co_await record->GetGlyphThumbnailAsync();
        // The start of the PNG signature, which shows that the bytes are an encoded picture and
        // not raw pixels.
        CO_VERIFY(png.startsWith("\x89PNG"));
        // A blue badge with a white centre on a transparent square.
        const QImage image = QImage::fromData(png, "PNG").convertToFormat(QImage::Format_ARGB32);
        CO_VERIFY(image.size() == QSize(32, 32));
        // Three pixels stand for the whole picture: the centre is white, a point near the upper
        // edge is blue, and the corner is transparent.
        CO_VERIFY(image.pixel(16, 16) == 0xFFFFFFFFu);
        CO_VERIFY(image.pixel(16, 2) == 0xFF1E6FD9u);
        CO_VERIFY(qAlpha(image.pixel(0, 0)) == 0);
        sim->Inject(Op::Glyph, Raise(hresult::Fail, "No glyph."));
        // Set only when both the code and the message are the injected ones, so another failure or
        // none at all leaves it false.
        bool raised = false;
        try {
            co_await record->GetGlyphThumbnailAsync();
        } catch (const PlatformException& e) {
            raised = e.HResult() == hresult::Fail && e.Message() == "No glyph.";
        }
        CO_VERIFY(raised);
    });
}

namespace {
// Counts a request only once its answer is in. The counter is held by reference, so it must
// outlive the coroutine.
QCoro::Task<> AwaitGlyph(std::shared_ptr<DeviceInformation> record, int& done) {
    co_await record->GetGlyphThumbnailAsync();
    ++done;
}
}  // namespace

// A busy discovery asks for a glyph with every update: what one pass of the event loop asks for
// ends before the loop waits again, not in a wake-up of its own, and never inside the call.
void TestSimulator::completionsQueuedInAPassEndBeforeTheLoopWaits() {
    auto sim = SimulatedBluetooth::WithDemoFleet(Timing::Instant());
    auto watcher = sim->CreateWatcher({}, {}, DeviceInformationKind::AssociationEndpoint);
    WatcherLog log(watcher);
    watcher->Start();
    QTRY_VERIFY(log.Lines().contains("Completed"));
    const auto record = log.Record("QX-1047");
    int done = 0;
    // -1 stands for a point that was never reached and cannot be mistaken for a count of 0.
    int doneInTheCall = -1;
    int doneAtTheWait = -1;
    std::vector<QCoro::Task<>> requests;
    QEventLoop loop;
    QMetaObject::Connection probe;
    // Makes the three requests inside a pass of the loop, which is the situation being tested.
    QTimer::singleShot(0, [&] {
        for (int i = 0; i < 3; ++i) {
            requests.push_back(AwaitGlyph(record, done));
        }
        // Must still be 0: requests that completed inside the call would already have raised the
        // counter.
        doneInTheCall = done;
        // Connected after the simulator's own watch of the loop, so it sees what that did.
        probe = connect(QAbstractEventDispatcher::instance(),
                        &QAbstractEventDispatcher::aboutToBlock, &loop, [&] {
                            // The dispatcher signals just before it waits. By then the three
                            // answers must be in, and the first such wait is the only one
                            // recorded.
                            doneAtTheWait = done;
                            QObject::disconnect(probe);
                            loop.quit();
                        });
    });
    loop.exec();
    // Lets late answers come in before the counter goes out of scope, so a delay shows up in the
    // comparisons below.
    QTRY_COMPARE(done, 3);
    QCOMPARE(doneInTheCall, 0);
    QCOMPARE(doneAtTheWait, 3);
}

void TestSimulator::operationLogKeepsTheMostRecentCallsAndCountsAll() {
    auto sim = SimulatedBluetooth::WithDemoFleet(Timing::Instant());
    CO_RUN([&]() -> QCoro::Task<> {
        auto device = co_await sim->FromIdAsync(kQx1047);
        CO_VERIFY(device);
        device->Close();
    });
    // Five more than the log holds, so the earlier open has been pushed out and only watcher
    // entries are left.
    const int watchers = SimulatedBluetooth::OperationLogLimit + 5;
    for (int i = 0; i < watchers; ++i) {
        sim->CreateWatcher({}, {}, DeviceInformationKind::AssociationEndpoint);
    }
    const auto ops = sim->Operations();
    QCOMPARE(ops.size(), SimulatedBluetooth::OperationLogLimit);
    QVERIFY(std::all_of(ops.cbegin(), ops.cend(),
                        [](const sim::OpRecord& r) { return r.op == Op::CreateWatcher; }));
    // The counters cover calls whose entries the log has dropped.
    QCOMPARE(sim->OperationCount(Op::FromId), 1);
    QCOMPARE(sim->OperationCount(Op::CreateWatcher), watchers);
    // Clears the counters along with the entries, so the counts further down begin at zero.
    sim->ClearOperations();
    QVERIFY(sim->Operations().isEmpty());
    QCOMPARE(sim->OperationCount(Op::CreateWatcher), 0);

    sim->KeepOperationLog(false);
    sim->CreateWatcher({}, {}, DeviceInformationKind::AssociationEndpoint);
    QVERIFY(sim->Operations().isEmpty());
    QCOMPARE(sim->OperationCount(Op::CreateWatcher), 1);

    // Without a log a call is only counted, but a fault injected meanwhile still applies.
    Fault nothing;
    nothing.returnNothing = true;
    // The first round opens with the fault and gets no device, and the second opens without it and
    // gets one. Both are counted, which makes two.
    for (const bool injected : {true, false}) {
        if (injected) {
            sim->Inject(Op::FromId, nothing);
        } else {
            sim->ClearFaults();
        }
        CO_RUN([&]() -> QCoro::Task<> {
            auto device = co_await sim->FromIdAsync(kQx1047);
            CO_VERIFY(bool(device) != injected);
            if (device) {
                device->Close();
            }
        });
    }
    QCOMPARE(sim->OperationCount(Op::FromId), 2);
    QVERIFY(sim->Operations().isEmpty());
}

void TestSimulator::linkCapRefusesOneMoreAndLeavingRangeDropsTheLink() {
    auto sim = SimulatedBluetooth::WithVenue(3, Timing::Instant());
    const QList<sim::DeviceSpec> venue = sim->Devices();
    QCOMPARE(venue.size(), 3);
    // Venue monitors are numbered from 1, so the third is QX-5003 and the second has a network
    // named Bay-2.
    QCOMPARE(venue[2].name, QStringLiteral("QX-5003"));
    QCOMPARE(venue[0].accessPoints.first().ssid, QByteArray("RangeNet"));
    QVERIFY(venue[0].id != venue[1].id);
    QCOMPARE(venue[1].accessPoints[1].ssid, QByteArray("Bay-2"));
    sim->SetLinkCap(2);
    CO_RUN([&]() -> QCoro::Task<> {
        auto first = co_await sim->FromIdAsync(venue[0].id);
        auto second = co_await sim->FromIdAsync(venue[1].id);
        auto refused = co_await sim->FromIdAsync(venue[2].id);
        // An open beyond the cap still gives an object, not null. It is disconnected from the
        // start, denies access and finds no services, so callers have to look at more than the
        // pointer.
        CO_VERIFY(refused);
        CO_COMPARE(sim->OpenDevices(), 2);
        CO_COMPARE(refused->ConnectionStatus(), BluetoothConnectionStatus::Disconnected);
        CO_COMPARE(co_await refused->RequestAccessAsync(), DeviceAccessStatus::DeniedBySystem);
        CO_VERIFY(co_await LaunchMonitorService(refused) == nullptr);
        // The refused object never held a link, so closing it must not free one.
        refused->Close();
        CO_COMPARE(sim->OpenDevices(), 2);

        // The link is lost when the device leaves range, for good: the device coming back
        // does not revive the old object, a new open does.
        std::atomic<int> drops{0};
        second->ConnectionStatusChanged.Add([&](BluetoothConnectionStatus status) {
            drops += status == BluetoothConnectionStatus::Disconnected ? 1 : 0;
        });
        sim->RemoveDevice(venue[1].id);
        CO_VERIFY(co_await cotest::WaitFor([&] { return drops.load() == 1; }));
        CO_COMPARE(second->ConnectionStatus(), BluetoothConnectionStatus::Disconnected);
        // Losing the link frees its place at once, before the old object is closed.
        CO_COMPARE(sim->OpenDevices(), 1);
        sim->AddDevice(venue[1]);
        CO_COMPARE(co_await second->RequestAccessAsync(), DeviceAccessStatus::DeniedBySystem);
        second->Close();
        CO_COMPARE(sim->OpenDevices(), 1);
        // The place freed by the lost link is enough for the device that was refused before.
        auto third = co_await sim->FromIdAsync(venue[2].id);
        CO_COMPARE(co_await third->RequestAccessAsync(), DeviceAccessStatus::Allowed);
        CO_COMPARE(sim->OpenDevices(), 2);
        first->Close();
        third->Close();
        CO_COMPARE(sim->OpenDevices(), 0);
    });
}

void TestSimulator::radioOffDropsEveryLink() {
    auto sim = SimulatedBluetooth::WithVenue(2, Timing::Instant());
    const QList<sim::DeviceSpec> venue = sim->Devices();
    CO_RUN([&]() -> QCoro::Task<> {
        auto first = co_await sim->FromIdAsync(venue[0].id);
        auto second = co_await sim->FromIdAsync(venue[1].id);
        std::atomic<int> drops{0};
        // A braced list will do here, since nothing is awaited inside the loop.
        for (const auto& device : {first, second}) {
            device->ConnectionStatusChanged.Add([&](BluetoothConnectionStatus status) {
                drops += status == BluetoothConnectionStatus::Disconnected ? 1 : 0;
            });
        }
        sim->SetRadioOn(false);
        // One drop for each of the two devices, although neither was closed by the test.
        CO_VERIFY(co_await cotest::WaitFor([&] { return drops.load() == 2; }));
        CO_COMPARE(first->ConnectionStatus(), BluetoothConnectionStatus::Disconnected);
        CO_COMPARE(sim->OpenDevices(), 0);
        // Back on, the old objects stay without a link; closing them raises nothing more.
        sim->SetRadioOn(true);
        CO_COMPARE(co_await second->RequestAccessAsync(), DeviceAccessStatus::DeniedBySystem);
        first->Close();
        second->Close();
        // The links were already gone, so closing the objects must not report the loss a second
        // time.
        CO_COMPARE(drops.load(), 2);
        CO_COMPARE(sim->OpenDevices(), 0);
    });
}

void TestSimulator::venueMonitorVanishesMidJoinAndComesBack() {
    auto sim = std::make_shared<SimulatedBluetooth>(Timing::Instant());
    sim::DeviceSpec spec = SimulatedBluetooth::VenueMonitor(7);
    // The monitor disappears on its first attempt to join and is back 50 ms later. The second
    // attempt goes through.
    spec.vanishOnJoin = 1;
    spec.awayMs = 50;
    sim->AddDevice(spec);
    // Makes one complete attempt from opening to closing and returns the reports received, so that
    // two attempts can be compared.
    auto join = [&]() -> QCoro::Task<QList<QByteArray>> {
        auto device = co_await sim->FromIdAsync(spec.id);
        auto service = co_await LaunchMonitorService(device);
        auto status = co_await Characteristic(service, profile::WifiStatusCharacteristic);
        auto config = co_await Characteristic(service, profile::WifiConfigCharacteristic);
        Notes notes(status);
        co_await status->WriteClientCharacteristicConfigurationDescriptorAsync(CccdValue::Notify);
        const QByteArray value = protocol::EncodeClientConfiguration(QStringLiteral("RangeNet"),
                                                                     QStringLiteral("birdie2024"));
        co_await config->WriteValueWithResultAsync(value);
        // Ends on the second report or on the loss of the link. Waiting for the report alone would
        // use up the whole timeout when the monitor vanishes.
        co_await cotest::WaitFor([&] {
            return notes.Values().size() == 2 ||
                   device->ConnectionStatus() == BluetoothConnectionStatus::Disconnected;
        });
        device->Close();
        co_return notes.Values();
    };
    CO_RUN([&]() -> QCoro::Task<> {
        // Only the report that joining has begun gets through. The outcome is lost with the link.
        CO_COMPARE(co_await join(), QList<QByteArray>{Bytes({1, 0, 0})});
        // The fleet is empty while the monitor is away, so a device in the list means that it is
        // back.
        CO_VERIFY(co_await cotest::WaitFor([&] { return !sim->Devices().isEmpty(); }));
        const QList<QByteArray> connected{Bytes({1, 0, 0}), Bytes({2, 0, 0})};
        CO_COMPARE(co_await join(), connected);
        CO_COMPARE(sim->OpenDevices(), 0);
    });
}

void TestSimulator::linkRoundTrips_data() {
    QTest::addColumn<Op>("op");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("mtu");
    QTest::addColumn<int>("roundTrips");
    // A response carries mtu - 1 bytes of a read; a full one asks for the rest.
    QTest::newRow("read of one byte") << Op::Read << 1 << 23 << 1;
    QTest::newRow("read that fits") << Op::Read << 21 << 23 << 1;
    // At an MTU of 23 a response carries 22 bytes. A value of 22 fills it, so the client has to
    // ask again and gets an empty answer. For 106 bytes, four full responses carry 88 and a fifth
    // the last 18.
    QTest::newRow("read that just fills a response") << Op::Read << 22 << 23 << 2;
    QTest::newRow("read of the demo's network list") << Op::Read << 106 << 23 << 5;
    QTest::newRow("same list, larger MTU") << Op::Read << 106 << 247 << 1;
    QTest::newRow("empty read") << Op::Read << 0 << 23 << 1;
    // A write request carries mtu - 3 bytes; beyond that, pieces of mtu - 5 and an execute.
    QTest::newRow("write that fits") << Op::Write << 20 << 23 << 1;
    // One byte too many for a single request: pieces of 18 and 3 bytes and the execute make 3. For
    // 512 bytes it takes 29 pieces, as 28 hold only 504, and the execute, so 30.
    QTest::newRow("long write") << Op::Write << 21 << 23 << 3;
    QTest::newRow("longest write") << Op::Write << 512 << 23 << 30;
    QTest::newRow("write nothing holds, refused") << Op::Write << 513 << 23 << 0;
    QTest::newRow("same write, larger MTU") << Op::Write << 21 << 247 << 1;
    QTest::newRow("subscription") << Op::WriteCccd << 2 << 23 << 1;
    // Answered from what opening discovered.
    QTest::newRow("device access") << Op::DeviceRequestAccess << 0 << 23 << 0;
    QTest::newRow("service access") << Op::ServiceRequestAccess << 0 << 23 << 0;
    QTest::newRow("service lookup") << Op::GetServicesForUuid << 0 << 23 << 0;
    QTest::newRow("characteristic lookup") << Op::GetCharacteristicsForUuid << 0 << 23 << 0;
}

void TestSimulator::linkRoundTrips() {
    QFETCH(Op, op);
    QFETCH(int, length);
    QFETCH(int, mtu);
    QFETCH(int, roundTrips);
    // The cost is a pure calculation, so no simulator or waiting is needed.
    QCOMPARE(sim::RoundTrips(op, length, mtu), roundTrips);
}

void TestSimulator::discoveryRoundTrips_data() {
    QTest::addColumn<bool>("launchMonitor");
    QTest::addColumn<int>("mtu");
    QTest::addColumn<int>("roundTrips");
    // Services: battery, then the launch monitor's (a 128-bit UUID, one a response), then the
    // end: 3. Characteristics: battery level and the end, 2; the launch monitor's four, one a
    // response, and the end, 5. Descriptors of the three that notify: 3.
    QTest::newRow("launch monitor") << true << 23 << 13;
    // The exchange, then every search fits one response and its end: 1 + 3 + 2 + 2 + 3.
    QTest::newRow("launch monitor, larger MTU") << true << 247 << 11;
    // Two 16-bit services in one response and the end; a characteristic each and the end;
    // the battery level's descriptor.
    QTest::newRow("another device") << false << 23 << 7;
}

void TestSimulator::discoveryRoundTrips() {
    QFETCH(bool, launchMonitor);
    QFETCH(int, mtu);
    QFETCH(int, roundTrips);
    sim::DeviceSpec spec;
    spec.launchMonitor = launchMonitor;
    // For the rows this comes to 3 + 2 + 5 + 3 = 13 for a launch monitor and, with the exchange of
    // a larger MTU, to 11. For the other device it is 2 for the services, 2 + 2 for the
    // characteristics and 1 for the descriptor.
    QCOMPARE(sim::DiscoveryRoundTrips(spec, mtu), roundTrips);
}

// Three subscriptions started together on one link are served one after another, a round trip
// each, and a read started behind them waits for all three; opening costs the connection and
// the discovery, and the lookups nothing. Only lower bounds on time are checked: a link is
// never faster than its round trips.
void TestSimulator::linkServesOneRequestAtATime() {
    Timing timing;
    // Time for one round trip. With 50 ms to connect and the 13 round trips of discovery, opening
    // takes at least 50 + 13 * 40 = 570 ms.
    timing.gattReplyMs = 40;
    timing.connectMs = 50;
    auto sim = SimulatedBluetooth::WithDemoFleet(timing);
    CO_RUN([&]() -> QCoro::Task<> {
        QElapsedTimer clock;
        clock.start();
        auto device = co_await sim->FromIdAsync(kQx1047);
        CO_VERIFY(clock.elapsed() >= 50 + 13 * 40);
        CO_COMPARE(sim->RoundTripCount(), 13);
        auto battery = co_await device->GetGattServicesForUuidAsync(
            protocol::Utilities::ConvertShortToUuid(profile::BatteryService),
            BluetoothCacheMode::Uncached);
        auto level = co_await Characteristic(battery.Services.value(0), kBatteryLevel);
        auto service = co_await LaunchMonitorService(device);
        auto status = co_await Characteristic(service, profile::WifiStatusCharacteristic);
        auto scanner = co_await Characteristic(service, profile::WifiScannerStateCharacteristic);
        CO_COMPARE(co_await device->RequestAccessAsync(), DeviceAccessStatus::Allowed);
        // Still 13: lookups and access requests are answered from what opening has found and cost
        // nothing on the link.
        CO_COMPARE(sim->RoundTripCount(), 13);

        QList<int> order;
        QList<qint64> answeredMs;
        // Notes when its own subscription was answered, so that both the order and the times can
        // be checked afterwards. The characteristic is taken by value, as the coroutine outlives
        // the call.
        const auto subscribe = [&](std::shared_ptr<GattCharacteristic> characteristic,
                                   int index) -> QCoro::Task<> {
            co_await characteristic->WriteClientCharacteristicConfigurationDescriptorAsync(
                CccdValue::Notify);
            order << index;
            answeredMs << clock.elapsed();
        };
        clock.restart();
        // The coroutines run up to their first wait when they are called, so four requests are
        // queued on the link before any answer is awaited.
        auto first = subscribe(level, 0);
        auto second = subscribe(status, 1);
        auto third = subscribe(scanner, 2);
        auto read = status->ReadValueAsync(BluetoothCacheMode::Uncached);
        co_await first;
        co_await second;
        co_await third;
        const auto value = co_await read;
        const qint64 readMs = clock.elapsed();
        CO_COMPARE(value.Status, GattCommunicationStatus::Success);
        CO_COMPARE(order, (QList<int>{0, 1, 2}));
        for (int i = 0; i < 3; ++i) {
            // The answers cannot come before 40, 80 and 120 ms. If the link served them together,
            // the later two would come too early.
            CO_VERIFY(answeredMs.at(i) >= (i + 1) * 40);
        }
        // The read waits behind three subscriptions and then takes a round trip of its own, 160 ms
        // in all.
        CO_VERIFY(readMs >= 4 * 40);
        // 13 from opening, one for each subscription and one for the read, so 17.
        CO_COMPARE(sim->RoundTripCount(), 13 + 3 + 1);
    });
}

// A QCoreApplication is enough here, because the tests need an event loop but show no windows.
QTEST_GUILESS_MAIN(TestSimulator)
#include "test_simulator.moc"
