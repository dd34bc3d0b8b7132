#pragma once

#include "platform/DeviceWatcher.h"
#include "platform/Gatt.h"

#include <functional>
#include <memory>

namespace platform {

// A source of Bluetooth LE services: the operating system's stack or the simulator. The
// application picks one at start-up; the logic never asks which.
class BluetoothBackend {
public:
    virtual ~BluetoothBackend() = default;
    virtual std::shared_ptr<DeviceWatcher> CreateWatcher(QString aqsFilter,
                                                         QStringList additionalProperties,
                                                         DeviceInformationKind kind) = 0;
    virtual QCoro::Task<std::shared_ptr<BluetoothLEDevice>> FromIdAsync(QString deviceId) = 0;
    // Whether an adapter is present with its radio on, as the backend last heard, without
    // waiting for the stack; a backend that cannot tell says true.
    virtual bool RadioIsOn() const { return true; }
};

void SetBluetoothBackend(std::shared_ptr<BluetoothBackend> backend);
std::shared_ptr<BluetoothBackend> CurrentBluetoothBackend();
// The selected backend's RadioIsOn(); false when none is selected. Tells a link lost because
// the radio went off from one lost because the device left.
bool RadioIsOn();
// Raises PlatformException (radio not available) when no backend is selected.
std::shared_ptr<BluetoothBackend> RequireBluetoothBackend();

// Wraps every device BluetoothLEDevice::FromIdAsync opens, whatever the backend (the GATT trace
// of the diagnostics). None by default.
using DeviceDecorator =
    std::function<std::shared_ptr<BluetoothLEDevice>(std::shared_ptr<BluetoothLEDevice>)>;
void SetDeviceDecorator(DeviceDecorator decorator);

}  // namespace platform
