#pragma once

#include "platform/Event.h"
#include "platform/Types.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QUuid>

#include <memory>

// The GATT client the logic relies on. Every asynchronous operation completes on the
// user-interface thread, so each co_await in the logic resumes there. Any operation may raise
// PlatformException instead of returning a status.
namespace platform {

struct GattReadResult {
    GattCommunicationStatus Status = GattCommunicationStatus::Unreachable;
    QByteArray Value;
};

struct GattWriteResult {
    GattCommunicationStatus Status = GattCommunicationStatus::Unreachable;
};

struct GattValueChangedEventArgs {
    QByteArray CharacteristicValue;
};

class GattCharacteristic : public std::enable_shared_from_this<GattCharacteristic> {
public:
    virtual ~GattCharacteristic() = default;
    GattCharacteristic() = default;
    GattCharacteristic(const GattCharacteristic&) = delete;
    GattCharacteristic& operator=(const GattCharacteristic&) = delete;

    virtual QUuid Uuid() const = 0;
    virtual GattCharacteristicProperties CharacteristicProperties() const = 0;
    virtual QCoro::Task<GattReadResult> ReadValueAsync(BluetoothCacheMode cacheMode) = 0;
    // A write request with response.
    virtual QCoro::Task<GattWriteResult> WriteValueWithResultAsync(QByteArray value) = 0;
    virtual QCoro::Task<GattCommunicationStatus>
    WriteClientCharacteristicConfigurationDescriptorAsync(
        GattClientCharacteristicConfigurationDescriptorValue value) = 0;

    // Raised on a platform thread for every notification or indication.
    Event<std::shared_ptr<GattCharacteristic>, GattValueChangedEventArgs> ValueChanged;
};

struct GattCharacteristicsResult {
    GattCommunicationStatus Status = GattCommunicationStatus::Unreachable;
    QList<std::shared_ptr<GattCharacteristic>> Characteristics;
};

class GattSession {
public:
    virtual ~GattSession() = default;
    virtual GattSessionStatus SessionStatus() const = 0;
    virtual void Close() = 0;
};

class GattDeviceService {
public:
    virtual ~GattDeviceService() = default;
    virtual QUuid Uuid() const = 0;
    virtual QCoro::Task<DeviceAccessStatus> RequestAccessAsync() = 0;
    virtual QCoro::Task<GattCharacteristicsResult> GetCharacteristicsForUuidAsync(
        QUuid characteristicUuid, BluetoothCacheMode cacheMode) = 0;
    virtual std::shared_ptr<GattSession> Session() = 0;
    virtual void Close() = 0;
};

struct GattDeviceServicesResult {
    GattCommunicationStatus Status = GattCommunicationStatus::Unreachable;
    QList<std::shared_ptr<GattDeviceService>> Services;
};

class BluetoothLEDevice {
public:
    virtual ~BluetoothLEDevice() = default;
    virtual QString DeviceId() const = 0;
    virtual QString Name() const = 0;
    virtual QCoro::Task<DeviceAccessStatus> RequestAccessAsync() = 0;
    virtual QCoro::Task<GattDeviceServicesResult> GetGattServicesForUuidAsync(
        QUuid serviceUuid, BluetoothCacheMode cacheMode) = 0;
    // The platform's default cache mode.
    virtual QCoro::Task<GattDeviceServicesResult> GetGattServicesAsync() = 0;
    virtual void Close() = 0;

    // Whether the link to the device is up. An opened device starts Connected; Close() does not
    // count as a lost link and raises nothing.
    virtual BluetoothConnectionStatus ConnectionStatus() const = 0;
    // Raised on a platform thread when the link drops (the device left, the adapter went off)
    // or comes back, with the new status.
    Event<BluetoothConnectionStatus> ConnectionStatusChanged;

    // Opens a device by its record id through the selected backend; none when the id cannot be
    // opened.
    static QCoro::Task<std::shared_ptr<BluetoothLEDevice>> FromIdAsync(QString deviceId);
};

}  // namespace platform
