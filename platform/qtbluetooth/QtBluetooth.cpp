#include "platform/qtbluetooth/QtBluetooth.h"

#include "platform/PlatformException.h"
#include "platform/qtbluetooth/QtBluetoothInternal.h"

#include <QBluetoothDeviceDiscoveryAgent>
#include <QBluetoothHostInfo>
#include <QBluetoothLocalDevice>
#include <QMetaEnum>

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
    return QStringLiteral("No Bluetooth adapter was found.");
}

QString QtBluetooth::AdapterProblem() {
    QBluetoothLocalDevice local;
    if (!local.isValid()) {
        return NoAdapterProblem();
    }
    if (local.hostMode() == QBluetoothLocalDevice::HostPoweredOff) {
        return QStringLiteral("Bluetooth radio is not on.");
    }
    return {};
}

namespace {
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

bool IsPaired(const QBluetoothLocalDevice& local, const QBluetoothDeviceInfo& info) {
    if (info.address().isNull()) {
        return true;  // macOS: the system pairs on demand
    }
    return local.pairingStatus(info.address()) != QBluetoothLocalDevice::Unpaired;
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
        auto local = std::make_unique<QBluetoothLocalDevice>();
        if (local->pairingStatus(address_) != QBluetoothLocalDevice::Unpaired) {
            co_return DevicePairingResult{DevicePairingResultStatus::AlreadyPaired};
        }
        auto pending = std::make_shared<Pending<DevicePairingResultStatus>>();
        const QBluetoothAddress address = address_;
        QObject::connect(local.get(), &QBluetoothLocalDevice::pairingFinished, local.get(),
                         [pending, address](const QBluetoothAddress& done,
                                            QBluetoothLocalDevice::Pairing pairing) {
                             if (done != address) {
                                 return;
                             }
                             pending->Resolve(pairing == QBluetoothLocalDevice::Unpaired
                                                  ? DevicePairingResultStatus::Failed
                                                  : DevicePairingResultStatus::Paired);
                         });
        QObject::connect(local.get(), &QBluetoothLocalDevice::errorOccurred, local.get(),
                         [pending](QBluetoothLocalDevice::Error error) {
                             pending->Resolve(PairingStatusOf(error));
                         });
        local->requestPairing(address_, QBluetoothLocalDevice::Paired);
        auto registry = registry_.lock();
        const int timeoutMs = registry ? registry->options.pairTimeoutMs : 60000;
        auto wait = Await(pending, timeoutMs, DevicePairingResultStatus::AuthenticationTimeout);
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
        local_.reset(new QBluetoothLocalDevice());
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
        QObject::connect(local_.get(), &QBluetoothLocalDevice::deviceConnected, context_.get(),
                         [this](const QBluetoothAddress& a) { ReportConnected(a, true); });
        QObject::connect(local_.get(), &QBluetoothLocalDevice::deviceDisconnected, context_.get(),
                         [this](const QBluetoothAddress& a) { ReportConnected(a, false); });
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
    };

    void Report(const QBluetoothDeviceInfo& info) {
        if (!(info.coreConfigurations() & QBluetoothDeviceInfo::LowEnergyCoreConfiguration)) {
            return;
        }
        const QString id = DeviceId(info);
        registry_->seen.insert(id, info);
        const Seen now{
            NameOf(info), IsPaired(*local_, info),
            !info.address().isNull() && local_->connectedDevices().contains(info.address())};
        auto sender = shared_from_this();
        const auto it = known_.find(id);
        if (it == known_.end()) {
            known_.insert(id, now);
            const QVariantMap properties{
                {DeviceProperty::DeviceAddress,
                 info.address().isNull() ? QString() : info.address().toString()},
                {DeviceProperty::IsConnected, now.connected},
                {DeviceProperty::IsConnectable, true},
                {DeviceProperty::IsPaired, now.paired},
            };
            Added.Raise(sender,
                        std::make_shared<QtDeviceRecord>(id, now.name, now.paired, properties,
                                                         info.address(), registry_));
            return;
        }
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
        *it = now;
        if (!changes.isEmpty()) {
            Updated.Raise(sender, std::make_shared<DeviceInformationUpdate>(id, changes));
        }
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
        local_.reset();
    }

    std::shared_ptr<QtBluetooth::Registry> registry_;
    DeviceWatcherStatus status_ = DeviceWatcherStatus::Created;
    QString reason_;
    std::unique_ptr<QObject> context_;
    QtOwned<QBluetoothDeviceDiscoveryAgent> agent_;
    QtOwned<QBluetoothLocalDevice> local_;
    QHash<QString, Seen> known_;
};

void QtBluetooth::Registry::ReportPaired(const QString& id) {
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

QtBluetooth::~QtBluetooth() = default;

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
