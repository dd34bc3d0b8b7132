// The fleet runner on a simulated venue: twelve launch monitors with faults mixed in, every row
// of the report checked.

#include "CoTest.h"
#include "SimFaults.h"
#include "cli/Discovery.h"
#include "cli/Options.h"
#include "cli/Secret.h"
#include "platform/Bluetooth.h"
#include "platform/simulated/SimulatedBluetooth.h"
#include "protocol/GattProfile.h"
#include "provisioning/Fleet.h"

#include <QTemporaryDir>
#include <QtTest>

using Failure = provisioning::OutcomeKind;  // how a row ended
using provisioning::At;
using provisioning::Outcome;
using provisioning::Step;
using sim::Op;
using sim::SimulatedBluetooth;

namespace {

const QString kPassword = QStringLiteral("birdie2024");

int ConfigWrites(const SimulatedBluetooth& sim, const QString& id) {
    int writes = 0;
    for (const sim::OpRecord& op : sim.Operations()) {
        writes += op.op == Op::Write && op.deviceId == id &&
                          op.uuid == protocol::profile::WifiConfigCharacteristic
                      ? 1
                      : 0;
    }
    return writes;
}

// A file of `dir` holding `contents`; empty when it could not be written.
QString WrittenFile(const QTemporaryDir& dir, const QString& name, const QByteArray& contents) {
    QFile file(dir.filePath(name));
    const bool written = file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
    return written ? file.fileName() : QString();
}

// Provisions the one launch monitor in range on RangeNet, then waits for the interrupt that the
// test's handlers started meanwhile.
QCoro::Task<QList<provisioning::ReportRow>> ProvisionTheOneMonitor(
    provisioning::Fleet& fleet, std::optional<QCoro::Task<>>& interrupting) {
    const cli::DiscoveryResult found = co_await cli::Discover(std::nullopt);
    CO_COMPARE(found.devices.size(), 1);
    QList<provisioning::Target> targets;
    targets.append(provisioning::Target{
        found.devices.first().record, {QStringLiteral("RangeNet"), std::nullopt}, kPassword});
    const QList<provisioning::ReportRow> rows = co_await fleet.Run(targets);
    CO_VERIFY(interrupting.has_value());
    co_await *interrupting;
    co_return rows;
}

// A launch monitor whose every step goes well; `during` runs inside the step named `when`.
class ScriptedMonitor : public provisioning::Monitor {
public:
    QString when;
    std::function<void()> during;
    bool unreachable = false;       // every Open() fails as a device out of range does
    std::optional<Outcome> joined;  // how Join() ends; by default Connected
    int* scans = nullptr;  // the test's counts: the runner drops the monitor after its attempt
    int* joins = nullptr;

    QCoro::Task<Outcome> Open() override {
        During(QStringLiteral("open"));
        co_return unreachable ? At(Step::DeviceAccess, Failure::Unreachable)
                              : At(Step::Characteristics);
    }
    std::optional<protocol::BatteryLevel> Battery() const override { return std::nullopt; }
    std::optional<protocol::ConnectionStatus> WifiStatus() const override { return std::nullopt; }
    QList<Outcome> Reports() const override { return {}; }
    QCoro::Task<Outcome> Scan(QList<protocol::AccessPointRecord>* networks) override {
        ++*scans;
        During(QStringLiteral("scan"));
        protocol::AccessPointRecord rangeNet = protocol::TypedNetwork(QStringLiteral("RangeNet"));
        rangeNet.quality = 150;
        rangeNet.security = int(protocol::BleWifiSecurityType::WPA2);
        networks->append(rangeNet);
        co_return At(Step::NetworkList);
    }
    QCoro::Task<Outcome> Join(protocol::AccessPointRecord, QString) override {
        ++*joins;
        During(QStringLiteral("join"));
        co_return joined.value_or(At(Step::JoinResult, Failure::Connected));
    }
    // Closed under a running step, a session reports the step's failure.
    QCoro::Task<> Close() override {
        if (onMessage) {
            onMessage(QStringLiteral("Device unreachable"), provisioning::MessageKind::Error);
        }
        co_return;
    }

private:
    void During(const QString& name) {
        if (name == when && during) {
            during();
        }
    }
};

}  // namespace

class TestFleet : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { platform::SetBluetoothBackend(nullptr); }
    void venueWithMixedFaultsReportsEveryRowRight();
    void resolvesByIdOrNameAndListsAnAmbiguousName();
    void interruptAsAStepEndsWellSendsNothingMore_data();
    void interruptAsAStepEndsWellSendsNothingMore();
    void interruptEndsTheWaitBeforeARetry();
    void aSentConfigurationIsNotHiddenByALaterTry();
    void passwordFileGivesItsFirstLineExactly_data();
    void passwordFileGivesItsFirstLineExactly();
    void planFileAsASpreadsheetWritesIt_data();
    void planFileAsASpreadsheetWritesIt();
};

void TestFleet::venueWithMixedFaultsReportsEveryRowRight() {
    auto sim = std::make_shared<SimulatedBluetooth>(sim::Timing::Instant());
    QList<sim::DeviceSpec> specs;
    for (int number = 1; number <= 12; ++number) {
        specs.append(SimulatedBluetooth::VenueMonitor(number));
    }
    sim::DeviceSpec& refusesPairing = specs[1];
    refusesPairing.paired = false;
    sim::DeviceSpec& otherPassword = specs[2];
    otherPassword.accessPoints[0].password = QStringLiteral("not-the-venues");
    sim::DeviceSpec& vanishes = specs[4];
    vanishes.vanishOnJoin = 1;
    vanishes.awayMs = 100;
    for (const auto& spec : specs) {
        sim->AddDevice(spec);
    }
    sim->Inject(Op::Pair,
                simfaults::PairingAnswer(platform::DevicePairingResultStatus::ConnectionRejected),
                refusesPairing.id);
    platform::SetBluetoothBackend(sim);

    // Three links for three at once, but another client holds one of them until the runner puts
    // the device that found no free link off for later: exactly one device of the first round is
    // over the cap, however slow the host (let go at the first success instead, a slow host ran
    // out of retries before it).
    sim->SetLinkCap(3);
    provisioning::Fleet fleet(provisioning::FleetOptions{3, 2, 300, false},
                              provisioning::OpenMonitor);
    std::shared_ptr<platform::BluetoothLEDevice> held;
    QStringList firstAttempts;
    fleet.onProgress = [&](const provisioning::Target& target,
                           const provisioning::FleetProgress& progress) {
        if (progress.stage == provisioning::FleetStage::Retrying &&
            progress.outcome.kind == Failure::Unreachable) {
            firstAttempts << target.record->Name();
            if (held) {
                held->Close();
                held.reset();
            }
        }
    };

    QList<provisioning::ReportRow> rows;
    CO_RUN_WITHIN(30000, [&]() -> QCoro::Task<> {
        const cli::DiscoveryResult found = co_await cli::Discover(std::nullopt);
        CO_COMPARE(found.devices.size(), 12);
        QList<provisioning::Target> targets;
        for (const auto& seen : found.devices) {
            targets.append(provisioning::Target{
                seen.record, {QStringLiteral("RangeNet"), std::nullopt}, kPassword});
        }
        sim::DeviceSpec bystander = SimulatedBluetooth::VenueMonitor(99);
        sim->AddDevice(bystander);
        held = co_await sim->FromIdAsync(bystander.id);
        rows = co_await fleet.Run(targets);
    });

    QCOMPARE(rows.size(), 12);
    int overTheCap = 0;
    for (int i = 0; i < 12; ++i) {
        const provisioning::ReportRow& row = rows[i];
        QCOMPARE(row.device, specs[i].name);
        QCOMPARE(row.id, specs[i].id);
        QCOMPARE(row.ssid, QStringLiteral("RangeNet"));
        if (i == 1) {
            QCOMPARE(row.outcome.kind, Failure::PairingRefused);
            QCOMPARE(row.attempts, 1);
            QCOMPARE(row.message, QStringLiteral("Pairing: ConnectionRejected"));
            QCOMPARE(ConfigWrites(*sim, row.id), 0);
        } else if (i == 2) {
            QCOMPARE(row.outcome.kind, Failure::WrongPassword);
            QCOMPARE(row.attempts, 1);
            QCOMPARE(row.message, QStringLiteral("Failed to Connect"));
            QCOMPARE(ConfigWrites(*sim, row.id), 1);
        } else if (i == 4) {
            QCOMPARE(row.outcome.kind, Failure::Connected);
            QCOMPARE(row.attempts, 2);
            QVERIFY(row.sent);
            QCOMPARE(row.message, QStringLiteral("Connected"));
            QCOMPARE(ConfigWrites(*sim, row.id), 2);
        } else {
            QCOMPARE(row.outcome.kind, Failure::Connected);
            QCOMPARE(row.message, QStringLiteral("Connected"));
            QVERIFY2(row.attempts == 1 || row.attempts == 2, qPrintable(row.device));
            if (row.attempts == 2) {
                ++overTheCap;
                QVERIFY(firstAttempts.contains(row.device));
                QCOMPARE(ConfigWrites(*sim, row.id), 1);
            }
        }
        QVERIFY(row.seconds >= 0);
    }
    QCOMPARE(overTheCap, 1);
    QCOMPARE(sim->OpenDevices(), 0);
}

void TestFleet::resolvesByIdOrNameAndListsAnAmbiguousName() {
    sim::Timing timing = sim::Timing::Instant();
    timing.settleMs = 50;
    auto sim = SimulatedBluetooth::WithVenue(3, timing);
    sim::DeviceSpec twin = SimulatedBluetooth::VenueMonitor(4);
    twin.name = QStringLiteral("QX-5002");
    sim->AddDevice(twin);
    // Nameless when first reported, named during the pass: found by its new name.
    sim::DeviceSpec late = SimulatedBluetooth::VenueMonitor(5);
    late.name.clear();
    late.laterName = QStringLiteral("QX-7005");
    sim->AddDevice(late);
    sim::DeviceSpec other = SimulatedBluetooth::VenueMonitor(6);
    other.name = QStringLiteral("Range speaker");
    sim->AddDevice(other);
    sim::DeviceSpec bay = SimulatedBluetooth::VenueMonitor(7);
    bay.name = QStringLiteral("QX-Bay7");
    sim->AddDevice(bay);
    sim::DeviceSpec upper = SimulatedBluetooth::VenueMonitor(8);
    upper.name = QStringLiteral("QX-BAY7");
    sim->AddDevice(upper);
    platform::SetBluetoothBackend(sim);
    CO_RUN([&]() -> QCoro::Task<> {
        const cli::DiscoveryResult found = co_await cli::Discover(std::nullopt);
        CO_COMPARE(found.devices.size(), 7);
        const auto renamed = cli::Resolve(found.devices, QStringLiteral("QX-7005"));
        CO_VERIFY(renamed.record);
        CO_COMPARE(renamed.record->Id(), late.id);
        CO_VERIFY(!cli::Resolve(found.devices, other.id).record);
        const auto byName = cli::Resolve(found.devices, QStringLiteral("QX-5003"));
        CO_VERIFY(byName.record);
        CO_COMPARE(byName.record->Id(), SimulatedBluetooth::VenueMonitor(3).id);
        // Typed in another case; where names differ only in case, the exact one.
        for (const auto& [typed, id] :
             {std::pair{"qx-5003", SimulatedBluetooth::VenueMonitor(3).id},
              std::pair{"QX-Bay7", bay.id}, std::pair{"QX-BAY7", upper.id}}) {
            const auto resolved = cli::Resolve(found.devices, QString::fromLatin1(typed));
            CO_VERIFY(resolved.record);
            CO_COMPARE(resolved.record->Id(), id);
        }
        const auto inNeitherCase = cli::Resolve(found.devices, QStringLiteral("qx-bay7"));
        CO_VERIFY(!inNeitherCase.record);
        CO_VERIFY(inNeitherCase.error.contains(bay.id));
        CO_VERIFY(inNeitherCase.error.contains(upper.id));
        const auto byId = cli::Resolve(found.devices, twin.id);
        CO_VERIFY(byId.record);
        CO_COMPARE(byId.record->Id(), twin.id);
        // A Bluetooth address is the same in either case.
        const auto idInAnotherCase = cli::Resolve(found.devices, twin.id.toUpper());
        CO_VERIFY(idInAnotherCase.record);
        CO_COMPARE(idInAnotherCase.record->Id(), twin.id);
        const auto ambiguous = cli::Resolve(found.devices, QStringLiteral("QX-5002"));
        CO_VERIFY(!ambiguous.record);
        CO_VERIFY(ambiguous.error.contains(SimulatedBluetooth::VenueMonitor(2).id));
        CO_VERIFY(ambiguous.error.contains(twin.id));
        const auto unknown = cli::Resolve(found.devices, QStringLiteral("QX-50"));
        CO_VERIFY(!unknown.record);
        CO_VERIFY(unknown.error.contains(QStringLiteral("QX-50")));
    });
}

void TestFleet::interruptAsAStepEndsWellSendsNothingMore_data() {
    QTest::addColumn<QString>("when");
    QTest::addColumn<int>("scans");
    QTest::addColumn<int>("joins");
    QTest::addColumn<int>("failure");
    // Ctrl+C while another device is still being closed, as the step of this one succeeds: no
    // further request goes to it, and it did not join.
    QTest::newRow("during the pairing") << "pairing" << 0 << 0 << int(Failure::Cancelled);
    QTest::newRow("during the connect sequence") << "open" << 0 << 0 << int(Failure::Cancelled);
    QTest::newRow("during the scan") << "scan" << 1 << 0 << int(Failure::Cancelled);
    // The device joined: that stays true whenever Ctrl+C came.
    QTest::newRow("during the join") << "join" << 1 << 1 << int(Failure::Connected);
}

void TestFleet::interruptAsAStepEndsWellSendsNothingMore() {
    QFETCH(QString, when);
    QFETCH(int, scans);
    QFETCH(int, joins);
    QFETCH(int, failure);
    auto sim = std::make_shared<SimulatedBluetooth>(sim::Timing::Instant());
    sim::DeviceSpec spec = SimulatedBluetooth::VenueMonitor(1);  // for a discovered record
    spec.paired = when != QLatin1String("pairing");
    sim->AddDevice(spec);
    platform::SetBluetoothBackend(sim);
    int scansSeen = 0;
    int joinsSeen = 0;
    std::optional<provisioning::Fleet> fleet;
    std::optional<QCoro::Task<>> interrupting;
    fleet.emplace(provisioning::FleetOptions{1, 2, 0, false}, [&](const QString&) {
        auto made = std::make_unique<ScriptedMonitor>();
        made->when = when;
        made->during = [&] {
            interrupting.emplace(fleet->Interrupt());
        };
        made->scans = &scansSeen;
        made->joins = &joinsSeen;
        return made;
    });
    // Nothing is said about the device once Ctrl+C came: no step, none of its messages.
    int saidAfter = 0;
    fleet->onProgress = [&](const provisioning::Target&,
                            const provisioning::FleetProgress& progress) {
        saidAfter += interrupting ? 1 : 0;
        // The runner's own step (pairing); the monitor's are scripted.
        if (progress.stage == provisioning::FleetStage::Pairing &&
            when == QLatin1String("pairing")) {
            interrupting.emplace(fleet->Interrupt());
        }
    };
    fleet->onMessage = [&](const provisioning::Target&, const QString&, provisioning::MessageKind) {
        saidAfter += interrupting ? 1 : 0;
    };
    QList<provisioning::ReportRow> rows;
    CO_RUN_WITHIN(10000, [&]() -> QCoro::Task<> {
        rows = co_await ProvisionTheOneMonitor(*fleet, interrupting);
    });
    QCOMPARE(rows.size(), 1);
    QCOMPARE(int(rows.first().outcome.kind), failure);
    QCOMPARE(scansSeen, scans);
    QCOMPARE(joinsSeen, joins);
    QCOMPARE(saidAfter, 0);
}

// The first try sent the configuration and lost the link; the second could not reach the device
// (it may have joined the network and left Bluetooth): the row says the first.
void TestFleet::aSentConfigurationIsNotHiddenByALaterTry() {
    auto sim = std::make_shared<SimulatedBluetooth>(sim::Timing::Instant());
    sim->AddDevice(SimulatedBluetooth::VenueMonitor(1));
    platform::SetBluetoothBackend(sim);
    int made = 0;
    int scans = 0;
    int joins = 0;
    provisioning::Fleet fleet(provisioning::FleetOptions{1, 1, 0, false}, [&](const QString&) {
        auto monitor = std::make_unique<ScriptedMonitor>();
        monitor->scans = &scans;
        monitor->joins = &joins;
        monitor->unreachable = ++made > 1;
        Outcome lost = At(Step::JoinResult, Failure::SentNoResult);
        lost.configurationSent = true;
        monitor->joined = lost;
        return monitor;
    });
    QList<provisioning::ReportRow> rows;
    CO_RUN_WITHIN(10000, [&]() -> QCoro::Task<> {
        const cli::DiscoveryResult found = co_await cli::Discover(std::nullopt);
        CO_COMPARE(found.devices.size(), 1);
        QList<provisioning::Target> targets;
        targets.append(provisioning::Target{
            found.devices.first().record, {QStringLiteral("RangeNet"), std::nullopt}, kPassword});
        rows = co_await fleet.Run(targets);
    });
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().attempts, 2);
    QCOMPARE(rows.first().outcome.kind, Failure::SentNoResult);
    QVERIFY(rows.first().sent);
    QCOMPARE(joins, 1);
}

void TestFleet::interruptEndsTheWaitBeforeARetry() {
    auto sim = std::make_shared<SimulatedBluetooth>(sim::Timing::Instant());
    sim->AddDevice(SimulatedBluetooth::VenueMonitor(1));
    platform::SetBluetoothBackend(sim);
    const int backoffMs = 60000;  // far beyond the run's own limit below
    std::optional<provisioning::Fleet> fleet;
    std::optional<QCoro::Task<>> interrupting;
    fleet.emplace(provisioning::FleetOptions{1, 5, backoffMs, false}, [](const QString&) {
        auto made = std::make_unique<ScriptedMonitor>();
        made->unreachable = true;
        return made;
    });
    fleet->onProgress = [&](const provisioning::Target&,
                            const provisioning::FleetProgress& progress) {
        if (progress.stage == provisioning::FleetStage::Retrying && !interrupting) {
            interrupting.emplace(fleet->Interrupt());
        }
    };
    QList<provisioning::ReportRow> rows;
    CO_RUN_WITHIN(10000, [&]() -> QCoro::Task<> {
        rows = co_await ProvisionTheOneMonitor(*fleet, interrupting);
    });
    QCOMPARE(rows.size(), 1);
    QCOMPARE(int(rows.first().outcome.kind), int(Failure::Cancelled));
    QCOMPARE(rows.first().attempts, 1);
}

void TestFleet::passwordFileGivesItsFirstLineExactly_data() {
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("password");  // empty with `error` set: refused
    QTest::addColumn<bool>("error");
    QTest::newRow("Windows line end and BOM") << QByteArray(
                                                     "\xEF\xBB\xBF"
                                                     "birdie2024\r\nsecond line\r\n")
                                              << kPassword << false;
    QTest::newRow("no line end") << QByteArray("birdie2024") << kPassword << false;
    // Spaces are a password's own characters, as typed in the window.
    QTest::newRow("spaces kept") << QByteArray(" birdie 2024  \n") << " birdie 2024  " << false;
    QTest::newRow("UTF-8") << QByteArray("gr\xC3\xBCn\n") << QString::fromUtf8("gr\xC3\xBCn")
                           << false;
    // Sent as it is, every byte the file's encoding changed would make a wrong password.
    QTest::newRow("not UTF-8") << QByteArray("gr\xFCn\n") << QString() << true;
    // Read up to the first line end only, and no further than a few KiB without one.
    QTest::newRow("a long rest after the first line")
        << QByteArray("birdie2024\n") + QByteArray(64 * 1024, 'x') << kPassword << false;
    QTest::newRow("no line end in the first 4 KiB") << QByteArray(4097, 'x') << QString() << true;
}

void TestFleet::passwordFileGivesItsFirstLineExactly() {
    QFETCH(QByteArray, contents);
    QFETCH(QString, password);
    QFETCH(bool, error);
    QTemporaryDir dir;
    const QString path = WrittenFile(dir, QStringLiteral("password"), contents);
    QVERIFY(!path.isEmpty());
    const cli::PasswordResult read = cli::ReadPasswordFile(path);
    QCOMPARE(read.password.has_value(), !error);
    QCOMPARE(read.password.value_or(QString()), password);
    QCOMPARE(read.error.isEmpty(), !error);
}

void TestFleet::planFileAsASpreadsheetWritesIt_data() {
    QTest::addColumn<QByteArray>("contents");
    QTest::addColumn<QString>("ssid");  // of the one device, QX-5001
    QTest::newRow("BOM, CRLF, a blank line, spaces around fields")
        << QByteArray(
               "\xEF\xBB\xBF"
               "device,ssid\r\n\r\n QX-5001 , RangeNet \r\n")
        << "RangeNet";
    QTest::newRow("a header after a comment")
        << QByteArray("# bays 1-12\ndevice,ssid,password file\nQX-5001,RangeNet\n") << "RangeNet";
    QTest::newRow("a quoted comma and quote")
        << QByteArray("\"QX-5001\",\"Range, \"\"Net\"\"\"\n") << "Range, \"Net\"";
    // A network's name may start or end with a space: quoted, it is kept whole.
    QTest::newRow("quoted spaces kept")
        << QByteArray("QX-5001, \"  Range Net \" \n") << "  Range Net ";
}

void TestFleet::planFileAsASpreadsheetWritesIt() {
    QFETCH(QByteArray, contents);
    QFETCH(QString, ssid);
    QTemporaryDir dir;
    const QString path = WrittenFile(dir, QStringLiteral("venue.csv"), contents);
    QVERIFY(!path.isEmpty());
    QString error;
    const QList<cli::PlanRow> rows = cli::ReadPlan(path, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.first().device, QStringLiteral("QX-5001"));
    QCOMPARE(rows.first().ssid, ssid);
}

QTEST_GUILESS_MAIN(TestFleet)
#include "test_fleet.moc"
