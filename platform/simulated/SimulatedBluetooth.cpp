// Placeholder until the simulator lands: an empty neighbourhood.
#include "platform/simulated/SimulatedBluetooth.h"

#include "platform/PlatformException.h"

namespace sim {

struct SimulatedBluetooth::State {
    Timing timing;
};

namespace {
class EmptyWatcher final : public platform::DeviceWatcher {
public:
    void Start() override { status_ = platform::DeviceWatcherStatus::Started; }
    void Stop() override { status_ = platform::DeviceWatcherStatus::Stopped; }
    platform::DeviceWatcherStatus Status() const override { return status_; }

private:
    platform::DeviceWatcherStatus status_ = platform::DeviceWatcherStatus::Created;
};
}  // namespace

Timing Timing::Demo() { return Timing{200, 2000, 3000, 1500, 150}; }
Timing Timing::Instant() { return Timing{}; }

SimulatedBluetooth::SimulatedBluetooth(Timing timing) : state_(std::make_shared<State>()) {
    state_->timing = timing;
}
SimulatedBluetooth::~SimulatedBluetooth() = default;

std::shared_ptr<SimulatedBluetooth> SimulatedBluetooth::WithDemoFleet(Timing timing) {
    return std::make_shared<SimulatedBluetooth>(timing);
}
QList<AccessPoint> SimulatedBluetooth::DemoAccessPoints() { return {}; }
void SimulatedBluetooth::AddDevice(DeviceSpec) {}
void SimulatedBluetooth::RemoveDevice(const QString&) {}
void SimulatedBluetooth::RenameDevice(const QString&, const QString&) {}
void SimulatedBluetooth::SetPaired(const QString&, bool) {}
QList<DeviceSpec> SimulatedBluetooth::Devices() const { return {}; }
void SimulatedBluetooth::SetRadioOn(bool) {}
void SimulatedBluetooth::Inject(Op, Fault, QString) {}
void SimulatedBluetooth::ClearFaults() {}
void SimulatedBluetooth::RemoveService(const QString&, QUuid) {}
void SimulatedBluetooth::DuplicateService(const QString&, QUuid) {}
void SimulatedBluetooth::RemoveCharacteristic(const QString&, QUuid) {}
void SimulatedBluetooth::DuplicateCharacteristic(const QString&, QUuid) {}
void SimulatedBluetooth::SetCharacteristicProperties(const QString&, QUuid,
                                                     platform::GattCharacteristicProperties) {}
void SimulatedBluetooth::SetValue(const QString&, QUuid, QByteArray) {}
void SimulatedBluetooth::Notify(const QString&, QUuid, QByteArray) {}
QList<OpRecord> SimulatedBluetooth::Operations() const { return {}; }
void SimulatedBluetooth::ClearOperations() {}
int SimulatedBluetooth::OpenDevices() const { return 0; }

std::shared_ptr<platform::DeviceWatcher> SimulatedBluetooth::CreateWatcher(
    QString, QStringList, platform::DeviceInformationKind) {
    return std::make_shared<EmptyWatcher>();
}

QCoro::Task<std::shared_ptr<platform::BluetoothLEDevice>> SimulatedBluetooth::FromIdAsync(QString) {
    co_return std::shared_ptr<platform::BluetoothLEDevice>{};
}

}  // namespace sim
