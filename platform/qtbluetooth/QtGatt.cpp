/*
 * Opens a Bluetooth LE device by id and carries out reads, writes and notification settings on its
 * characteristics, turning Qt's signals into awaited results. FromIdAsync builds a QtLeDevice,
 * whose OpenAsync connects, lists the services and then has each QtGattService discover its
 * details. A characteristic hands its operation to the service's Run, which queues it, issues it
 * to Qt and waits; Finish or FailAll ends that wait when a signal arrives, and StatusOf turns the
 * outcome into a status or an exception. Owners hold their parts strongly and parts point back
 * weakly, so a characteristic or session kept by a caller does not keep the device open.
 */
#include "platform/PlatformException.h"
#include "platform/qtbluetooth/QtBluetoothInternal.h"

#include <QBluetoothUuid>
#include <QCoreApplication>
#include <QLowEnergyDescriptor>

namespace qtbt {
namespace {

using platform::DeviceAccessStatus;
using platform::GattCommunicationStatus;
using platform::PlatformException;
using Kind = GattOutcome::Kind;

// The longest value an attribute can hold.
constexpr qsizetype kMaxAttributeValue = 512;

// Shared last step of reads, writes and descriptor writes. AccessDenied is the one outcome that
// becomes an exception instead of a status, so a caller of the three operations must expect a
// throw after the wait as well as before it.
GattCommunicationStatus StatusOf(const GattOutcome& outcome) {
    switch (outcome.kind) {
        case Kind::Done:
            return GattCommunicationStatus::Success;
        case Kind::ProtocolError:
            return GattCommunicationStatus::ProtocolError;
        case Kind::AccessDenied:
            throw PlatformException(platform::hresult::AccessDenied,
                                    QCoreApplication::translate(
                                        "qtbt::QtBluetooth", "The device requires authorization."));
        case Kind::Unreachable:
            break;
    }
    return GattCommunicationStatus::Unreachable;
}

// A service error that ends the oldest waiting operation of its kind.
std::optional<QtGattService::Op> OpFor(QLowEnergyService::ServiceError error) {
    switch (error) {
        case QLowEnergyService::CharacteristicReadError:
            return QtGattService::Op::Read;
        case QLowEnergyService::CharacteristicWriteError:
            return QtGattService::Op::Write;
        case QLowEnergyService::DescriptorWriteError:
            return QtGattService::Op::Cccd;
        // Covers errors that name no kind of operation, such as OperationError. The caller then
        // ends an operation as Unreachable instead of ProtocolError, because nothing shows that
        // the device itself answered.
        default:
            return std::nullopt;
    }
}

class QtLeDevice;

// The controller's connection, seen from each service.
class QtSession final : public platform::GattSession {
public:
    explicit QtSession(std::weak_ptr<QtLeDevice> device) : device_(std::move(device)) {}
    platform::GattSessionStatus SessionStatus() const override;
    void Close() override;

private:
    // Weak because the device owns the session through session_; a strong pointer here would form
    // a cycle and neither would be freed. Once the device is gone the session reads as Closed and
    // closing it does nothing.
    std::weak_ptr<QtLeDevice> device_;
};

// One opened device: it owns the controller, the session and the services that could be
// discovered. It connects once, in OpenAsync, and has no way back after Disconnect or Close; from
// then on lookups answer Unreachable and access requests DeniedBySystem, while the object itself
// stays valid to call.
class QtLeDevice final : public platform::BluetoothLEDevice,
                         public std::enable_shared_from_this<QtLeDevice> {
public:
    QtLeDevice(QString id, QBluetoothDeviceInfo info, Options options,
               std::shared_ptr<Waits> backendWaits)
        : id_(std::move(id)),
          info_(std::move(info)),
          options_(options),
          backendWaits_(std::move(backendWaits)),
          controller_(QLowEnergyController::createCentral(info_)) {}
    ~QtLeDevice() override { Close(); }

    // Connects and discovers; false when the stack does not know the device.
    QCoro::Task<bool> OpenAsync();

    QString DeviceId() const override { return id_; }
    // The controller's name is preferred while it has one. Before it is known, and after Close has
    // dropped the controller, the name from the discovery report is used, which is empty for a
    // device opened by address alone.
    QString Name() const override {
        return controller_ && !controller_->remoteName().isEmpty() ? controller_->remoteName()
                                                                   : info_.name();
    }
    QCoro::Task<DeviceAccessStatus> RequestAccessAsync() override {
        co_return Connected() ? DeviceAccessStatus::Allowed : DeviceAccessStatus::DeniedBySystem;
    }
    QCoro::Task<platform::GattDeviceServicesResult> GetGattServicesForUuidAsync(
        QUuid serviceUuid, platform::BluetoothCacheMode) override {
        // Checked first so that a service the device does list, but whose details failed to load,
        // is not mistaken for an absent one. With the link up, a UUID in unresolved_ gives
        // Unreachable, while a UUID the device does not have gives Success with an empty list.
        if (unresolved_.contains(serviceUuid)) {
            co_return platform::GattDeviceServicesResult{};  // Unreachable
        }
        co_return Services([&](const QtGattService& s) { return s.Uuid() == serviceUuid; });
    }
    QCoro::Task<platform::GattDeviceServicesResult> GetGattServicesAsync() override {
        co_return Services([](const QtGattService&) { return true; });
    }
    // Disconnect comes first because it needs both the services, to end their waits, and the
    // controller, to drop the link. A second call finds no services and no controller and does
    // nothing, so the destructor can call this after an explicit Close.
    void Close() override {
        Disconnect();
        services_.clear();
        controller_.reset();
    }

    platform::BluetoothConnectionStatus ConnectionStatus() const override {
        return Connected() ? platform::BluetoothConnectionStatus::Connected
                           : platform::BluetoothConnectionStatus::Disconnected;
    }

    QLowEnergyController* Controller() const { return controller_.get(); }

    // Both states count: the controller moves from ConnectedState to DiscoveredState when the
    // service list is complete, and the link is up in either. While it is still connecting or
    // already closing, this is false.
    bool Connected() const {
        return controller_ && (controller_->state() == QLowEnergyController::ConnectedState ||
                               controller_->state() == QLowEnergyController::DiscoveredState);
    }
    // Ends the link but keeps the controller and the services, unlike Close. The session uses it,
    // so closing the session of one service ends the waiting operations of all services on the
    // device.
    void Disconnect() {
        linkWatch_.reset();  // our own disconnect is no lost link
        for (const auto& service : services_) {
            service->FailAll(Kind::Unreachable);
        }
        // Tested because a failed open or an earlier loss may have left the controller unconnected
        // already. A controller that is still connecting is told to disconnect too, which gives up
        // an attempt that ran past its deadline.
        if (controller_ && controller_->state() != QLowEnergyController::UnconnectedState) {
            controller_->disconnectFromDevice();
        }
    }

private:
    // How a controller step ended. OpenAsync gives each value its own result: UnknownDevice
    // becomes no device, NoAdapter an exception, and Failed a device object that is unreachable.
    enum class Step { Done, UnknownDevice, NoAdapter, Failed };

    template <typename Keep>
    platform::GattDeviceServicesResult Services(Keep keep) const {
        platform::GattDeviceServicesResult result;
        // Asked at every lookup, so a link lost after opening turns later lookups Unreachable even
        // though services_ is still filled.
        if (!Connected()) {
            return result;  // Unreachable
        }
        result.Status = GattCommunicationStatus::Success;
        for (const auto& service : services_) {
            if (keep(*service)) {
                result.Services.append(service);
            }
        }
        return result;
    }

    // One controller step: `start` begins it, `success` is the signal that ends it well.
    template <typename Signal>
    QCoro::Task<Step> RunStep(Signal success, std::function<void()> start) {
        if (backendWaits_->Ended()) {
            co_return Step::Failed;
        }
        auto pending = std::make_shared<Pending<Step>>();
        backendWaits_->Add(pending, Step::Failed);
        // Receiver of the connections below. It lives in the coroutine's frame, so they are cut
        // when the step ends and a later signal of the controller cannot reach a finished step.
        QObject context;
        QObject::connect(controller_.get(), success, &context,
                         [pending] { pending->Resolve(Step::Done); });
        QObject::connect(controller_.get(), &QLowEnergyController::errorOccurred, &context,
                         [pending](QLowEnergyController::Error error) {
                             switch (error) {
                                 case QLowEnergyController::UnknownRemoteDeviceError:
                                     pending->Resolve(Step::UnknownDevice);
                                     break;
                                 case QLowEnergyController::InvalidBluetoothAdapterError:
                                     pending->Resolve(Step::NoAdapter);
                                     break;
                                 default:
                                     pending->Resolve(Step::Failed);
                             }
                         });
        // A link that drops in the middle of a step may come without an error signal. Without this
        // connection and the next one, which covers Close deleting the controller, such a step
        // would wait for its full deadline.
        QObject::connect(controller_.get(), &QLowEnergyController::disconnected, &context,
                         [pending] { pending->Resolve(Step::Failed); });
        QObject::connect(controller_.get(), &QObject::destroyed, &context,
                         [pending] { pending->Resolve(Step::Failed); });
        // Begun only after the signals are connected, since Qt may report a refusal from within
        // the call itself and that signal would otherwise be missed.
        start();
        co_return co_await Await(pending, options_.connectTimeoutMs, Step::Failed);
    }

    // Raises the loss of the link when the controller disconnects by itself (the device left,
    // the adapter went off). Raised from the event loop, not inside Qt's signal, so a handler may
    // close the device at once. A refusal for want of authorization ends the waiting operations
    // with AccessDenied.
    void WatchLink() {
        linkWatch_ = std::make_unique<QObject>();
        QObject::connect(controller_.get(), &QLowEnergyController::errorOccurred, linkWatch_.get(),
                         [this](QLowEnergyController::Error error) {
                             if (error == QLowEnergyController::AuthorizationError) {
                                 for (const auto& service : services_) {
                                     service->FailAll(Kind::AccessDenied);
                                 }
                             }
                         });
        QObject::connect(controller_.get(), &QLowEnergyController::disconnected, linkWatch_.get(),
                         [this] {
                             linkWatch_->disconnect();  // once
                             QMetaObject::invokeMethod(
                                 QCoreApplication::instance(),
                                 [weak = weak_from_this()] {
                                     // The event runs later, when the device may be gone or
                                     // closed. The weak pointer avoids keeping the device alive
                                     // for it, and a null controller_ shows that Close came in
                                     // between, in which case nothing is raised. The locked
                                     // pointer then holds the device while handlers run, even if
                                     // one drops the last outside reference.
                                     auto self = weak.lock();
                                     if (self && self->controller_) {
                                         self->ConnectionStatusChanged.Raise(
                                             platform::BluetoothConnectionStatus::Disconnected);
                                     }
                                 },
                                 Qt::QueuedConnection);
                         });
    }

    QString id_;
    QBluetoothDeviceInfo info_;
    Options options_;
    std::shared_ptr<Waits> backendWaits_;
    std::unique_ptr<QObject> linkWatch_;  // receiver of the link-loss watch; dropping it ends it
    // Declared after info_ because the constructor creates the controller from info_ and members
    // are initialised in the order of declaration. Deletion goes through the event loop, so Close
    // may be called from within one of the controller's own signals.
    QtOwned<QLowEnergyController> controller_;
    std::shared_ptr<platform::GattSession> session_;
    std::vector<std::shared_ptr<QtGattService>> services_;
    QList<QUuid> unresolved_;  // listed by the device, but their details could not be read
};

platform::GattSessionStatus QtSession::SessionStatus() const {
    auto device = device_.lock();
    return device && device->Connected() ? platform::GattSessionStatus::Active
                                         : platform::GattSessionStatus::Closed;
}

void QtSession::Close() {
    if (auto device = device_.lock()) {
        device->Disconnect();
    }
}

QCoro::Task<bool> QtLeDevice::OpenAsync() {
    auto self = shared_from_this();  // held across the waits
    QLowEnergyController* controller = controller_.get();
    // Tasks made before they are awaited (see ReadValueAsync).
    auto connect =
        RunStep(&QLowEnergyController::connected, [controller] { controller->connectToDevice(); });
    Step step = co_await std::move(connect);
    // controller_ is tested again after the wait because Close may have run meanwhile. The lambda
    // holds the raw pointer, which must not be used once the controller has been given up.
    if (step == Step::Done && controller_) {
        auto discover = RunStep(&QLowEnergyController::discoveryFinished,
                                [controller] { controller->discoverServices(); });
        step = co_await std::move(discover);
    }
    switch (step) {
        case Step::UnknownDevice:
            co_return false;
        case Step::NoAdapter:
            throw PlatformException(
                platform::hresult::DeviceNotAvailable,
                QCoreApplication::translate("qtbt::QtBluetooth",
                                            "The Bluetooth adapter is not available."));
        case Step::Failed:
            // Left unreachable: the caller learns it from the access request and the lookups.
            Disconnect();
            co_return true;
        case Step::Done:
            break;
    }
    if (!controller_) {
        co_return true;
    }
    // Started only once the link is up, so that a failed attempt to connect is reported as an
    // unreachable device and not as a lost link. It precedes the loop below because the link can
    // also drop while the services are being discovered.
    WatchLink();
    session_ = std::make_shared<QtSession>(weak_from_this());
    const auto uuids = controller_->services();
    for (const QBluetoothUuid& uuid : uuids) {
        // The controller becomes the parent of the Qt service, which therefore dies with it.
        // QtGattService keeps only a QPointer, which turns null at that moment.
        QLowEnergyService* qtService = controller_->createServiceObject(uuid, controller_.get());
        if (!qtService) {
            continue;
        }
        // Services are discovered one after another, each with the full connect timeout. With the
        // default of 20 s, a device with three services can take up to 20 s to connect, 20 s to
        // list them and 3 x 20 s for their details, 100 s in all.
        auto service = std::make_shared<QtGattService>(qtService, session_, options_.gattTimeoutMs,
                                                       backendWaits_);
        // Awaited outside the condition: GCC 12 resumes an `if (co_await ...)` coroutine twice.
        const bool discovered =
            co_await service->DiscoverAsync(controller_.get(), options_.connectTimeoutMs);
        if (discovered) {
            services_.push_back(std::move(service));
        } else {
            unresolved_.append(QUuid(uuid));
        }
        // Also protects the next round: if Close ran during the wait, controller_ is null and
        // createServiceObject must not be called on it. Services skipped by leaving here need no
        // entry in unresolved_ when the link is down, since every lookup then answers Unreachable.
        if (!Connected() || backendWaits_->Ended()) {
            break;
        }
    }
    co_return true;
}

}  // namespace

// Gives null for a device of another backend, through the failed cast, and for one of this backend
// that has been closed. The device keeps ownership of the controller.
QLowEnergyController* ControllerOf(platform::BluetoothLEDevice& device) {
    auto* opened = dynamic_cast<QtLeDevice*>(&device);
    return opened ? opened->Controller() : nullptr;
}

// --- service ---

QtGattService::QtGattService(QLowEnergyService* service,
                             std::shared_ptr<platform::GattSession> session, int timeoutMs,
                             std::shared_ptr<Waits> backendWaits)
    : service_(service),
      session_(std::move(session)),
      uuid_(service->serviceUuid()),
      timeoutMs_(timeoutMs),
      backendWaits_(std::move(backendWaits)) {
    // The success signals name what was answered, so Finish can match the exact characteristic or
    // descriptor. They stay connected as long as context_ lives, and the lambdas use this, so
    // context_ must not outlive the service object.
    QObject::connect(service, &QLowEnergyService::characteristicRead, &context_,
                     [this](const QLowEnergyCharacteristic& ch, const QByteArray& value) {
                         Finish(Op::Read, {Kind::Done, value}, &ch);
                     });
    QObject::connect(service, &QLowEnergyService::characteristicWritten, &context_,
                     [this](const QLowEnergyCharacteristic& ch, const QByteArray&) {
                         Finish(Op::Write, {Kind::Done, {}}, &ch);
                     });
    QObject::connect(service, &QLowEnergyService::descriptorWritten, &context_,
                     [this](const QLowEnergyDescriptor& desc, const QByteArray&) {
                         Finish(Op::Cccd, {Kind::Done, {}}, nullptr, &desc);
                     });
    QObject::connect(service, &QLowEnergyService::errorOccurred, &context_,
                     [this](QLowEnergyService::ServiceError error) {
                         if (error == QLowEnergyService::NoError) {
                             return;
                         }
                         const auto op = OpFor(error);
                         // starting_ is set only while Run is inside its start call, so an error
                         // arriving then belongs to the newest operation and not the oldest. If a
                         // read of A is waiting and a read of B is refused on the spot, going
                         // through Finish would end A and leave B waiting.
                         if (starting_) {
                             // Refused at once, while being issued.
                             starting_->Resolve({op ? Kind::ProtocolError : Kind::Unreachable, {}});
                         } else if (op) {
                             Finish(*op, {Kind::ProtocolError, {}});
                         } else if (!waiting_.empty()) {
                             // Not ready, or unknown: ends the oldest operation.
                             Finish(waiting_.front().op, {Kind::Unreachable, {}});
                         }
                     });
    // Qt invalidates a service when its connection is lost. This is how operations under way end
    // promptly on a lost link instead of each running to its deadline.
    QObject::connect(service, &QLowEnergyService::stateChanged, &context_,
                     [this](QLowEnergyService::ServiceState state) {
                         if (state == QLowEnergyService::InvalidService) {
                             FailAll(Kind::Unreachable);
                         }
                     });
    QObject::connect(service, &QLowEnergyService::characteristicChanged, &context_,
                     [this](const QLowEnergyCharacteristic& ch, const QByteArray& value) {
                         // Wrap returns the object handed out by an earlier lookup, so the event
                         // reaches the handlers a caller attached there. A new wrapper for each
                         // notification would have no subscribers.
                         auto wrapper = Wrap(ch);
                         wrapper->ValueChanged.Raise(wrapper,
                                                     platform::GattValueChangedEventArgs{value});
                     });
}

QtGattService::~QtGattService() {
    FailAll(Kind::Unreachable);
}

// Called once per service, before it is added to the device's list. The handlers made in the
// constructor see the same signals, but find no operation waiting and so do nothing.
QCoro::Task<bool> QtGattService::DiscoverAsync(QLowEnergyController* controller, int timeoutMs) {
    auto self = shared_from_this();
    if (!service_) {
        co_return false;
    }
    auto pending = std::make_shared<Pending<bool>>();
    backendWaits_->Add(pending, false);
    QObject context;
    QObject::connect(service_.data(), &QLowEnergyService::stateChanged, &context,
                     [pending](QLowEnergyService::ServiceState state) {
                         if (state == QLowEnergyService::RemoteServiceDiscovered) {
                             pending->Resolve(true);
                         } else if (state == QLowEnergyService::InvalidService) {
                             pending->Resolve(false);
                         }
                     });
    QObject::connect(service_.data(), &QLowEnergyService::errorOccurred, &context,
                     [pending](QLowEnergyService::ServiceError) { pending->Resolve(false); });
    QObject::connect(service_.data(), &QObject::destroyed, &context,
                     [pending] { pending->Resolve(false); });
    // BlueZ: details that cannot be read come as a controller error, the service left discovering.
    QObject::connect(controller, &QLowEnergyController::errorOccurred, &context,
                     [pending](QLowEnergyController::Error) { pending->Resolve(false); });
    // Values are read when the logic asks for them, never from discovery.
    service_->discoverDetails(QLowEnergyService::SkipValueDiscovery);
    co_return co_await Await(pending, timeoutMs, false);
}

// The gate for lookups, access requests and new operations. service_ is tested before it is
// dereferenced because it turns null when the controller is deleted. The session check asks the
// device for its connection, so a link closed through any other service counts here too.
bool QtGattService::Usable() const {
    return !closed_ && service_ &&
           service_->state() == QLowEnergyService::RemoteServiceDiscovered &&
           session_->SessionStatus() == platform::GattSessionStatus::Active;
}

QCoro::Task<DeviceAccessStatus> QtGattService::RequestAccessAsync() {
    co_return Usable() ? DeviceAccessStatus::Allowed : DeviceAccessStatus::DeniedBySystem;
}

QCoro::Task<platform::GattCharacteristicsResult> QtGattService::GetCharacteristicsForUuidAsync(
    QUuid characteristicUuid, platform::BluetoothCacheMode) {
    platform::GattCharacteristicsResult result;
    if (!Usable()) {
        co_return result;  // Unreachable
    }
    // From here the answer is Success even when nothing matches: an empty list means the service
    // lacks this characteristic, while Unreachable means it could not be asked.
    result.Status = GattCommunicationStatus::Success;
    const auto all = service_->characteristics();
    for (const QLowEnergyCharacteristic& ch : all) {
        if (QUuid(ch.uuid()) == characteristicUuid) {
            result.Characteristics.append(Wrap(ch));
        }
    }
    co_return result;
}

void QtGattService::Close() {
    // Set before the waits are ended, so that no new operation can be queued behind them. Nothing
    // sets it back. The link stays up for the device's other services; only closing the session or
    // the device drops it.
    closed_ = true;
    FailAll(Kind::Unreachable);
}

std::shared_ptr<QtGattCharacteristic> QtGattService::Wrap(const QLowEnergyCharacteristic& ch) {
    // One object per characteristic, so the logic can compare and unsubscribe by identity.
    for (const auto& wrapper : characteristics_) {
        if (wrapper->Qt() == ch) {
            return wrapper;
        }
    }
    // The service holds the wrapper strongly and the wrapper holds the service weakly. Wrappers
    // last as long as the service, so handlers stay attached even if the caller keeps no pointer
    // to the characteristic.
    characteristics_.push_back(std::make_shared<QtGattCharacteristic>(weak_from_this(), ch));
    return characteristics_.back();
}

QCoro::Task<GattOutcome> QtGattService::Run(Op op, QLowEnergyCharacteristic ch,
                                            QLowEnergyDescriptor desc,
                                            std::function<void(QLowEnergyService&)> start) {
    // Keeps the service alive until the operation ends, even if the device drops it meanwhile,
    // because starting_ and waiting_ are used after the call into Qt.
    auto self = shared_from_this();
    if (!Usable() || backendWaits_->Ended()) {
        co_return GattOutcome{};
    }
    auto pending = std::make_shared<Pending<GattOutcome>>();
    // Ended by the service's Close (FailAll, also from the device's) or by the backend going.
    const GattOutcome closed{};
    backendWaits_->Add(pending, closed);
    // Queued before start, since Qt may answer from within that call and Finish looks only in this
    // list. An operation queued afterwards would miss its answer and run to its deadline.
    waiting_.push_back({op, ch, desc, pending});
    starting_ = pending;
    start(*service_);
    starting_.reset();
    if (pending->Done()) {
        // Answered or refused while being issued: Qt holds nothing that could answer later.
        std::erase_if(waiting_, [&](const Waiting& w) { return w.pending == pending; });
    }
    // Past the deadline the request keeps its place in the waiting list until Qt answers it,
    // so that late answer is taken (and dropped) here and not by the next request of its kind.
    const GattOutcome onTimeout{};  // built apart: GCC 12 mishandles braced arguments here
    auto wait = Await(pending, timeoutMs_, onTimeout);
    co_return co_await std::move(wait);
}

void QtGattService::Finish(Op op, GattOutcome outcome, const QLowEnergyCharacteristic* ch,
                           const QLowEnergyDescriptor* desc) {
    // Qt answers a controller's operations one at a time in the order they were issued, so the
    // oldest waiting operation of the kind is the one answered, whether it is still awaited or
    // already past its deadline.
    for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
        // A success passes ch or desc, an error passes neither. With a read of A, a write of A and
        // a read of B waiting, a characteristicRead for B ends the third entry, whereas a
        // CharacteristicReadError ends the first, the oldest read. An answer that fits no entry,
        // such as one arriving after FailAll, is dropped.
        if (it->op == op && (!ch || it->ch == *ch) && (!desc || it->desc == *desc)) {
            auto pending = it->pending;
            // Removed before it is resolved, so one answer cannot end the same operation twice and
            // the iterator is not used after other code may have changed the list.
            waiting_.erase(it);
            pending->Resolve(std::move(outcome));
            return;
        }
    }
}

void QtGattService::FailAll(GattOutcome::Kind kind) {
    // The list is emptied before the first operation is resolved. A second call, such as the
    // destructor's after Close, finds nothing, and an operation queued while these are ending is
    // not swept up with them.
    auto waiting = std::exchange(waiting_, {});
    for (auto& w : waiting) {
        w.pending->Resolve(GattOutcome{kind, {}});
    }
}

// --- characteristic ---

QUuid QtGattCharacteristic::Uuid() const {
    return QUuid(characteristic_.uuid());
}

// The mask keeps the eight property bits of a characteristic declaration. Read (0x02) with Notify
// (0x10), for example, comes out as 0x12.
platform::GattCharacteristicProperties QtGattCharacteristic::CharacteristicProperties() const {
    // Qt's flags carry the values the characteristic declares.
    return platform::GattCharacteristicProperties(quint32(characteristic_.properties().toInt()) &
                                                  0xFF);
}

QCoro::Task<platform::GattReadResult> QtGattCharacteristic::ReadValueAsync(
    platform::BluetoothCacheMode) {
    auto service = service_.lock();
    if (!service) {
        co_return platform::GattReadResult{};
    }
    // Copied, as is the value in a write, so that the coroutine and its lambda do not depend on
    // this object once the wait begins.
    const auto ch = characteristic_;
    // The task is made before it is awaited: GCC 12 destroys a lambda converted to a
    // std::function argument twice when the call is inside the co_await expression.
    auto read = service->Run(QtGattService::Op::Read, ch, {},
                             [ch](QLowEnergyService& s) { s.readCharacteristic(ch); });
    const GattOutcome outcome = co_await std::move(read);
    platform::GattReadResult result;
    result.Status = StatusOf(outcome);
    if (result.Status == GattCommunicationStatus::Success) {
        result.Value = outcome.value;
    }
    co_return result;
}

QCoro::Task<platform::GattWriteResult> QtGattCharacteristic::WriteValueWithResultAsync(
    QByteArray value) {
    const auto props = characteristic_.properties();
    // Either property is enough. This check and the length check come before the service is looked
    // up, so an impossible write raises its error even when the device is already gone.
    if (!(props & (QLowEnergyCharacteristic::Write | QLowEnergyCharacteristic::WriteNoResponse))) {
        throw PlatformException(
            platform::hresult::AttWriteNotPermitted,
            QCoreApplication::translate("qtbt::QtBluetooth", "The attribute cannot be written."));
    }
    // Exactly 512 bytes still pass; 513 raise the error. Nothing is sent in that case, and the
    // value is not shortened.
    if (value.size() > kMaxAttributeValue) {
        throw PlatformException(
            platform::hresult::AttInvalidPdu,
            QCoreApplication::translate("qtbt::QtBluetooth",
                                        "The value is longer than an attribute can hold."));
    }
    auto service = service_.lock();
    if (!service) {
        co_return platform::GattWriteResult{};
    }
    const auto ch = characteristic_;
    auto write = service->Run(QtGattService::Op::Write, ch, {}, [ch, value](QLowEnergyService& s) {
        // Written with response because Qt emits characteristicWritten only for such writes, and
        // Run waits for that signal.
        s.writeCharacteristic(ch, value, QLowEnergyService::WriteWithResponse);
    });
    const GattOutcome outcome = co_await std::move(write);
    co_return platform::GattWriteResult{StatusOf(outcome)};
}

QCoro::Task<GattCommunicationStatus>
QtGattCharacteristic::WriteClientCharacteristicConfigurationDescriptorAsync(
    platform::GattClientCharacteristicConfigurationDescriptorValue value) {
    auto service = service_.lock();
    // Run makes the same check, but it is needed earlier here: without it, a closed service could
    // report a missing descriptor as ProtocolError when the real state is Unreachable.
    if (!service || !service->Usable()) {
        co_return GattCommunicationStatus::Unreachable;
    }
    const QLowEnergyDescriptor cccd = characteristic_.clientCharacteristicConfiguration();
    if (!cccd.isValid()) {
        co_return GattCommunicationStatus::ProtocolError;
    }
    // The descriptor's two bytes, little-endian: 1 notifications, 2 indications.
    const QByteArray bytes = QByteArray::fromHex(
        value == platform::GattClientCharacteristicConfigurationDescriptorValue::Notify ? "0100"
        : value == platform::GattClientCharacteristicConfigurationDescriptorValue::Indicate
            ? "0200"
            : "0000");
    // The descriptor is recorded with the operation because descriptorWritten names only that. Two
    // such writes waiting on one service are told apart by it.
    auto write =
        service->Run(QtGattService::Op::Cccd, characteristic_, cccd,
                     [cccd, bytes](QLowEnergyService& s) { s.writeDescriptor(cccd, bytes); });
    const GattOutcome outcome = co_await std::move(write);
    co_return StatusOf(outcome);
}

// --- opening a device ---

QCoro::Task<std::shared_ptr<platform::BluetoothLEDevice>> QtBluetooth::FromIdAsync(
    QString deviceId) {
    // A copy of the shared pointer, since the backend object may be destroyed during the wait
    // below. After that wait only the registry is used, not this.
    auto registry = registry_;
    RequireRadio();
    QBluetoothDeviceInfo info = registry->seen.value(deviceId);
    if (!info.isValid()) {
        // An id not seen in a pass can still be opened if it is an address: C0:FF:EE:00:10:47
        // parses and gives a hand-made info with no name. A device UUID does not parse, so its
        // address is null and the answer is no device.
        const QBluetoothAddress address(deviceId);
        if (address.isNull()) {
            co_return std::shared_ptr<platform::BluetoothLEDevice>{};
        }
        info = QBluetoothDeviceInfo(address, QString(), 0);
        info.setCoreConfigurations(QBluetoothDeviceInfo::LowEnergyCoreConfiguration);
    }
    auto device = std::make_shared<QtLeDevice>(deviceId, info, registry->options, registry->waits);
    const bool opened = co_await device->OpenAsync();
    // OpenAsync returns true for a failed step as well, including one ended by the backend going,
    // so the two cases are told apart here. An unreachable device is still returned; one whose
    // backend is gone is closed and withheld.
    if (opened && registry->waits->Ended()) {
        device->Close();  // the backend went while this was opening
        co_return std::shared_ptr<platform::BluetoothLEDevice>{};
    }
    if (!opened) {
        co_return std::shared_ptr<platform::BluetoothLEDevice>{};
    }
    co_return device;
}

}  // namespace qtbt
