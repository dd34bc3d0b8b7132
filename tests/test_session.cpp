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
using provisioning::Session;
using sim::Op;
namespace profile = protocol::profile;

using Setup = void (*)(sim::SimulatedBluetooth&);
Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(sim::Op)

namespace {

const QString kId = QStringLiteral("sim-qx-1047");
const QUuid kStatus = profile::WifiStatusCharacteristic;
const QUuid kScanner = profile::WifiScannerStateCharacteristic;
const QUuid kConfig = profile::WifiConfigCharacteristic;
const QString kSubscribed = QStringLiteral("Successfully subscribed for value changes");

QCoro::Task<> Settle() {
    co_await cotest::Sleep(30);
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
                                                              QStringLiteral("pw")}})
        : sim(std::make_shared<sim::SimulatedBluetooth>()) {
        sim::DeviceSpec spec;
        spec.id = kId;
        spec.name = QStringLiteral("QX-1047");
        spec.paired = true;
        spec.accessPoints = std::move(accessPoints);
        sim->AddDevice(spec);
        platform::SetBluetoothBackend(sim);
        session = Session::Create();
        QObject::connect(session.get(), &Session::Message, session.get(),
                         [this](const QString& text, MessageKind kind) {
                             said.append({text, kind});
                         });
        QObject::connect(session.get(), &Session::BusyChanged, session.get(),
                         [this](bool busy, const QString& text) {
                             waits << (busy ? text : QStringLiteral("-"));
                         });
    }
    ~Fixture() {
        session.reset();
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
    QList<Said> said;
    QStringList waits;  // a wait's text as it starts, "-" as one ends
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
            QCoro::Task<> connecting = f.session->Connect(kId);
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

    // A picked network goes back in the exact bytes the device listed it with, whatever their
    // encoding; a name typed in goes as UTF-8.
    void networkNameGoesBackAsListed_data() {
        QTest::addColumn<QByteArray>("listed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("picked");
        QTest::addColumn<QByteArray>("written");
        const QString cafe = QStringLiteral(u"Caf\u00e9");
        const QByteArray inUtf8 = QByteArray::fromHex("01436166c3a900707700");
        QTest::newRow("UTF-8") << QByteArray::fromHex("436166c3a9") << cafe << cafe << inUtf8;
        QTest::newRow("one byte per character") << QByteArray::fromHex("436166e9") << cafe << cafe
                                                << QByteArray::fromHex("01436166e900707700");
        QTest::newRow("typed, not listed") << QByteArray("Home") << "Home" << cafe << inUtf8;
    }
    void networkNameGoesBackAsListed() {
        QFETCH(QByteArray, listed);
        QFETCH(QString, picked);
        QFETCH(QByteArray, written);
        Fixture f({{listed, 200, 3, QStringLiteral("pw")}});
        QVERIFY(f.Connect());
        CO_RUN([&]() -> QCoro::Task<> {
            auto scanned = qCoro(f.session.get(), &Session::ScanFinished);
            co_await f.session->Scan();
            co_await scanned;
        });
        QCOMPARE(f.session->Networks().size(), 1);
        QTEST(f.session->Networks().first().ssid, "shown");
        f.sim->ClearOperations();
        CO_RUN([&]() -> QCoro::Task<> { co_await f.session->Join(picked, QStringLiteral("pw")); });
        QTRY_COMPARE(f.Ops(Op::Write, kConfig).size(), 1);
        QCOMPARE(f.Ops(Op::Write, kConfig).first().value, written);
    }
};

QTEST_GUILESS_MAIN(TestSession)
#include "test_session.moc"
