// The provisioning session on its own: no window, no root page, only the simulator.
#include "CoTest.h"
#include "SimFaults.h"
#include "platform/Bluetooth.h"
#include "platform/simulated/SimulatedBluetooth.h"
#include "protocol/GattProfile.h"
#include "provisioning/Session.h"

#include <QCoreApplication>
#include <QCoro/QCoroSignal>
#include <QtTest>

#include <memory>

using namespace simfaults;
using platform::GattCommunicationStatus;
using provisioning::MessageKind;
using Kind = provisioning::OutcomeKind;
using provisioning::Session;
using sim::Op;
namespace profile = protocol::profile;

using Setup = void (*)(sim::SimulatedBluetooth&);
Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(sim::Op)
Q_DECLARE_METATYPE(provisioning::OutcomeKind)
Q_DECLARE_METATYPE(sim::Fault)
Q_DECLARE_METATYPE(provisioning::Sequence)

namespace {

const QString kId = QStringLiteral("sim-qx-1047");
const QUuid kStatus = profile::WifiStatusCharacteristic;
const QUuid kBattery = protocol::Utilities::ConvertShortToUuid(profile::BatteryLevelCharacteristic);
const QUuid kApList = profile::WifiScannerApListCharacteristic;
const QUuid kScanner = profile::WifiScannerStateCharacteristic;
const QUuid kConfig = profile::WifiConfigCharacteristic;
const QString kSubscribed = QStringLiteral("Successfully subscribed for value changes");

QCoro::Task<> Settle() {
    co_await cotest::Sleep(30);
}

// Short waits, so that a test sees every deadline pass.
provisioning::Timings Quick() {
    using std::chrono::milliseconds;
    return {milliseconds(20), milliseconds(400), milliseconds(400)};
}

sim::Fault Once(sim::Fault fault) {
    fault.times = 1;
    return fault;
}

void Drain() {
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A characteristic whose descriptor write completes when the test says, on a device that is
// not asked whether it is still open.
class SlowCharacteristic final : public platform::GattCharacteristic {
public:
    explicit SlowCharacteristic(QUuid uuid) : uuid_(uuid) {}
    QUuid Uuid() const override { return uuid_; }
    platform::GattCharacteristicProperties CharacteristicProperties() const override {
        return platform::GattCharacteristicProperties::Notify;
    }
    QCoro::Task<platform::GattReadResult> ReadValueAsync(platform::BluetoothCacheMode) override {
        co_return platform::GattReadResult{};
    }
    QCoro::Task<platform::GattWriteResult> WriteValueWithResultAsync(QByteArray) override {
        co_return platform::GattWriteResult{};
    }
    QCoro::Task<GattCommunicationStatus> WriteClientCharacteristicConfigurationDescriptorAsync(
        platform::GattClientCharacteristicConfigurationDescriptorValue value) override {
        co_await cotest::Sleep(30);
        written << int(value);
        co_return GattCommunicationStatus::Success;
    }
    QList<int> written;

private:
    QUuid uuid_;
};

// One simulated launch monitor and a session, with everything the session says recorded.
struct Fixture {
    struct Said {
        QString text;
        MessageKind kind;
    };

    explicit Fixture(QList<sim::AccessPoint> accessPoints = {{QByteArray("Home-WiFi"), 200, 3,
                                                              QStringLiteral("pw")}},
                     sim::Timing timing = sim::Timing::Instant(), int vanishOnJoin = 0)
        : sim(std::make_shared<sim::SimulatedBluetooth>(timing)) {
        sim::DeviceSpec spec;
        spec.id = kId;
        spec.name = QStringLiteral("QX-1047");
        spec.paired = true;
        spec.accessPoints = std::move(accessPoints);
        spec.vanishOnJoin = vanishOnJoin;
        spec.awayMs = 60000;
        sim->AddDevice(spec);
        platform::SetBluetoothBackend(sim);
        session = Session::Create();
        session->SetTimings(Quick());
        QObject::connect(session.get(), &Session::Message, session.get(),
                         [this](const QString& text, MessageKind kind) {
                             said.append({text, kind});
                         });
        QObject::connect(session.get(), &Session::BusyChanged, session.get(),
                         [this](bool busy, const QString& text) {
                             waits << (busy ? text : QStringLiteral("-"));
                         });
        QObject::connect(session.get(), &Session::JoinFinished, session.get(),
                         [this](const provisioning::Outcome& result) { joined << result.kind; });
        QObject::connect(session.get(), &Session::ScanFinished, session.get(),
                         [this](const provisioning::Outcome& result) { scanned << result; });
        QObject::connect(session.get(), &Session::Disconnected, session.get(),
                         [this] { ++disconnected; });
    }
    ~Fixture() {
        // The teardown runs on after the drop: let it end while the simulator answers.
        session.reset();
        (void)QTest::qWaitFor([this] { return sim->OpenDevices() == 0; }, 2000);
        Drain();
        platform::SetBluetoothBackend(nullptr);
    }

    QStringList Texts(MessageKind kind) const {
        QStringList texts;
        for (const Said& s : said) {
            if (s.kind == kind) {
                texts << s.text;
            }
        }
        return texts;
    }
    QStringList Errors() const { return Texts(MessageKind::Error); }
    QStringList Infos() const { return Texts(MessageKind::Information); }
    QList<sim::OpRecord> Ops(Op op, const QUuid& uuid = {}) const {
        QList<sim::OpRecord> found;
        for (const sim::OpRecord& record : sim->Operations()) {
            if (record.op == op && (uuid.isNull() || record.uuid == uuid)) {
                found << record;
            }
        }
        return found;
    }
    bool Connect() {
        return cotest::Run([this]() -> QCoro::Task<> {
            co_await session->Connect(kId);
            co_await Settle();
        });
    }

    std::shared_ptr<sim::SimulatedBluetooth> sim;
    std::shared_ptr<Session> session;
    // Connects, forgets what connecting said, joins the network and waits for the end.
    bool ConnectAndJoin() {
        return Connect() && cotest::Run([this]() -> QCoro::Task<> {
                   said.clear();
                   waits.clear();
                   co_await session->Join(protocol::TypedNetwork(QStringLiteral("Home-WiFi")),
                                          QStringLiteral("pw"));
                   const bool ended =
                       co_await cotest::WaitFor([this] { return !joined.isEmpty(); });
                   CO_VERIFY(ended);
                   co_await Settle();
               });
    }

    QList<Said> said;
    QStringList waits;  // a wait's text as it starts, "-" as one ends
    QList<Kind> joined;
    QList<provisioning::Outcome> scanned;
    int disconnected = 0;
};

}  // namespace

class TestSession : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() { Drain(); }

    // The guards of the connect sequence, as the session reports them.
    void connectSequence_data() {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QStringList>("errors");
        QTest::addColumn<int>("subscriptions");
        QTest::addColumn<bool>("canJoin");

        QTest::newRow("everything present")
            << Setup([](sim::SimulatedBluetooth&) {}) << QStringList{} << 3 << true;
        QTest::newRow("radio off") << Setup([](sim::SimulatedBluetooth& s) { s.SetRadioOn(false); })
                                   << QStringList{"Bluetooth radio is not on."} << 0 << false;
        QTest::newRow("id cannot be opened")
            << Setup([](sim::SimulatedBluetooth& s) { s.Inject(Op::FromId, Nothing()); })
            << QStringList{"Failed to connect to device."} << 0 << false;
        QTest::newRow("device refuses access") << Setup([](sim::SimulatedBluetooth& s) {
            s.Inject(Op::DeviceRequestAccess,
                     WithAccess(platform::DeviceAccessStatus::DeniedByUser));
        }) << QStringList{"Device unreachable"} << 0
                                               << false;
        QTest::newRow("status read raises: the rest of the service is skipped")
            << Setup([](sim::SimulatedBluetooth& s) {
                   s.Inject(Op::Read, Raise(), kStatus.toString());
               })
            << QStringList{"Restricted service. Can't read characteristics: boom"} << 1 << false;
    }

    void connectSequence() {
        QFETCH(Setup, setup);
        QFETCH(QStringList, errors);
        QFETCH(int, subscriptions);
        QFETCH(bool, canJoin);
        Fixture f;
        setup(*f.sim);
        QVERIFY(f.Connect());

        QCOMPARE(f.Errors(), errors);
        QCOMPARE(f.Infos().count(kSubscribed), subscriptions);
        QCOMPARE(f.session->registeredCharacteristics.size(), size_t(subscriptions));
        QCOMPARE(f.session->CanJoin(), canJoin);
        // The status read ends the wait as well, as every status other than "Connecting" does.
        QCOMPARE(f.waits.first(), QStringLiteral("Connecting to Bluetooth..."));
        QCOMPARE(f.waits.last(), QStringLiteral("-"));
        if (canJoin) {
            QCOMPARE(f.session->Battery()->text, QStringLiteral("87%"));
            QCOMPARE(f.session->WifiStatus()->text, QStringLiteral("Idle"));
        }
    }

    // Leaving while the sequence still runs: whatever finishes afterwards is closed, nothing is
    // written, and a scan asked for afterwards does nothing.
    void leavingMidConnect_data() {
        QTest::addColumn<Op>("slowOp");
        QTest::newRow("while opening") << Op::FromId;
        QTest::newRow("while asking for access") << Op::DeviceRequestAccess;
        QTest::newRow("while looking up characteristics") << Op::GetCharacteristicsForUuid;
        QTest::newRow("while subscribing") << Op::WriteCccd;
    }

    void leavingMidConnect() {
        QFETCH(Op, slowOp);
        Fixture f;
        f.sim->Inject(slowOp, Delay(40, 1));
        if (slowOp == Op::WriteCccd) {
            // Subscriptions are not waited for: keep the sequence itself busy as well.
            f.sim->Inject(Op::GetCharacteristicsForUuid, Delay(40), kConfig.toString());
        }
        bool clean = false;
        CO_RUN([&]() -> QCoro::Task<> {
            QCoro::Task<provisioning::Outcome> connecting = f.session->Connect(kId);
            const bool pending = co_await cotest::WaitFor([&] { return !f.Ops(slowOp).isEmpty(); });
            CO_VERIFY(pending);
            clean = co_await f.session->Close();
            co_await connecting;
            co_await f.session->Scan();
            co_await Settle();
        });
        QVERIFY(clean);
        QCOMPARE(f.sim->OpenDevices(), 0);
        QVERIFY(f.Ops(Op::Write).isEmpty());
        QVERIFY(f.session->registeredCharacteristics.empty());
        if (slowOp == Op::FromId) {
            // The device that finished opening after the teardown was closed at once.
            QVERIFY(f.Ops(Op::DeviceRequestAccess).isEmpty());
        }
    }

    // A characteristic whose unsubscription failed stays attached and the device may go on
    // notifying it; a session that was left no longer changes what it knows.
    void nothingChangesAfterLeaving_data() {
        QTest::addColumn<sim::Fault>("unsubscribe");
        QTest::newRow("unsubscription refused")
            << WithStatus(platform::GattCommunicationStatus::ProtocolError);
        QTest::newRow("unsubscription raises") << Raise();
    }
    void nothingChangesAfterLeaving() {
        QFETCH(sim::Fault, unsubscribe);
        Fixture f;
        QVERIFY(f.Connect());
        QVERIFY(f.session->Battery());
        const int battery = f.session->Battery()->percent;
        int changes = 0;
        QObject::connect(f.session.get(), &Session::BatteryLevelChanged, f.session.get(),
                         [&] { ++changes; });
        QObject::connect(f.session.get(), &Session::WifiStatusChanged, f.session.get(),
                         [&] { ++changes; });
        f.sim->Inject(Op::WriteCccd, unsubscribe);
        CO_RUN([&]() -> QCoro::Task<> {
            try {
                (void)co_await f.session->Close();
            } catch (...) {
                // the teardown passes a raised failure on; the session is left all the same
            }
            f.sim->Notify(kId, kBattery, QByteArray(1, char(12)));
            f.sim->Notify(kId, kStatus, QByteArray::fromHex("020000"));
            co_await Settle();
        });
        QCOMPARE(changes, 0);
        QCOMPARE(f.session->Battery()->percent, battery);
    }

    // A subscription that succeeds after the session was left is switched off again instead of
    // being recorded where no teardown will find it.
    void lateSubscriptionIsSwitchedOff() {
        Fixture f;
        QVERIFY(f.Connect());
        auto late = std::make_shared<SlowCharacteristic>(kStatus);
        f.session->RegisterForNotifications(late);
        CO_RUN([&]() -> QCoro::Task<> {
            (void)co_await f.session->Close();
            (void)co_await cotest::WaitFor([&] { return late->written.size() == 2; });
        });
        QCOMPARE(late->written, (QList<int>{1, 0}));
        QVERIFY(f.session->registeredCharacteristics.empty());
        QVERIFY(!late->ValueChanged.HasHandlers());
        QCOMPARE(f.Errors(), QStringList{});
    }

    // The caller may drop its pointer while an operation of the session waits: the operation
    // ends normally on a session that is still there, and the session goes afterwards.
    void droppingMidOperation_data() {
        QTest::addColumn<Op>("op");
        QTest::newRow("opening the device") << Op::FromId;
        QTest::newRow("asking for access") << Op::DeviceRequestAccess;
        QTest::newRow("looking up a service") << Op::GetServicesForUuid;
        QTest::newRow("reading a value") << Op::Read;
    }
    void droppingMidOperation() {
        QFETCH(Op, op);
        Fixture f;
        f.sim->Inject(op, Delay(40, 1));
        bool ended = false;
        // Not holding the session, as a caller that drops it mid-operation does not.
        auto connect = [](Session* session, bool* ended) -> QCoro::Task<> {
            co_await session->Connect(kId);
            *ended = true;
        };
        Session* session = f.session.get();
        std::weak_ptr<Session> weak = session->weak_from_this();
        auto task = connect(session, &ended);
        QTRY_VERIFY(!f.Ops(op).isEmpty());
        f.session.reset();
        QTRY_VERIFY(ended);
        QTRY_VERIFY((Drain(), weak.expired()));
        QCOMPARE(f.sim->OpenDevices(), 0);
    }

    // Dropping the session tears it down by itself, also with a subscription still pending,
    // and the session is then gone.
    void droppingTheSessionTearsItDown() {
        Fixture f;
        f.sim->Inject(Op::WriteCccd, Delay(40, 1), kScanner.toString());
        QVERIFY(cotest::Run([&]() -> QCoro::Task<> { co_await f.session->Connect(kId); }));
        QCOMPARE(f.sim->OpenDevices(), 1);
        // The session itself, not the owning pointer handed out (which goes at once).
        std::weak_ptr<Session> weak = f.session->weak_from_this();
        f.sim->ClearOperations();

        f.session.reset();
        QTRY_VERIFY((Drain(), weak.expired()));
        QCOMPARE(f.sim->OpenDevices(), 0);
        // Battery and status unsubscribed by the teardown; the scanner's pending subscription
        // met the closed device.
        QCOMPARE(f.Ops(Op::WriteCccd).size(), 2);
        for (const sim::OpRecord& write : f.Ops(Op::WriteCccd)) {
            QCOMPARE(write.value, QByteArray(1, '\0'));
        }
    }

    // A device that notifies faster than the main thread runs: every value is decoded and told,
    // in the order the device sent it, across its characteristics.
    void notifiedValuesComeInOrder() {
        Fixture f;
        QVERIFY(f.Connect());
        QStringList told;
        QObject::connect(f.session.get(), &Session::WifiStatusChanged, f.session.get(),
                         [&](const protocol::ConnectionStatus& status) {
                             told << QStringLiteral("status %1").arg(status.code);
                         });
        QObject::connect(f.session.get(), &Session::BatteryLevelChanged, f.session.get(),
                         [&](const protocol::BatteryLevel& level) {
                             told << QStringLiteral("battery %1").arg(level.percent);
                         });
        QStringList sent;
        const QUuid battery =
            protocol::Utilities::ConvertShortToUuid(profile::BatteryLevelCharacteristic);
        for (int i = 0; i < 3000; ++i) {
            if (i % 3 == 0) {
                f.sim->Notify(kId, battery, QByteArray(1, char(i % 101)));
                sent << QStringLiteral("battery %1").arg(i % 101);
            } else {
                const int code = i % 6;
                f.sim->Notify(kId, kStatus, QByteArray(1, char(code)) + QByteArray(2, '\0'));
                sent << QStringLiteral("status %1").arg(code);
            }
        }
        QTRY_COMPARE(told.size(), sent.size());
        QCOMPARE(told, sent);
    }

    // What reaches the radio, in order, for a whole run of each sequence: the window's asks for
    // everything and switches each subscription off; a face that reports only the result scans
    // as soon as it can and still switches its subscriptions off (a bonded device keeps them
    // across connections); one that reports the battery and
    // the status reads them and leaves.
    void sequences_data() {
        QTest::addColumn<provisioning::Sequence>("sequence");
        QTest::addColumn<bool>("provisions");
        QTest::addColumn<QStringList>("radio");
        provisioning::Sequence status = provisioning::Sequence::ResultOnly();
        status.battery = true;
        status.readStatus = true;
        status.scanFirst = false;
        status.follow = false;
        QTest::newRow("whole") << provisioning::Sequence{} << true
                               << QStringList{"open",
                                              "read battery",
                                              "subscribe battery",
                                              "read status",
                                              "subscribe status",
                                              "subscribe scanner",
                                              "read configuration",
                                              "write scanner",
                                              "read list",
                                              "write configuration",
                                              "unsubscribe battery",
                                              "unsubscribe status",
                                              "unsubscribe scanner"};
        QTest::newRow("result only")
            << provisioning::Sequence::ResultOnly() << true
            << QStringList{
                   "open",      "subscribe scanner",   "write scanner",       "subscribe status",
                   "read list", "write configuration", "unsubscribe scanner", "unsubscribe status"};
        QTest::newRow("battery and status")
            << status << false << QStringList{"open", "read battery", "read status"};
    }
    void sequences() {
        QFETCH(provisioning::Sequence, sequence);
        QFETCH(bool, provisions);
        QFETCH(QStringList, radio);
        Fixture f;
        f.session->SetSequence(sequence);
        CO_RUN([&]() -> QCoro::Task<> {
            const provisioning::Outcome opened = co_await f.session->Connect(kId);
            CO_VERIFY(opened.Ok());
            if (provisions) {
                auto scanned = qCoro(f.session.get(), &Session::ScanFinished);
                CO_VERIFY((co_await f.session->Scan()).Ok());
                CO_VERIFY((co_await scanned).Ok());
                auto joined = qCoro(f.session.get(), &Session::JoinFinished);
                CO_VERIFY(
                    (co_await f.session->Join(f.session->Networks().value(0), QStringLiteral("pw")))
                        .Ok());
                CO_COMPARE((co_await joined).kind, provisioning::OutcomeKind::Connected);
            }
            CO_VERIFY(co_await f.session->Close());
            co_await Settle();
        });
        const auto name = [](const QUuid& uuid) {
            return uuid == kStatus    ? QStringLiteral("status")
                   : uuid == kApList  ? QStringLiteral("list")
                   : uuid == kScanner ? QStringLiteral("scanner")
                   : uuid == kConfig  ? QStringLiteral("configuration")
                                      : QStringLiteral("battery");
        };
        QStringList served;
        for (const sim::OpRecord& record : f.sim->Operations()) {
            switch (record.op) {
                case Op::FromId:
                    served << QStringLiteral("open");
                    break;
                case Op::Read:
                    served << QStringLiteral("read ") + name(record.uuid);
                    break;
                case Op::Write:
                    served << QStringLiteral("write ") + name(record.uuid);
                    break;
                case Op::WriteCccd:
                    served << (record.value == QByteArray(1, '\0') ? QStringLiteral("unsubscribe ")
                                                                   : QStringLiteral("subscribe ")) +
                                  name(record.uuid);
                    break;
                default:
                    break;
            }
        }
        QCOMPARE(served, radio);
        QCOMPARE(f.Errors(), QStringList{});
        QCOMPARE(f.sim->OpenDevices(), 0);
    }

    // The picked row's own bytes go back, whatever its neighbours look like: rows that show
    // alike ("Café" in UTF-8 and in one byte per character, "Home" with and without a byte order
    // mark) are each written as listed. A name typed in goes as UTF-8.
    void networkGoesBackAsItsRecord_data() {
        QTest::addColumn<QList<QByteArray>>("listed");
        QTest::addColumn<int>("picked");  // -1: typed
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("written");  // the name's bytes in the configuration
        const QByteArray utf8 = QByteArray::fromHex("436166c3a9");
        const QByteArray latin1 = QByteArray::fromHex("436166e9");
        const QByteArray bom = QByteArray::fromHex("efbbbf") + "Home";
        const QString cafe = QStringLiteral(u"Caf\u00e9");
        QTest::newRow("Café UTF-8 of two, first") << QList{utf8, latin1} << 0 << "" << utf8;
        QTest::newRow("Café Latin-1 of two, second") << QList{utf8, latin1} << 1 << "" << latin1;
        QTest::newRow("Café UTF-8 after Latin-1") << QList{latin1, utf8} << 1 << "" << utf8;
        QTest::newRow("Home with a mark, second")
            << QList<QByteArray>{"Home", bom} << 1 << "" << bom;
        QTest::newRow("Home after one with a mark")
            << QList<QByteArray>{bom, "Home"} << 1 << "" << QByteArray("Home");
        QTest::newRow("typed, not listed") << QList<QByteArray>{"Home"} << -1 << cafe << utf8;
        QTest::newRow("typed like a listed name") << QList{latin1} << -1 << cafe << utf8;
    }
    void networkGoesBackAsItsRecord() {
        QFETCH(QList<QByteArray>, listed);
        QFETCH(int, picked);
        QFETCH(QString, typed);
        QFETCH(QByteArray, written);
        QList<sim::AccessPoint> accessPoints;
        for (const QByteArray& name : listed) {
            accessPoints.append({name, 200, 3, QStringLiteral("pw")});
        }
        Fixture f(accessPoints);
        QVERIFY(f.Connect());
        CO_RUN([&]() -> QCoro::Task<> {
            auto scanned = qCoro(f.session.get(), &Session::ScanFinished);
            co_await f.session->Scan();
            co_await scanned;
        });
        const auto networks = f.session->Networks();
        QCOMPARE(networks.size(), listed.size());
        if (listed.size() == 2) {
            QCOMPARE(networks[0].ssid, networks[1].ssid);  // they show alike
        }
        f.sim->ClearOperations();
        // Named first: GCC 12 destroys the temporary of a conditional inside co_await twice.
        const protocol::AccessPointRecord chosen =
            picked < 0 ? protocol::TypedNetwork(typed) : networks[picked];
        CO_RUN([&]() -> QCoro::Task<> {
            auto joined = qCoro(f.session.get(), &Session::JoinFinished);
            co_await f.session->Join(chosen, QStringLiteral("pw"));
            co_await joined;
        });
        QTRY_COMPARE(f.Ops(Op::Write, kConfig).size(), 1);
        QCOMPARE(f.Ops(Op::Write, kConfig).first().value,
                 QByteArray(1, '\x01') + written + QByteArray("\0pw\0", 4));
    }

    // When the status cannot be followed by notification it is followed by reading it; when it
    // cannot be read either, the deadline ends the wait with a message.
    void followingTheJoinStatus_data() {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<Kind>("result");
        QTest::addColumn<QString>("status");  // the status the session knows at the end

        using R = Kind;
        const auto row = [](const char* name, Setup setup, R result, const char* status) {
            QTest::newRow(name) << setup << result << QString::fromLatin1(status);
        };
        row(
            "notified", [](sim::SimulatedBluetooth&) {}, R::Connected, "Connected");
        row(
            "status lookup fails at connect",
            [](sim::SimulatedBluetooth& s) {
                s.Inject(Op::GetCharacteristicsForUuid,
                         Once(WithStatus(GattCommunicationStatus::Unreachable)),
                         kStatus.toString());
            },
            R::Connected, "Connected");
        row(
            "status lookup empty at connect",
            [](sim::SimulatedBluetooth& s) {
                s.Inject(Op::GetCharacteristicsForUuid, Once(Nothing()), kStatus.toString());
            },
            R::Connected, "Connected");
        row(
            "first status read fails",
            [](sim::SimulatedBluetooth& s) {
                s.Inject(Op::Read, Once(WithStatus(GattCommunicationStatus::ProtocolError)),
                         kStatus.toString());
            },
            R::Connected, "Connected");
        row(
            "descriptor write raises",
            [](sim::SimulatedBluetooth& s) {
                s.Inject(Op::WriteCccd, Raise(), kStatus.toString());
            },
            R::Connected, "Connected");
        row(
            "descriptor write fails",
            [](sim::SimulatedBluetooth& s) {
                s.Inject(Op::WriteCccd, WithStatus(GattCommunicationStatus::Unreachable),
                         kStatus.toString());
            },
            R::Connected, "Connected");
        row(
            "descriptor write ignored",
            [](sim::SimulatedBluetooth& s) {
                s.Inject(Op::WriteCccd, Nothing(), kStatus.toString());
            },
            R::Connected, "Connected");
        row(
            "status characteristic missing",
            [](sim::SimulatedBluetooth& s) { s.RemoveCharacteristic(kId, kStatus); }, R::NoResult,
            "");
        row(
            "status without properties",
            [](sim::SimulatedBluetooth& s) {
                s.SetCharacteristicProperties(kId, kStatus,
                                              platform::GattCharacteristicProperties::None);
            },
            R::NoResult, "");
        row(
            "configuration acknowledged, never reported",
            [](sim::SimulatedBluetooth& s) { s.Inject(Op::Write, Nothing(), kConfig.toString()); },
            R::NoResult, "Idle");
    }

    void followingTheJoinStatus() {
        QFETCH(Setup, setup);
        QFETCH(Kind, result);
        QFETCH(QString, status);
        Fixture f;
        setup(*f.sim);
        QVERIFY(f.ConnectAndJoin());

        QCOMPARE(f.joined, QList<Kind>{result});
        QCOMPARE(f.session->WifiStatus() ? f.session->WifiStatus()->text : QString(), status);
        QCOMPARE(f.waits.last(), QStringLiteral("-"));
        const bool deadline = result == Kind::NoResult;
        QCOMPARE(f.Errors(), deadline ? QStringList{"The launch monitor did not report a result."}
                                      : QStringList{});
        if (QByteArray(QTest::currentDataTag()) == "notified") {
            // A device that notifies is not asked besides.
            QCOMPARE(f.Ops(Op::Read, kStatus).size(), 1);
        }
    }

    // After the deadline a status that comes after all is still taken: notified, or read while
    // the device still says "Connecting". A device back at "Idle" is not asked any more.
    void statusAfterTheDeadline_data() {
        QTest::addColumn<bool>("notifies");
        QTest::newRow("notified later") << true;
        QTest::newRow("read later") << false;
    }

    void statusAfterTheDeadline() {
        QFETCH(bool, notifies);
        sim::Timing timing;
        timing.joinMs = notifies ? 0 : 800;  // past the 400 ms deadline
        Fixture f({{QByteArray("Home-WiFi"), 200, 3, QStringLiteral("pw")}}, timing);
        if (notifies) {
            f.sim->Inject(Op::Write, Nothing(), kConfig.toString());
        } else {
            f.sim->Inject(Op::WriteCccd, Nothing(), kStatus.toString());
        }
        QVERIFY(f.ConnectAndJoin());
        QCOMPARE(f.joined, QList{Kind::NoResult});

        if (notifies) {
            QTest::qWait(60);  // the read that finds it back at "Idle"
            const qsizetype reads = f.Ops(Op::Read, kStatus).size();
            QTest::qWait(100);  // five reading intervals more
            QCOMPARE(f.Ops(Op::Read, kStatus).size(), reads);
            f.sim->Notify(kId, kStatus, QByteArray::fromHex("020000"));
        }
        QTRY_COMPARE(f.session->WifiStatus()->text, QStringLiteral("Connected"));
        QCOMPARE(f.joined.size(), 1);
        QCOMPARE(f.Errors(), QStringList{"The launch monitor did not report a result."});
    }

    // A scan that ends without networks says what went wrong, and the wait ends.
    void scanDeadEndsAreReported_data() {
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<bool>("leaveDuringRead");
        QTest::addColumn<QString>("error");
        QTest::addColumn<Kind>("kind");

        const auto row = [](const char* name, Setup setup, QString error, bool leave = false) {
            const Kind kind = leave                                          ? Kind::LinkLost
                              : error.contains(QLatin1String("no networks")) ? Kind::NoNetworks
                              : error.contains(QLatin1String("scan result")) ? Kind::Timeout
                                                                             : Kind::ReadFailed;
            QTest::newRow(name) << setup << leave << error << kind;
        };
        row(
            "list read Unreachable",
            [](sim::SimulatedBluetooth& s) {
                s.Inject(Op::Read, WithStatus(GattCommunicationStatus::Unreachable),
                         kApList.toString());
            },
            QStringLiteral("Could not read the network list: Unreachable"));
        row(
            "list read ProtocolError",
            [](sim::SimulatedBluetooth& s) {
                s.Inject(Op::Read, WithStatus(GattCommunicationStatus::ProtocolError),
                         kApList.toString());
            },
            QStringLiteral("Could not read the network list: ProtocolError"));
        row(
            "list read AccessDenied",
            [](sim::SimulatedBluetooth& s) {
                s.Inject(Op::Read, WithStatus(GattCommunicationStatus::AccessDenied),
                         kApList.toString());
            },
            QStringLiteral("Could not read the network list: AccessDenied"));
        row(
            "list empty",
            [](sim::SimulatedBluetooth& s) { s.Inject(Op::Read, Nothing(), kApList.toString()); },
            QStringLiteral("The launch monitor found no networks."));
        row(
            "list cannot be read",
            [](sim::SimulatedBluetooth& s) {
                s.SetCharacteristicProperties(kId, kApList,
                                              platform::GattCharacteristicProperties::None);
            },
            QStringLiteral("Could not read the network list: ProtocolError"));
        row(
            "scan request ignored",
            [](sim::SimulatedBluetooth& s) { s.Inject(Op::Write, Nothing(), kScanner.toString()); },
            QStringLiteral("The launch monitor did not report a scan result."));
        row(
            "device leaves during the read",
            [](sim::SimulatedBluetooth& s) { s.Inject(Op::Read, Delay(50), kApList.toString()); },
            QStringLiteral("The launch monitor disconnected."), true);
    }

    void scanDeadEndsAreReported() {
        QFETCH(Setup, setup);
        QFETCH(bool, leaveDuringRead);
        QFETCH(QString, error);
        Fixture f;
        setup(*f.sim);
        QVERIFY(f.Connect());
        f.said.clear();
        f.waits.clear();
        CO_RUN([&]() -> QCoro::Task<> {
            co_await f.session->Scan();
            if (leaveDuringRead) {
                const bool reading = co_await cotest::WaitFor(
                    [&] { return f.Infos().contains(QStringLiteral("Device scanned WIFI...")); });
                CO_VERIFY(reading);
                f.sim->RemoveDevice(kId);
            }
            const bool ended = co_await cotest::WaitFor([&] { return !f.scanned.isEmpty(); });
            CO_VERIFY(ended);
            co_await Settle();
        });
        QCOMPARE(f.scanned.size(), 1);
        QTEST(f.scanned.first().kind, "kind");
        QCOMPARE(f.Errors(), QStringList{error});
        QVERIFY(f.session->Networks().isEmpty());
        if (!f.waits.isEmpty()) {
            QCOMPARE(f.waits.last(), QStringLiteral("-"));
        }
        // The operator may ask again, unless the device has gone.
        QCOMPARE(f.session->CanScan(), !leaveDuringRead);
    }

    // A scanner state that could not be subscribed to can never tell that a scan has ended: no
    // scan is asked for, whether the subscription failed before the request or while the
    // request waited for it, and the scan deadline is not waited out.
    void scanWithoutItsSubscriptionEndsAtOnce_data() {
        QTest::addColumn<bool>("failsWhileScanning");
        QTest::newRow("failed before the scan") << false;
        QTest::newRow("fails while the request waits for it") << true;
    }
    void scanWithoutItsSubscriptionEndsAtOnce() {
        QFETCH(bool, failsWhileScanning);
        Fixture f;
        provisioning::Timings patient = Quick();
        patient.scanResult = std::chrono::seconds(20);
        f.session->SetTimings(patient);
        sim::Fault refused = WithStatus(GattCommunicationStatus::ProtocolError);
        refused.delayMs = failsWhileScanning ? 60 : 0;
        f.sim->Inject(Op::WriteCccd, refused, kScanner.toString());
        // The device does not scan on its own: nothing else would end the wait.
        f.sim->Inject(Op::Write, Nothing(), kScanner.toString());
        provisioning::Outcome requested;
        CO_RUN([&]() -> QCoro::Task<> {
            co_await f.session->Connect(kId);
            if (!failsWhileScanning) {
                co_await Settle();
            }
            f.said.clear();
            requested = co_await f.session->Scan();
        });
        const QString unfollowed = QStringLiteral(
            "The launch monitor cannot report its scan: its scanner state could not be "
            "subscribed to.");
        QCOMPARE(requested.kind, Kind::SubscriptionFailed);
        QCOMPARE(
            f.Errors(),
            failsWhileScanning
                ? (QStringList{"Error registering for value changes: ProtocolError", unfollowed})
                : QStringList{unfollowed});
        QVERIFY(f.Ops(Op::Write, kScanner).isEmpty());  // not asked to scan for nobody
        QCOMPARE(f.waits.isEmpty() ? QStringLiteral("-") : f.waits.last(), QStringLiteral("-"));
    }

    // A lost link ends every wait, says so once, and leaves nothing for the teardown to fail on.
    void lostLink_data() {
        QTest::addColumn<int>("how");
        QTest::addColumn<bool>("joining");
        QTest::addColumn<Kind>("kind");  // how the join ended
        // Gone after the configuration went out: the device has it, its answer is not known.
        QTest::newRow("removed while joining") << 0 << true << Kind::SentNoResult;
        QTest::newRow("vanishes mid-join") << 1 << true << Kind::SentNoResult;
        QTest::newRow("radio off while joining") << 2 << true << Kind::RadioOff;
        QTest::newRow("removed while idle") << 0 << false << Kind::LinkLost;
        QTest::newRow("radio off while idle") << 2 << false << Kind::RadioOff;
    }

    void lostLink() {
        QFETCH(int, how);
        QFETCH(bool, joining);
        sim::Timing timing;
        timing.joinMs = 600;  // "Connecting" for a while (and gone halfway when it vanishes)
        Fixture f({{QByteArray("Home-WiFi"), 200, 3, QStringLiteral("pw")}}, timing,
                  how == 1 ? 1 : 0);
        provisioning::Timings patient = Quick();
        patient.joinResult = std::chrono::seconds(20);
        f.session->SetTimings(patient);
        QVERIFY(f.Connect());
        f.said.clear();
        f.waits.clear();
        bool clean = false;
        CO_RUN([&]() -> QCoro::Task<> {
            if (joining) {
                co_await f.session->Join(protocol::TypedNetwork(QStringLiteral("Home-WiFi")),
                                         QStringLiteral("pw"));
                const bool connecting = co_await cotest::WaitFor(
                    [&] { return f.session->WifiStatus() && f.session->WifiStatus()->code == 1; });
                CO_VERIFY(connecting);
            }
            if (how == 0) {
                f.sim->RemoveDevice(kId);
            } else if (how == 2) {
                f.sim->SetRadioOn(false);
            }
            const bool lost = co_await cotest::WaitFor([&] { return f.disconnected > 0; });
            CO_VERIFY(lost);
            clean = co_await f.session->Close();
        });
        QVERIFY(clean);
        QCOMPARE(f.disconnected, 1);
        QCOMPARE(f.Errors(), QStringList{"The launch monitor disconnected."});
        QCOMPARE(f.waits.last(), QStringLiteral("-"));
        QFETCH(Kind, kind);
        QCOMPARE(f.joined, joining ? QList{kind} : QList<Kind>{});
        QCOMPARE(f.sim->OpenDevices(), 0);
        QVERIFY(!f.session->CanScan());
    }
};

QTEST_GUILESS_MAIN(TestSession)
#include "test_session.moc"
