/*
 * Holds the process-wide Bluetooth backend and device decorator, both guarded by one mutex, and
 * opens devices through them. Callers get their own shared pointer to the backend, so one replaced
 * meanwhile lives on until its last user lets go. Opening a device asks the backend first, then
 * passes the result through the decorator.
 */
#include "platform/Bluetooth.h"

#include "platform/PlatformException.h"

#include <QCoreApplication>
#include <QMutex>

namespace platform {
namespace {
QMutex backendMutex;
std::shared_ptr<BluetoothBackend>& Backend() {
    static std::shared_ptr<BluetoothBackend> backend;
    return backend;
}
DeviceDecorator& Decorator() {
    static DeviceDecorator decorator;
    return decorator;
}
}  // namespace

void SetDeviceDecorator(DeviceDecorator decorator) {
    QMutexLocker lock(&backendMutex);
    Decorator() = std::move(decorator);
}

void SetBluetoothBackend(std::shared_ptr<BluetoothBackend> backend) {
    QMutexLocker lock(&backendMutex);
    Backend() = std::move(backend);
}

std::shared_ptr<BluetoothBackend> CurrentBluetoothBackend() {
    QMutexLocker lock(&backendMutex);
    return Backend();
}

bool RadioIsOn() {
    const auto backend = CurrentBluetoothBackend();
    return backend && backend->RadioIsOn();
}

std::shared_ptr<BluetoothBackend> RequireBluetoothBackend() {
    auto backend = CurrentBluetoothBackend();
    if (!backend) {
        throw PlatformException(
            hresult::DeviceNotAvailable,
            QCoreApplication::translate("platform", "No Bluetooth backend is available."));
    }
    return backend;
}

QCoro::Task<std::shared_ptr<BluetoothLEDevice>> BluetoothLEDevice::FromIdAsync(QString deviceId) {
    auto backend = RequireBluetoothBackend();  // held across the wait
    auto device = co_await backend->FromIdAsync(deviceId);
    // Read after the wait, so a decorator set while the device was opening still applies. It is
    // copied under the lock and called outside it: the mutex is not recursive.
    DeviceDecorator decorate;
    {
        QMutexLocker lock(&backendMutex);
        decorate = Decorator();
    }
    if (device && decorate) {
        device = decorate(std::move(device));
    }
    co_return device;
}

}  // namespace platform
