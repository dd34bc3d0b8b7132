/*
 * Logs the Bluetooth traffic of a device by wrapping it in objects that forward to the real ones.
 * InstallGattTrace registers TraceGatt, which puts a TracedDevice around a device; its service
 * queries return TracedService objects, whose characteristic queries return TracedCharacteristic
 * objects, so tracing spreads down as the caller explores. Requests are logged with their outcome
 * once they finish, and failures are logged and rethrown. Events of the inner objects are logged
 * and raised again from the wrapper. DescribeValue turns values into text and keeps the Wi-Fi
 * password out of it.
 */
#include "diagnostics/GattTrace.h"

#include "platform/Bluetooth.h"
#include "platform/Logging.h"
#include "platform/PlatformException.h"
#include "protocol/GattProfile.h"

#include <QHash>

#include <exception>

namespace diagnostics {
namespace {

using namespace platform;
namespace profile = protocol::profile;

QString Hex(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex(' '));
}

// Known UUIDs get a short name, others their plain text without braces. The battery entries are
// 16-bit numbers in the profile and must be widened to full UUIDs to match. The table is built
// once, on first use.
QString UuidName(const QUuid& uuid) {
    static const QHash<QUuid, QString> names{
        {profile::LaunchMonitorService, QStringLiteral("LaunchMonitor")},
        {profile::WifiStatusCharacteristic, QStringLiteral("WifiStatus")},
        {profile::WifiScannerApListCharacteristic, QStringLiteral("WifiScannerApList")},
        {profile::WifiScannerStateCharacteristic, QStringLiteral("WifiScannerState")},
        {profile::WifiConfigCharacteristic, QStringLiteral("WifiConfig")},
        {protocol::Utilities::ConvertShortToUuid(profile::BatteryService),
         QStringLiteral("Battery")},
        {protocol::Utilities::ConvertShortToUuid(profile::BatteryLevelCharacteristic),
         QStringLiteral("BatteryLevel")},
    };
    const auto found = names.constFind(uuid);
    return found != names.cend() ? *found : uuid.toString(QUuid::WithoutBraces);
}

// The scope files the line under this device in the report and ends with the call, so it is never
// held across a wait. Without noquote() the text would be printed in quotes and escaped.
void Trace(const QString& device, const QString& line) {
    const qxlog::DeviceScope scope(device);
    qCInfo(qxlog::Gatt).noquote() << line;
}

// Rethrows the failure to find out its type, so the pointer must not be null; the callers pass
// current_exception() from inside a catch block. The code is printed as unsigned with eight hex
// digits, for example 5 as 0x00000005.
QString Failure(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const PlatformException& e) {
        return QStringLiteral("raised 0x%1 %2")
            .arg(quint32(e.HResult()), 8, 16, QLatin1Char('0'))
            .arg(e.Message());
    } catch (const std::exception& e) {
        return QStringLiteral("raised %1").arg(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        return QStringLiteral("raised an unknown failure");
    }
}

// A device's or a service's access request, traced under `where`. The arguments are copies:
// the traced object may go while the request waits.
template <typename Target>
QCoro::Task<DeviceAccessStatus> TracedAccess(std::shared_ptr<Target> inner, QString device,
                                             QString where) {
    DeviceAccessStatus status = DeviceAccessStatus::Unspecified;
    try {
        status = co_await inner->RequestAccessAsync();
    } catch (...) {
        // Tracing must not change what the caller sees, so the failure goes on after it is logged.
        Trace(device, QStringLiteral("access %1 %2").arg(where, Failure(std::current_exception())));
        throw;
    }
    Trace(device, QStringLiteral("access %1 %2").arg(where, EnumName(status)));
    co_return status;
}

// Stands in for one characteristic. Listeners subscribe to the wrapper's own ValueChanged, which
// is fed from the inner one by the handler that Wrap adds.
class TracedCharacteristic final : public GattCharacteristic {
public:
    TracedCharacteristic(std::shared_ptr<GattCharacteristic> inner, QString device, QString where)
        : inner_(std::move(inner)), device_(std::move(device)), where_(std::move(where)) {}
    // The inner characteristic is shared and may outlive the wrapper, so the handler is taken off
    // it here.
    ~TracedCharacteristic() override { inner_->ValueChanged.Remove(token_); }

    // Wrappers are made here and not by the constructor alone, because the handler needs a weak
    // pointer to the wrapper and none exists until make_shared has returned. The inner pointer
    // must not be null.
    static std::shared_ptr<GattCharacteristic> Wrap(std::shared_ptr<GattCharacteristic> inner,
                                                    const QString& device, const QString& service) {
        auto traced = std::make_shared<TracedCharacteristic>(
            inner, device, service + QLatin1Char('/') + UuidName(inner->Uuid()));
        // Notifications come on platform threads; the wrapper may be going meanwhile.
        const std::weak_ptr<TracedCharacteristic> weak = traced;
        traced->token_ = inner->ValueChanged.Add(
            [weak](std::shared_ptr<GattCharacteristic>, GattValueChangedEventArgs args) {
                // The weak pointer avoids a cycle in which the inner event would keep the wrapper
                // alive. Once locked, self holds the wrapper until the listeners have returned; if
                // it has already gone, the notification is dropped.
                if (auto self = weak.lock()) {
                    Trace(self->device_,
                          QStringLiteral("notified %1 %2")
                              .arg(self->where_,
                                   DescribeValue(self->inner_->Uuid(), args.CharacteristicValue)));
                    // Raised after the trace line because args is moved away here. The sender
                    // passed on is the wrapper, so a listener that uses it stays within the trace.
                    self->ValueChanged.Raise(self, std::move(args));
                }
            });
        return traced;
    }

    QUuid Uuid() const override { return inner_->Uuid(); }
    GattCharacteristicProperties CharacteristicProperties() const override {
        return inner_->CharacteristicProperties();
    }

    // Nothing of the wrapper is touched after a wait: it may have gone meanwhile.
    QCoro::Task<GattReadResult> ReadValueAsync(BluetoothCacheMode cacheMode) override {
        const auto inner = inner_;
        const QString device = device_;
        const QString where = where_;
        GattReadResult result;
        try {
            result = co_await inner->ReadValueAsync(cacheMode);
        } catch (...) {
            Trace(device,
                  QStringLiteral("read %1 %2").arg(where, Failure(std::current_exception())));
            throw;
        }
        Trace(device,
              QStringLiteral("read %1 %2 %3")
                  .arg(where, EnumName(result.Status), DescribeValue(inner->Uuid(), result.Value)));
        co_return result;
    }

    QCoro::Task<GattWriteResult> WriteValueWithResultAsync(QByteArray value) override {
        const auto inner = inner_;
        const QString device = device_;
        // Described before the wait, since the value is moved into the inner call. A failed write
        // is therefore logged with its value too.
        const QString what = where_ + QLatin1Char(' ') + DescribeValue(inner->Uuid(), value);
        GattWriteResult result;
        try {
            result = co_await inner->WriteValueWithResultAsync(std::move(value));
        } catch (...) {
            Trace(device,
                  QStringLiteral("write %1 %2").arg(what, Failure(std::current_exception())));
            throw;
        }
        Trace(device, QStringLiteral("write %1 %2").arg(what, EnumName(result.Status)));
        co_return result;
    }

    QCoro::Task<GattCommunicationStatus> WriteClientCharacteristicConfigurationDescriptorAsync(
        GattClientCharacteristicConfigurationDescriptorValue value) override {
        const auto inner = inner_;
        const QString device = device_;
        const QString what = where_ + QLatin1Char(' ') + EnumName(value);
        // Only a starting value: it is either overwritten by the inner call's answer or abandoned
        // when that call throws.
        GattCommunicationStatus status = GattCommunicationStatus::Unreachable;
        try {
            status = co_await inner->WriteClientCharacteristicConfigurationDescriptorAsync(value);
        } catch (...) {
            Trace(device,
                  QStringLiteral("subscribe %1 %2").arg(what, Failure(std::current_exception())));
            throw;
        }
        Trace(device, QStringLiteral("subscribe %1 %2").arg(what, EnumName(status)));
        co_return status;
    }

private:
    std::shared_ptr<GattCharacteristic> inner_;
    QString device_;
    QString where_;
    // The registration on the inner ValueChanged, filled in by Wrap after construction and used by
    // the destructor.
    EventToken token_ = 0;
};

// Stands in for one service and passes its device's id on to the characteristics it wraps, so that
// their lines land in the same device's log.
class TracedService final : public GattDeviceService {
public:
    // inner_ is declared before where_ and so is set first; where_ has to read the UUID through
    // inner_, as the parameter has been moved from by then. The device is copied, not moved,
    // because where_ still needs it.
    TracedService(std::shared_ptr<GattDeviceService> inner, QString device)
        : inner_(std::move(inner)),
          device_(device),
          where_(device + QLatin1Char(' ') + UuidName(inner_->Uuid())) {}

    QUuid Uuid() const override { return inner_->Uuid(); }

    QCoro::Task<DeviceAccessStatus> RequestAccessAsync() override {
        return TracedAccess(inner_, device_, where_);
    }

    QCoro::Task<GattCharacteristicsResult> GetCharacteristicsForUuidAsync(
        QUuid characteristicUuid, BluetoothCacheMode cacheMode) override {
        const auto inner = inner_;
        const QString what = where_ + QLatin1Char('/') + UuidName(characteristicUuid);
        const QString device = device_;
        const QString service = where_;
        GattCharacteristicsResult result;
        try {
            result = co_await inner->GetCharacteristicsForUuidAsync(characteristicUuid, cacheMode);
        } catch (...) {
            Trace(device, QStringLiteral("characteristics %1 %2")
                              .arg(what, Failure(std::current_exception())));
            throw;
        }
        Trace(device, QStringLiteral("characteristics %1 %2 %3 found")
                          .arg(what, EnumName(result.Status))
                          .arg(result.Characteristics.size()));
        // Wrapped anew for each query, so asking twice gives different wrapper objects; do not
        // compare them by pointer.
        for (auto& characteristic : result.Characteristics) {
            characteristic = TracedCharacteristic::Wrap(std::move(characteristic), device, service);
        }
        co_return result;
    }

    // The session is handed out unwrapped, so what is done through it leaves no line here.
    std::shared_ptr<GattSession> Session() override { return inner_->Session(); }

    void Close() override {
        // Logged first, so the line is there even if closing fails.
        Trace(device_, QStringLiteral("close %1").arg(where_));
        inner_->Close();
    }

private:
    std::shared_ptr<GattDeviceService> inner_;
    QString device_;
    QString where_;
};

// The outermost wrapper. It adds the link's changes to the log and starts the chain by wrapping
// the services that queries return.
class TracedDevice final : public BluetoothLEDevice {
public:
    explicit TracedDevice(std::shared_ptr<BluetoothLEDevice> inner)
        : inner_(std::move(inner)), id_(inner_->DeviceId()) {}
    // As with characteristics, the inner device may live on in other hands and must not keep this
    // handler.
    ~TracedDevice() override { inner_->ConnectionStatusChanged.Remove(token_); }

    // Needs a device that is not null, which TraceGatt checks beforehand. As for characteristics,
    // the handler is added after make_shared so that it can hold a weak pointer.
    static std::shared_ptr<BluetoothLEDevice> Wrap(std::shared_ptr<BluetoothLEDevice> inner) {
        auto traced = std::make_shared<TracedDevice>(inner);
        const std::weak_ptr<TracedDevice> weak = traced;
        traced->token_ =
            inner->ConnectionStatusChanged.Add([weak](BluetoothConnectionStatus status) {
                if (auto self = weak.lock()) {
                    // The scope also covers the Raise below, so what listeners log on this thread
                    // while handling the change is filed under the device as well.
                    const qxlog::DeviceScope scope(self->id_);
                    qCInfo(qxlog::Ble).noquote()
                        << QStringLiteral("link %1 %2").arg(self->id_, EnumName(status));
                    self->ConnectionStatusChanged.Raise(status);
                }
            });
        const qxlog::DeviceScope scope(traced->id_);
        qCInfo(qxlog::Ble).noquote() << QStringLiteral("opened %1").arg(traced->id_);
        return traced;
    }

    QString DeviceId() const override { return inner_->DeviceId(); }
    QString Name() const override { return inner_->Name(); }

    QCoro::Task<DeviceAccessStatus> RequestAccessAsync() override {
        return TracedAccess(inner_, id_, id_);
    }

    QCoro::Task<GattDeviceServicesResult> GetGattServicesForUuidAsync(
        QUuid serviceUuid, BluetoothCacheMode cacheMode) override {
        const auto inner = inner_;
        const QString id = id_;
        GattDeviceServicesResult result;
        try {
            result = co_await inner->GetGattServicesForUuidAsync(serviceUuid, cacheMode);
        } catch (...) {
            Trace(id, QStringLiteral("services %1 %2 %3")
                          .arg(id, UuidName(serviceUuid), Failure(std::current_exception())));
            throw;
        }
        co_return Traced(QStringLiteral("services %1 %2").arg(id, UuidName(serviceUuid)), id,
                         std::move(result));
    }

    QCoro::Task<GattDeviceServicesResult> GetGattServicesAsync() override {
        const auto inner = inner_;
        const QString id = id_;
        GattDeviceServicesResult result;
        try {
            result = co_await inner->GetGattServicesAsync();
        } catch (...) {
            Trace(id, QStringLiteral("services %1 %2").arg(id, Failure(std::current_exception())));
            throw;
        }
        co_return Traced(QStringLiteral("services %1 all").arg(id), id, std::move(result));
    }

    void Close() override {
        Trace(id_, QStringLiteral("close %1").arg(id_));
        inner_->Close();
    }

    BluetoothConnectionStatus ConnectionStatus() const override {
        return inner_->ConnectionStatus();
    }

private:
    // Shared by both service queries. Logs the status and the number of services, then replaces
    // every service in the result by its wrapper. It is static and takes the id as an argument
    // because the wrapper may have gone during the wait before it.
    static GattDeviceServicesResult Traced(const QString& what, const QString& id,
                                           GattDeviceServicesResult result) {
        Trace(id, QStringLiteral("%1 %2 %3 found")
                      .arg(what, EnumName(result.Status))
                      .arg(result.Services.size()));
        for (auto& service : result.Services) {
            service = std::make_shared<TracedService>(std::move(service), id);
        }
        return result;
    }

    std::shared_ptr<BluetoothLEDevice> inner_;
    QString id_;
    EventToken token_ = 0;
};

}  // namespace

// Values of other characteristics are shown in full: the single byte 64 becomes "[1 bytes] 64".
// The Wi-Fi configuration is shown only as far as its layout proves that no password is included.
QString DescribeValue(const QUuid& characteristic, const QByteArray& value) {
    const QString count = QStringLiteral("[%1 bytes]").arg(value.size());
    if (characteristic != profile::WifiConfigCharacteristic) {
        return value.isEmpty() ? count : count + QLatin1Char(' ') + Hex(value);
    }
    // Access-point mode carries no text at all.
    if (value.count('\0') == value.size()) {
        return value.isEmpty() ? count : count + QLatin1Char(' ') + Hex(value);
    }
    // With any other first byte the layout is unknown, so only the length is shown.
    if (!value.startsWith('\x01')) {
        return count + QStringLiteral(" <withheld>");
    }
    // Client mode: 01, the name, 00, the password, 00. Without the name's terminator the whole
    // text is taken for secret.
    const qsizetype nameEnd = value.indexOf('\0', 1);
    const qsizetype shown = nameEnd < 0 ? 1 : nameEnd + 1;
    const QByteArray rest = value.mid(shown);
    const bool terminated = rest.endsWith('\0');
    const qsizetype secret = rest.size() - (terminated ? 1 : 0);
    return QStringLiteral("%1 %2 <password, %3 bytes>%4")
        .arg(count, Hex(value.left(shown)))
        .arg(secret)
        .arg(terminated ? QStringLiteral(" 00") : QString());
}

// A null device is passed through as it is. The level is checked once per device, so with the Gatt
// category's info level off the device stays unwrapped for good, and its "opened" and "link" lines
// are missing too, although they belong to the Ble category.
std::shared_ptr<platform::BluetoothLEDevice> TraceGatt(
    std::shared_ptr<platform::BluetoothLEDevice> device) {
    if (!device || !qxlog::Gatt().isInfoEnabled()) {
        return device;
    }
    return TracedDevice::Wrap(std::move(device));
}

// Registers the hook only; devices are wrapped when the platform layer hands them to TraceGatt.
void InstallGattTrace() {
    platform::SetDeviceDecorator(&TraceGatt);
}

}  // namespace diagnostics
