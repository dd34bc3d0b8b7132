#pragma once
// The set-up the benchmarks of one launch monitor share: the monitor on a simulator, and the
// window with it chosen, as the discovery page leaves it for the configuration page.

#include "pages/Frame.h"
#include "pages/MainPage.h"
#include "platform/Bluetooth.h"
#include "platform/simulated/SimulatedBluetooth.h"

#include <memory>

namespace bench {

inline const QString kMonitorName = QStringLiteral("QX-1047");

// A paired launch monitor that sees the demo's networks, alone on a simulator that keeps no
// operation log, made the backend.
inline std::shared_ptr<sim::SimulatedBluetooth> UseOneMonitor(const sim::Timing& timing,
                                                              const QString& id) {
    auto sim = std::make_shared<sim::SimulatedBluetooth>(timing);
    sim->KeepOperationLog(false);
    sim::DeviceSpec spec;
    spec.id = id;
    spec.name = kMonitorName;
    spec.paired = true;
    spec.accessPoints = sim::SimulatedBluetooth::DemoAccessPoints();
    sim->AddDevice(spec);
    platform::SetBluetoothBackend(sim);
    return sim;
}

// The window, shown on its main page with that monitor chosen.
inline std::unique_ptr<pages::Frame> ShowWithMonitorChosen(const QString& id) {
    auto frame = std::make_unique<pages::Frame>();
    frame->resize(800, 600);
    frame->Navigate<pages::MainPage>();
    pages::MainPage::Current->SelectedBleDeviceId = id;
    pages::MainPage::Current->SelectedBleDeviceName = kMonitorName;
    frame->show();
    return frame;
}

}  // namespace bench
