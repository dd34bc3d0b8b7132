#include "platform/qtbluetooth/QtBluetooth.h"

#include "platform/PlatformException.h"
#include "platform/qtbluetooth/QtBluetoothInternal.h"

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothHostInfo>
#include <QBluetoothLocalDevice>
#include <QCoreApplication>
#include <QMetaEnum>
#include <QPointer>
#include <QRegularExpression>

#ifdef Q_OS_LINUX
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#endif

#include <deque>
#include <optional>

namespace qtbt {

using platform::DeviceInformation;
using platform::DeviceInformationUpdate;
using platform::DevicePairingResult;
using platform::DevicePairingResultStatus;
using platform::DeviceWatcherStatus;
namespace DeviceProperty = platform::DeviceProperty;

QString DeviceId(const QBluetoothDeviceInfo& info) {
    return info.address().isNull() ? info.deviceUuid().toString() : info.address().toString();
}

QString QtBluetooth::NoAdapterProblem() {
    return QCoreApplication::translate("qtbt::QtBluetooth", "No Bluetooth adapter was found.");
}

namespace {

// Holds the adapter object and its host mode as last signalled: Qt's own hostMode() asks the
// stack each time (BlueZ: a D-Bus round trip).
class Adapter final : public QObject {
public:
    static Adapter& Instance() {
        static QPointer<Adapter> instance;
        if (!instance) {
            instance = new Adapter(QCoreApplication::instance());
        }
        return *instance;
    }

    QBluetoothLocalDevice& Local() {
        if (!local_->isValid()) {
            // No adapter yet: look again, so one plugged in later is found. Only then does this
            // wait for the stack.
            Make();
        }
        return *local_;
    }
    bool PoweredOff() const { return mode_ == QBluetoothLocalDevice::HostPoweredOff; }

private:
    explicit Adapter(QObject* parent) : QObject(parent) { Make(); }

    void Make() {
        delete local_;
        local_ = new QBluetoothLocalDevice(this);
        mode_ = local_->hostMode();
        QObject::connect(local_, &QBluetoothLocalDevice::hostModeStateChanged, this,
                         [this](QBluetoothLocalDevice::HostMode mode) { mode_ = mode; });
    }

    QBluetoothLocalDevice* local_ = nullptr;
    QBluetoothLocalDevice::HostMode mode_ = QBluetoothLocalDevice::HostPoweredOff;
};

// Pairing requests on the adapter, one at a time. Qt's adapter object follows one pairing only
// (a second request replaces the first one's target, and the first answer then fails both), and
// its error signal does not say which request it answers: with one in flight, it is that one's.
class PairingTurns {
public:
    static PairingTurns& Instance() {
        static PairingTurns turns;
        return turns;
    }

    // Resolves true once it is the caller's turn (at once when no one is pairing); false when
    // `waits` ends first. A caller given its turn must Release() it.
    std::shared_ptr<Pending<bool>> Take(Waits& waits) {
        auto turn = std::make_shared<Pending<bool>>();
        if (!busy_) {
            busy_ = true;
            turn->Resolve(true);
            return turn;
        }
        waits.Add(turn, false);
        queue_.push_back(turn);
        return turn;
    }

    // The next waiting request goes on (one whose wait was ended is passed over).
    void Release() {
        while (!queue_.empty()) {
            const std::shared_ptr<Pending<bool>> next = queue_.front().lock();
            queue_.pop_front();
            if (next && !next->Done()) {
                next->Resolve(true);
                return;
            }
        }
        busy_ = false;
    }

private:
    bool busy_ = false;
    std::deque<std::weak_ptr<Pending<bool>>> queue_;
};

}  // namespace

QBluetoothLocalDevice& LocalAdapter() {
    return Adapter::Instance().Local();
}

QString QtBluetooth::AdapterProblem() {
    if (!LocalAdapter().isValid()) {
        return NoAdapterProblem();
    }
    if (Adapter::Instance().PoweredOff()) {
        return QCoreApplication::translate("qtbt::QtBluetooth", "Bluetooth radio is not on.");
    }
    return {};
}

namespace {
QString BluezVersion();

QStringList DescribeAdapters() {
    QStringList lines;
    const QList<QBluetoothHostInfo> adapters = QBluetoothLocalDevice::allDevices();
    if (adapters.isEmpty()) {
        lines << QStringLiteral("Adapter: none found");
    }
    for (const QBluetoothHostInfo& adapter : adapters) {
        const QBluetoothLocalDevice local(adapter.address());
        lines << QStringLiteral("Adapter: %1 %2, %3")
                     .arg(adapter.name(), adapter.address().toString(),
                          QString::fromLatin1(
                              QMetaEnum::fromType<QBluetoothLocalDevice::HostMode>().valueToKey(
                                  local.hostMode())));
    }
    const QString problem = QtBluetooth::AdapterProblem();
    lines << QStringLiteral("Adapter state: %1")
                 .arg(problem.isEmpty() ? QStringLiteral("ready") : problem);
    lines << QStringLiteral("BlueZ: %1").arg(BluezVersion());
    return lines;
}
}  // namespace

Opened Open(const Options& options) {
    Opened opened;
    opened.describeAdapters = &DescribeAdapters;
    opened.backend = std::make_shared<QtBluetooth>(options);
    opened.problem = QtBluetooth::AdapterProblem();
    opened.noAdapter = opened.problem == QtBluetooth::NoAdapterProblem();
    return opened;
}

#ifdef Q_OS_LINUX
namespace {

// The properties of every object in a GetManagedObjects answer (a{oa{sa{sv}}}) that has
// `interface`.
QList<QVariantMap> ObjectsIn(const QDBusMessage& reply, QLatin1String interface) {
    QList<QVariantMap> found;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return found;
    }
    const QDBusArgument objects = reply.arguments().constFirst().value<QDBusArgument>();
    objects.beginMap();
    while (!objects.atEnd()) {
        objects.beginMapEntry();
        QDBusObjectPath path;
        objects >> path;
        objects.beginMap();
        while (!objects.atEnd()) {
            objects.beginMapEntry();
            QString name;
            QVariantMap properties;
            objects >> name >> properties;
            objects.endMapEntry();
            if (name == interface) {
                found.append(properties);
            }
        }
        objects.endMap();
        objects.endMapEntry();
    }
    objects.endMap();
    return found;
}

QDBusMessage ManagedObjectsCall() {
    return QDBusMessage::createMethodCall(QStringLiteral("org.bluez"), QStringLiteral("/"),
                                          QStringLiteral("org.freedesktop.DBus.ObjectManager"),
                                          QStringLiteral("GetManagedObjects"));
}

// The pairing state of every device BlueZ lists, by address.
QHash<QString, bool> PairingIn(const QDBusMessage& reply) {
    QHash<QString, bool> paired;
    for (const QVariantMap& device : ObjectsIn(reply, QLatin1String("org.bluez.Device1"))) {
        paired.insert(
            QBluetoothAddress(device.value(QStringLiteral("Address")).toString()).toString(),
            device.value(QStringLiteral("Paired")).toBool());
    }
    return paired;
}

}  // namespace
#endif

namespace {
QString BluezVersion() {
#ifdef Q_OS_LINUX
    // The running daemon's, not the installed package's (which may be newer than what runs): its
    // adapters carry bluetoothd's own device id, usb:v1D6Bp0246dMMNN for BlueZ MM.NN (hex),
    // unless the administrator gave it another one.
    const QDBusMessage reply =
        QDBusConnection::systemBus().call(ManagedObjectsCall(), QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage) {
        return QStringLiteral("unknown, bluetoothd did not answer on D-Bus (%1)")
            .arg(reply.errorName());
    }
    static const QRegularExpression bluez(
        QStringLiteral("^usb:v1D6Bp0246d([0-9A-F]{2})([0-9A-F]{2})$"),
        QRegularExpression::CaseInsensitiveOption);
    for (const QVariantMap& adapter : ObjectsIn(reply, QLatin1String("org.bluez.Adapter1"))) {
        const QRegularExpressionMatch match =
            bluez.match(adapter.value(QStringLiteral("Modalias")).toString());
        if (match.hasMatch()) {
            return QStringLiteral("%1.%2 (the running bluetoothd)")
                .arg(match.captured(1).toInt(nullptr, 16))
                .arg(match.captured(2).toInt(nullptr, 16));
        }
    }
    return QStringLiteral("unknown, bluetoothd's adapters do not say it");
#else
    return QStringLiteral("not used on this system");
#endif
}
}  // namespace

void RefreshPairing(const std::shared_ptr<QtBluetooth::Registry>& registry) {
#ifdef Q_OS_LINUX
    if (registry->askingPairing) {
        registry->askPairingAgain = true;
        return;
    }
    registry->askingPairing = true;
    const QDBusPendingCall call = QDBusConnection::systemBus().asyncCall(ManagedObjectsCall());
    auto* answer = new QDBusPendingCallWatcher(call, QCoreApplication::instance());
    QObject::connect(answer, &QDBusPendingCallWatcher::finished, answer,
                     [weak = std::weak_ptr(registry)](QDBusPendingCallWatcher* done) {
                         done->deleteLater();
                         auto r = weak.lock();
                         if (!r) {
                             return;
                         }
                         r->askingPairing = false;
                         // The whole truth: a device BlueZ no longer lists is not paired.
                         r->paired = PairingIn(done->reply());
                         const bool again = std::exchange(r->askPairingAgain, false);
                         r->PairingRefreshed(!again);
                         if (again) {
                             RefreshPairing(r);
                         }
                     });
#else
    // Not tried: elsewhere Qt's query for one device is all there is; each pass asks it once per
    // device (see KnownPairing).
    (void)registry;
#endif
}

bool QtBluetooth::RadioIsOn() const {
    return AdapterProblem().isEmpty();
}

void RequireRadio() {
    const QString problem = QtBluetooth::AdapterProblem();
    if (!problem.isEmpty()) {
        throw platform::PlatformException(platform::hresult::DeviceNotAvailable, problem);
    }
}

namespace {

// BlueZ shows a device that has not told its name under its address ("C0-FF-EE-00-10-47");
// that is no name.
QString NameOf(const QBluetoothDeviceInfo& info) {
    const QString name = info.name();
    if (!info.address().isNull() &&
        name == info.address().toString().replace(QLatin1Char(':'), QLatin1Char('-'))) {
        return {};
    }
    return name;
}

// The device's pairing state if known without waiting for the stack.
std::optional<bool> KnownPairing(QtBluetooth::Registry& registry,
                                 const QBluetoothDeviceInfo& info) {
    if (info.address().isNull()) {
        return true;  // macOS: the system pairs on demand
    }
    const QString id = DeviceId(info);
    const auto it = registry.paired.constFind(id);
    if (it != registry.paired.constEnd()) {
        return *it;
    }
#ifdef Q_OS_LINUX
    return std::nullopt;
#else
    const bool paired =
        LocalAdapter().pairingStatus(info.address()) != QBluetoothLocalDevice::Unpaired;
    registry.paired.insert(id, paired);
    return paired;
#endif
}

DevicePairingResultStatus PairingStatusOf(QBluetoothLocalDevice::Error error) {
    return error == QBluetoothLocalDevice::MissingPermissionsError
               ? DevicePairingResultStatus::AccessDenied
               : DevicePairingResultStatus::Failed;
}

// A record of one reported device; pairs through QBluetoothLocalDevice.
class QtDeviceRecord final : public DeviceInformation {
public:
    QtDeviceRecord(QString id, QString name, bool paired, QVariantMap properties,
                   QBluetoothAddress address, std::weak_ptr<QtBluetooth::Registry> registry)
        : DeviceInformation(std::move(id), std::move(name), paired, std::move(properties)),
          address_(address),
          registry_(std::move(registry)) {}

    QCoro::Task<QByteArray> GetGlyphThumbnailAsync() override { co_return QByteArray(); }

protected:
    QCoro::Task<DevicePairingResult> PairCoreAsync() override {
        auto self = shared_from_this();
        RequireRadio();
        if (address_.isNull()) {
            co_return DevicePairingResult{DevicePairingResultStatus::AlreadyPaired};
        }
        auto registry = registry_.lock();
        if (!registry || registry->waits->Ended()) {
            co_return DevicePairingResult{DevicePairingResultStatus::Failed};  // the backend went
        }
        if (registry->paired.value(Id())) {
            co_return DevicePairingResult{DevicePairingResultStatus::AlreadyPaired};
        }
        PairingTurns& turns = PairingTurns::Instance();
        const bool ourTurn = co_await *turns.Take(*registry->waits);
        if (!ourTurn) {
            co_return DevicePairingResult{DevicePairingResultStatus::Failed};  // the backend went
        }
        // Given back however this ends, an exception or the frame's destruction included.
        const std::unique_ptr<PairingTurns, void (*)(PairingTurns*)> release(
            &turns, [](PairingTurns* t) { t->Release(); });
        registry = registry_.lock();
        if (!registry || registry->waits->Ended()) {
            co_return DevicePairingResult{DevicePairingResultStatus::Failed};
        }
        // Paired meanwhile, by the request ahead of this one say.
        if (registry->paired.value(Id())) {
            co_return DevicePairingResult{DevicePairingResultStatus::AlreadyPaired};
        }
        RequireRadio();  // it may have gone off while this request waited
        QBluetoothLocalDevice* local = &LocalAdapter();
        auto context = std::make_unique<QObject>();  // ends the connections with this request
        auto pending = std::make_shared<Pending<DevicePairingResultStatus>>();
        registry->waits->Add(pending, DevicePairingResultStatus::Failed);
        const QBluetoothAddress address = address_;
        QObject::connect(local, &QBluetoothLocalDevice::pairingFinished, context.get(),
                         [pending, address](const QBluetoothAddress& done,
                                            QBluetoothLocalDevice::Pairing pairing) {
                             if (done != address) {
                                 return;
                             }
                             pending->Resolve(pairing == QBluetoothLocalDevice::Unpaired
                                                  ? DevicePairingResultStatus::Failed
                                                  : DevicePairingResultStatus::Paired);
                         });
        QObject::connect(local, &QBluetoothLocalDevice::errorOccurred, context.get(),
                         [pending](QBluetoothLocalDevice::Error error) {
                             pending->Resolve(PairingStatusOf(error));
                         });
        QObject::connect(local, &QObject::destroyed, context.get(),
                         [pending] { pending->Resolve(DevicePairingResultStatus::Failed); });
        local->requestPairing(address_, QBluetoothLocalDevice::Paired);
        auto wait = Await(pending, registry->options.pairTimeoutMs,
                          DevicePairingResultStatus::AuthenticationTimeout);
        const DevicePairingResultStatus status = co_await std::move(wait);
        if (status == DevicePairingResultStatus::Paired) {
            if (auto r = registry_.lock()) {
                r->ReportPaired(Id());
            }
        }
        co_return DevicePairingResult{status};
    }

private:
    QBluetoothAddress address_;
    std::weak_ptr<QtBluetooth::Registry> registry_;
};

}  // namespace

// One timed discovery pass.
class QtDeviceWatcher final : public platform::DeviceWatcher {
public:
    explicit QtDeviceWatcher(std::shared_ptr<QtBluetooth::Registry> registry)
        : registry_(std::move(registry)) {}
    ~QtDeviceWatcher() override { Detach(); }

    void Start() override {
        if (agent_) {
            return;
        }
        status_ = DeviceWatcherStatus::Started;
        context_ = std::make_unique<QObject>();
        QBluetoothLocalDevice* local = &LocalAdapter();
        agent_.reset(new QBluetoothDeviceDiscoveryAgent());
        agent_->setLowEnergyDiscoveryTimeout(registry_->options.discoveryTimeoutMs);
        using Agent = QBluetoothDeviceDiscoveryAgent;
        QObject::connect(agent_.get(), &Agent::deviceDiscovered, context_.get(),
                         [this](const QBluetoothDeviceInfo& info) { Report(info); });
        QObject::connect(agent_.get(), &Agent::deviceUpdated, context_.get(),
                         [this](const QBluetoothDeviceInfo& info) { Report(info); });
        QObject::connect(agent_.get(), &Agent::finished, context_.get(), [this] { Completed(); });
        QObject::connect(agent_.get(), &Agent::errorOccurred, context_.get(), [this](Agent::Error) {
            // The agent's error does not tell a missing adapter apart.
            Abort(QtBluetooth::AdapterProblem());
        });
        QObject::connect(local, &QBluetoothLocalDevice::deviceConnected, context_.get(),
                         [this](const QBluetoothAddress& a) { ReportConnected(a, true); });
        QObject::connect(local, &QBluetoothLocalDevice::deviceDisconnected, context_.get(),
                         [this](const QBluetoothAddress& a) { ReportConnected(a, false); });
        // The pass's devices get the stack's current pairing state, even those known before.
        registry_->paired.clear();
        RefreshPairing(registry_);
        agent_->start(Agent::LowEnergyMethod);
    }

    void Stop() override {
        if (status_ != DeviceWatcherStatus::Started &&
            status_ != DeviceWatcherStatus::EnumerationCompleted) {
            return;  // never started, or already ended: nothing to refuse
        }
        Detach();
        status_ = DeviceWatcherStatus::Stopped;
        Stopped.Raise(shared_from_this());
    }

    DeviceWatcherStatus Status() const override { return status_; }
    QString StopReason() const override { return reason_; }

    // Devices waiting for their pairing state are reported now, with it; a known device whose
    // state changed is updated.
    void PairingRefreshed(bool last) {
        if (!agent_) {
            return;
        }
        auto self = shared_from_this();
        const auto waiting = waiting_;
        for (auto it = waiting.begin(); it != waiting.end(); ++it) {
            const auto paired = registry_->paired.constFind(it.key());
            if (paired == registry_->paired.constEnd() && !last) {
                continue;  // in the next answer
            }
            waiting_.remove(it.key());
            // Unknown to the stack even now: it has never paired.
            RaiseAdded(it.value(), paired != registry_->paired.constEnd() && *paired);
            if (!agent_) {
                return;  // stopped by a handler
            }
        }
        for (auto it = known_.begin(); it != known_.end(); ++it) {
            const auto paired = registry_->paired.constFind(it.key());
            if (paired != registry_->paired.constEnd() && *paired != it->paired) {
                it->paired = *paired;
                Updated.Raise(self,
                              std::make_shared<DeviceInformationUpdate>(
                                  it.key(), QVariantMap{{DeviceProperty::IsPaired, *paired}}));
                if (!agent_) {
                    return;
                }
            }
        }
        if (completionDue_ && waiting_.isEmpty()) {
            completionDue_ = false;
            Completed();
        }
    }

    void ReportPaired(const QString& id) {
        if (known_.contains(id)) {
            known_[id].paired = true;
            Updated.Raise(shared_from_this(),
                          std::make_shared<DeviceInformationUpdate>(
                              id, QVariantMap{{DeviceProperty::IsPaired, true}}));
        }
    }

private:
    struct Seen {
        QString name;
        bool paired = false;
        bool connected = false;
        bool heard = false;  // its signal strength has been reported
    };

    void Report(const QBluetoothDeviceInfo& info) {
        if (!(info.coreConfigurations() & QBluetoothDeviceInfo::LowEnergyCoreConfiguration)) {
            return;
        }
        const QString id = DeviceId(info);
        registry_->seen.insert(id, info);
        const auto it = known_.find(id);
        if (it == known_.end()) {
            const auto paired = KnownPairing(*registry_, info);
            if (!paired) {
                // Reported once the stack has told its pairing state, without waiting for it.
                const bool asked = waiting_.contains(id);
                waiting_.insert(id, info);
                if (!asked) {
                    RefreshPairing(registry_);
                }
                return;
            }
            waiting_.remove(id);
            RaiseAdded(info, *paired);
            return;
        }
        const auto paired = KnownPairing(*registry_, info);
        const Seen now{NameOf(info), paired ? *paired : it->paired, Connected(info),
                       it->heard || info.rssi() != 0};
        auto sender = shared_from_this();
        QVariantMap changes;
        if (it->name != now.name) {
            changes.insert(DeviceProperty::ItemNameDisplay, now.name);
        }
        if (it->paired != now.paired) {
            changes.insert(DeviceProperty::IsPaired, now.paired);
        }
        if (it->connected != now.connected) {
            changes.insert(DeviceProperty::IsConnected, now.connected);
        }
        if (!it->heard && now.heard) {
            // A device the stack knew from before is heard for the first time.
            changes.insert(DeviceProperty::SignalStrength, int(info.rssi()));
        }
        *it = now;
        if (!changes.isEmpty()) {
            Updated.Raise(sender, std::make_shared<DeviceInformationUpdate>(id, changes));
        }
    }

    static bool Connected(const QBluetoothDeviceInfo& info) {
        return !info.address().isNull() &&
               LocalAdapter().connectedDevices().contains(info.address());
    }

    void RaiseAdded(const QBluetoothDeviceInfo& info, bool paired) {
        const QString id = DeviceId(info);
        const Seen now{NameOf(info), paired, Connected(info), info.rssi() != 0};
        known_.insert(id, now);
        const QVariantMap properties{
            {DeviceProperty::DeviceAddress,
             info.address().isNull() ? QString() : info.address().toString()},
            {DeviceProperty::IsConnected, now.connected},
            {DeviceProperty::IsConnectable, true},
            {DeviceProperty::IsPaired, now.paired},
            // As first heard only: following every advertisement would flood the lists.
            {DeviceProperty::SignalStrength,
             info.rssi() != 0 ? QVariant(int(info.rssi())) : QVariant()},
        };
        Added.Raise(shared_from_this(),
                    std::make_shared<QtDeviceRecord>(id, now.name, now.paired, properties,
                                                     info.address(), registry_));
    }

    void ReportConnected(const QBluetoothAddress& address, bool connected) {
        const QString id = address.toString();
        const auto it = known_.find(id);
        if (it == known_.end() || it->connected == connected) {
            return;
        }
        it->connected = connected;
        Updated.Raise(shared_from_this(),
                      std::make_shared<DeviceInformationUpdate>(
                          id, QVariantMap{{DeviceProperty::IsConnected, connected}}));
    }

    void Completed() {
        if (!waiting_.isEmpty()) {
            completionDue_ = true;  // after the devices still waiting for their pairing state
            return;
        }
        status_ = DeviceWatcherStatus::EnumerationCompleted;
        EnumerationCompleted.Raise(shared_from_this());
    }

    void Abort(QString reason) {
        Detach();
        reason_ = std::move(reason);
        status_ = DeviceWatcherStatus::Aborted;
        Stopped.Raise(shared_from_this());
    }

    void Detach() {
        context_.reset();  // drops every connection to the agent and the local device
        if (agent_ && agent_->isActive()) {
            agent_->stop();
        }
        agent_.reset();
        waiting_.clear();
        completionDue_ = false;
    }

    std::shared_ptr<QtBluetooth::Registry> registry_;
    DeviceWatcherStatus status_ = DeviceWatcherStatus::Created;
    QString reason_;
    std::unique_ptr<QObject> context_;
    QtOwned<QBluetoothDeviceDiscoveryAgent> agent_;
    QHash<QString, Seen> known_;
    QHash<QString, QBluetoothDeviceInfo> waiting_;  // seen, but pairing state not known yet
    bool completionDue_ = false;
};

void QtBluetooth::Registry::PairingRefreshed(bool last) {
    std::erase_if(watchers, [](const auto& w) { return w.expired(); });
    const auto running = watchers;  // a handler may start another watcher
    for (const auto& weak : running) {
        if (auto watcher = weak.lock()) {
            watcher->PairingRefreshed(last);
        }
    }
}

void QtBluetooth::Registry::ReportPaired(const QString& id) {
    paired.insert(id, true);
    std::erase_if(watchers, [](const auto& w) { return w.expired(); });
    for (const auto& weak : watchers) {
        if (auto watcher = weak.lock()) {
            watcher->ReportPaired(id);
        }
    }
}

QtBluetooth::QtBluetooth(Options options) : registry_(std::make_shared<Registry>()) {
    registry_->options = options;
}

QtBluetooth::~QtBluetooth() {
    // Opens, pairings and GATT operations still waiting end now, as on a closed object: their
    // deadline timers would die with the application and leave their callers suspended.
    registry_->waits->EndAll();
}

std::shared_ptr<platform::DeviceWatcher> QtBluetooth::CreateWatcher(
    QString, QStringList, platform::DeviceInformationKind) {
    // The query selects Bluetooth LE association endpoints, which is what the agent's
    // low-energy method reports; the listed properties are always delivered.
    auto watcher = std::make_shared<QtDeviceWatcher>(registry_);
    std::erase_if(registry_->watchers, [](const auto& w) { return w.expired(); });
    registry_->watchers.push_back(watcher);
    return watcher;
}

}  // namespace qtbt
