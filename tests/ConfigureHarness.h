#pragma once

// The configuration page's test bed: a root frame showing the root page, one simulated launch
// monitor selected as the discovery page would leave it, and every message recorded in order as
// the Details list keeps it (the line itself keeps the latest error, or the latest message).

#include "CoTest.h"
#include "pages/Configure.h"
#include "pages/Frame.h"
#include "pages/MainPage.h"
#include "platform/Bluetooth.h"
#include "platform/simulated/SimulatedBluetooth.h"
#include "protocol/GattProfile.h"

#include <QCoreApplication>
#include <QEvent>
#include <QList>
#include <QStringList>
#include <QTest>

#include <memory>

namespace harness {

inline const QString kDeviceId = QStringLiteral("sim-qx-1047");
inline const QString kDeviceName = QStringLiteral("QX-1047");
inline const QString kHomePassword = QStringLiteral("correct horse");

inline QUuid BatteryService() {
    return protocol::Utilities::ConvertShortToUuid(protocol::profile::BatteryService);
}
inline QUuid BatteryLevel() {
    return protocol::Utilities::ConvertShortToUuid(protocol::profile::BatteryLevelCharacteristic);
}
inline QString Target(const QUuid& uuid) {
    return uuid.toString();
}

// Home-WiFi twice (the weaker second record must be skipped), an open network, a name with a
// byte above 0x7F.
inline QList<sim::AccessPoint> AccessPoints() {
    return {
        {QByteArray("Home-WiFi"), 200, 3, kHomePassword},
        {QByteArray("Cafe"), 90, 0, QString()},
        {QByteArray("Home-WiFi"), 250, 4, QStringLiteral("other")},
        {QByteArray("Caf\xE9"), 30, 4, QStringLiteral("crème")},
    };
}

struct StatusEntry {
    QString text;
    pages::NotifyType type;
};

class Harness {
public:
    explicit Harness(sim::Timing timing = sim::Timing::Instant(),
                     QList<sim::AccessPoint> accessPoints = AccessPoints())
        : sim(std::make_shared<sim::SimulatedBluetooth>(timing)) {
        sim::DeviceSpec spec;
        spec.id = kDeviceId;
        spec.name = kDeviceName;
        spec.paired = true;
        spec.accessPoints = std::move(accessPoints);
        sim->AddDevice(spec);
        platform::SetBluetoothBackend(sim);

        frame = std::make_unique<pages::Frame>();
        frame->resize(800, 600);
        frame->Navigate<pages::MainPage>();
        root = pages::MainPage::Current;
        QObject::connect(root, &pages::MainPage::DetailAdded, root,
                         [this](const QString& text, pages::NotifyType type) {
                             log.append({text, type});
                         });
        root->SelectedBleDeviceId = kDeviceId;
        root->SelectedBleDeviceName = kDeviceName;
        frame->show();
    }

    ~Harness() {
        frame.reset();
        Drain();
        // A page that goes with its device open leaves the teardown to its session, which runs
        // on: let it end while the simulator is still here to answer.
        (void)QTest::qWaitFor([this] { return sim->OpenDevices() == 0; }, 2000);
        platform::SetBluetoothBackend(nullptr);
        Drain();
    }

    // Runs deferred deletions, so pages whose work has ended are really gone.
    static void Drain() {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // A page that is not shown: its operations are driven directly by the test.
    std::shared_ptr<pages::Configure> DetachedPage() const {
        return pages::Page::Create<pages::Configure>();
    }

    // Shows the configuration page as the discovery page does; its arrival starts at once.
    std::shared_ptr<pages::Configure> Arrive() const {
        root->Navigate(&pages::Configure::staticMetaObject);
        return std::dynamic_pointer_cast<pages::Configure>(root->PageFrame->Content());
    }

    QStringList Texts(pages::NotifyType type) const {
        QStringList texts;
        for (const StatusEntry& entry : log) {
            if (entry.type == type) {
                texts << entry.text;
            }
        }
        return texts;
    }
    QStringList Errors() const { return Texts(pages::NotifyType::ErrorMessage); }
    QStringList Statuses() const { return Texts(pages::NotifyType::StatusMessage); }
    QStringList AllTexts() const {
        QStringList texts;
        for (const StatusEntry& entry : log) {
            texts << entry.text;
        }
        return texts;
    }

    QList<sim::OpRecord> Ops(sim::Op op, const QUuid& uuid = {}) const {
        QList<sim::OpRecord> found;
        for (const sim::OpRecord& record : sim->Operations()) {
            if (record.op == op && (uuid.isNull() || record.uuid == uuid)) {
                found << record;
            }
        }
        return found;
    }

    std::shared_ptr<sim::SimulatedBluetooth> sim;
    std::unique_ptr<pages::Frame> frame;
    pages::MainPage* root = nullptr;
    QList<StatusEntry> log;
};

// Lets the simulator's replies and the posted work items that follow them run.
inline QCoro::Task<> Settle() {
    co_await cotest::Sleep(30);
}

}  // namespace harness
