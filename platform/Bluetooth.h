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
};

void SetBluetoothBackend(std::shared_ptr<BluetoothBackend> backend);
std::shared_ptr<BluetoothBackend> CurrentBluetoothBackend();
// Raises PlatformException (radio not available) when no backend is selected.
std::shared_ptr<BluetoothBackend> RequireBluetoothBackend();

// Wraps every device BluetoothLEDevice::FromIdAsync opens, whatever the backend (the GATT trace
// of the diagnostics). None by default.
using DeviceDecorator =
    std::function<std::shared_ptr<BluetoothLEDevice>(std::shared_ptr<BluetoothLEDevice>)>;
void SetDeviceDecorator(DeviceDecorator decorator);

}  // namespace platform
