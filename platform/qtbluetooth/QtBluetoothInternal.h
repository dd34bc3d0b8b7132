#pragma once

#include "platform/qtbluetooth/Pending.h"
#include "platform/qtbluetooth/QtBluetooth.h"

#include <QBluetoothDeviceInfo>
#include <QBluetoothLocalDevice>
#include <QHash>
#include <QLowEnergyCharacteristic>
#include <QLowEnergyController>
#include <QLowEnergyDescriptor>
#include <QLowEnergyService>
#include <QPointer>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace qtbt {

class QtDeviceWatcher;

// What the backend's parts share: the options and every device a pass has reported, so that a
// device can be opened by id later (on macOS only a reported device can be opened at all).
struct QtBluetooth::Registry {
    Options options;
    QHash<QString, QBluetoothDeviceInfo> seen;
    std::vector<std::weak_ptr<QtDeviceWatcher>> watchers;
    // Each device's pairing state as the stack last told it, by id.
    QHash<QString, bool> paired;
    bool askingPairing = false;    // an answer is on its way
    bool askPairingAgain = false;  // and another question is due after it
    // Every wait of an open, a pairing or a GATT operation of this backend's objects: they end
    // when the backend goes, and any started later ends at once.
    std::shared_ptr<Waits> waits = std::make_shared<Waits>();

    // Tells the running watchers that pairing changed a device's state.
    void ReportPaired(const QString& id);
    // Tells them that an answer about pairing came in; `last` when no further one is due.
    void PairingRefreshed(bool last);
};

// Asks the stack for every device's pairing state without waiting (Linux: one BlueZ call); the
// answer lands in `paired` and goes to the watchers. A question while one is on its way is asked
// once more after it, so a device first seen meanwhile is in the next answer.
void RefreshPairing(const std::shared_ptr<QtBluetooth::Registry>& registry);

// The process's one adapter object, made on first use and followed by its signals, so asking
// about the radio never waits for the stack. Use on the user-interface thread.
QBluetoothLocalDevice& LocalAdapter();

// The controller behind a device this backend opened, or none (tests raise its errors).
QLowEnergyController* ControllerOf(platform::BluetoothLEDevice& device);

QString DeviceId(const QBluetoothDeviceInfo& info);
// Raises DeviceNotAvailable when no adapter is present or it is powered off.
void RequireRadio();

// Deletes Qt objects from the event loop, so that none is deleted inside its own signal.
struct DeleteLater {
    void operator()(QObject* object) const {
        if (object) {
            object->deleteLater();
        }
    }
};
template <typename T>
using QtOwned = std::unique_ptr<T, DeleteLater>;

class QtGattService;

// What an operation on a service ends in.
struct GattOutcome {
    enum class Kind { Done, ProtocolError, Unreachable, AccessDenied } kind = Kind::Unreachable;
    QByteArray value;
};

class QtGattCharacteristic final : public platform::GattCharacteristic {
public:
    QtGattCharacteristic(std::weak_ptr<QtGattService> service, QLowEnergyCharacteristic ch)
        : service_(std::move(service)), characteristic_(std::move(ch)) {}

    QUuid Uuid() const override;
    platform::GattCharacteristicProperties CharacteristicProperties() const override;
    QCoro::Task<platform::GattReadResult> ReadValueAsync(platform::BluetoothCacheMode) override;
    QCoro::Task<platform::GattWriteResult> WriteValueWithResultAsync(QByteArray value) override;
    QCoro::Task<platform::GattCommunicationStatus>
    WriteClientCharacteristicConfigurationDescriptorAsync(
        platform::GattClientCharacteristicConfigurationDescriptorValue value) override;

    const QLowEnergyCharacteristic& Qt() const { return characteristic_; }

private:
    std::weak_ptr<QtGattService> service_;
    QLowEnergyCharacteristic characteristic_;
};

class QtGattService final : public platform::GattDeviceService,
                            public std::enable_shared_from_this<QtGattService> {
public:
    enum class Op { Read, Write, Cccd };

    QtGattService(QLowEnergyService* service, std::shared_ptr<platform::GattSession> session,
                  int timeoutMs, std::shared_ptr<Waits> backendWaits);
    ~QtGattService() override;

    // Lists the characteristics; false when the service could not be discovered.
    QCoro::Task<bool> DiscoverAsync(QLowEnergyController* controller, int timeoutMs);

    QUuid Uuid() const override { return uuid_; }
    QCoro::Task<platform::DeviceAccessStatus> RequestAccessAsync() override;
    QCoro::Task<platform::GattCharacteristicsResult> GetCharacteristicsForUuidAsync(
        QUuid characteristicUuid, platform::BluetoothCacheMode cacheMode) override;
    std::shared_ptr<platform::GattSession> Session() override { return session_; }
    void Close() override;

    // Runs one operation: `start` issues it on the Qt service, the outcome comes from the
    // service's signals in the order Qt answers.
    QCoro::Task<GattOutcome> Run(Op op, QLowEnergyCharacteristic ch, QLowEnergyDescriptor desc,
                                 std::function<void(QLowEnergyService&)> start);
    // The connection went away or was refused: every waiting operation ends.
    void FailAll(GattOutcome::Kind kind);
    bool Usable() const;

private:
    // Every operation Qt has been asked for and not yet answered, oldest first; one past its
    // deadline stays until its answer comes, as Qt names no request in its answers.
    struct Waiting {
        Op op;
        QLowEnergyCharacteristic ch;
        QLowEnergyDescriptor desc;
        std::shared_ptr<Pending<GattOutcome>> pending;
    };
    // Ends the oldest waiting operation of kind `op` (on `ch` or `desc` when given).
    void Finish(Op op, GattOutcome outcome, const QLowEnergyCharacteristic* ch = nullptr,
                const QLowEnergyDescriptor* desc = nullptr);
    std::shared_ptr<QtGattCharacteristic> Wrap(const QLowEnergyCharacteristic& ch);

    QObject context_;  // receiver of the service's signals; dropping it disconnects them
    QPointer<QLowEnergyService> service_;
    std::shared_ptr<platform::GattSession> session_;
    QUuid uuid_;
    int timeoutMs_;
    std::shared_ptr<Waits> backendWaits_;
    bool closed_ = false;
    std::deque<Waiting> waiting_;
    std::shared_ptr<Pending<GattOutcome>> starting_;  // the operation being issued right now
    std::vector<std::shared_ptr<QtGattCharacteristic>> characteristics_;
};

}  // namespace qtbt
