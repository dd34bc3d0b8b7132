#include "cli/Discovery.h"

#include "cli/Text.h"
#include "platform/CoreDispatcher.h"
#include "platform/DeviceWatcher.h"
#include "platform/PlatformException.h"

#include <QCoro/QCoroSignal>
#include <QObject>
#include <QTimer>

namespace cli {
namespace {

using platform::DeviceWatcher;

const QString kQuery =
    QStringLiteral("(System.Devices.Aep.ProtocolId:=\"{bb7bb05e-5972-42b5-94fc-76eaa7084d49}\")");

bool IsLaunchMonitor(const QString& name) {
    return name.contains(QLatin1String("QX"));
}

// Collects every record the watcher reports, named or not. Its events come on any thread; each
// is posted to the main thread and applied there, one at a time.
class Collector final : public QObject {
    Q_OBJECT
public:
    QList<Seen> devices;
    QString failure;
    bool radioOff = false;
    bool ended = false;

    void Finish() {
        if (!ended) {
            ended = true;
            Q_EMIT finished();
        }
    }

    Seen* Find(const QString& id) {
        for (Seen& seen : devices) {
            if (seen.record->Id() == id) {
                return &seen;
            }
        }
        return nullptr;
    }

Q_SIGNALS:
    void finished();
};

void Post(const std::weak_ptr<Collector>& weak, std::function<void(Collector&)> work) {
    platform::CoreDispatcher::Main()->RunAsync(platform::CoreDispatcherPriority::Normal,
                                               [weak, work = std::move(work)] {
                                                   if (auto collector = weak.lock()) {
                                                       work(*collector);
                                                   }
                                               });
}

std::optional<int> SignalOf(const QVariantMap& properties) {
    const QVariant value = properties.value(platform::DeviceProperty::SignalStrength);
    bool ok = false;
    const int dbm = value.toInt(&ok);
    return value.isValid() && !value.isNull() && ok ? std::optional<int>(dbm) : std::nullopt;
}

}  // namespace

QCoro::Task<DiscoveryResult> Discover(std::optional<int> seconds, std::function<void()>* stop) {
    auto collector = std::make_shared<Collector>();
    std::weak_ptr<Collector> weak = collector;
    std::shared_ptr<DeviceWatcher> watcher;
    try {
        watcher = platform::DeviceInformation::CreateWatcher(
            kQuery,
            {platform::DeviceProperty::DeviceAddress, platform::DeviceProperty::IsConnected,
             platform::DeviceProperty::IsConnectable},
            platform::DeviceInformationKind::AssociationEndpoint);
        watcher->Added.Add(
            [weak](const auto&, std::shared_ptr<platform::DeviceInformation> record) {
                Post(weak, [record](Collector& c) {
                    if (c.Find(record->Id())) {
                        return;
                    }
                    c.devices.append(Seen{record, SignalOf(record->Properties())});
                });
            });
        watcher->Updated.Add(
            [weak](const auto&, std::shared_ptr<platform::DeviceInformationUpdate> update) {
                Post(weak, [update](Collector& c) {
                    if (Seen* seen = c.Find(update->Id())) {
                        seen->record->Update(*update);
                        if (const auto signal = SignalOf(update->Properties())) {
                            seen->signal = signal;
                        }
                    }
                });
            });
        watcher->Removed.Add(
            [weak](const auto&, std::shared_ptr<platform::DeviceInformationUpdate> update) {
                Post(weak, [id = update->Id()](Collector& c) {
                    c.devices.removeIf([&](const Seen& seen) { return seen.record->Id() == id; });
                });
            });
        watcher->EnumerationCompleted.Add([weak, timed = seconds.has_value()](const auto&) {
            if (!timed) {
                Post(weak, [](Collector& c) { c.Finish(); });
            }
        });
        watcher->Stopped.Add([weak](const DeviceWatcher::Sender& sender) {
            const bool aborted = sender->Status() == platform::DeviceWatcherStatus::Aborted;
            QString reason = sender->StopReason();
            Post(weak, [aborted, reason](Collector& c) {
                if (aborted && !c.ended) {
                    c.failure =
                        reason.isEmpty() ? Text::tr("No longer watching for devices.") : reason;
                    c.radioOff = true;
                }
                c.Finish();
            });
        });
        watcher->Start();
    } catch (const platform::PlatformException& e) {
        DiscoveryResult result;
        result.failure = e.Message();
        result.radioOff = e.HResult() == platform::hresult::DeviceNotAvailable;
        co_return result;
    }
    if (seconds) {
        QTimer::singleShot(*seconds * 1000, collector.get(), [weak] {
            if (auto c = weak.lock()) {
                c->Finish();
            }
        });
    }
    if (stop) {
        *stop = [weak] {
            if (auto c = weak.lock()) {
                c->Finish();
            }
        };
    }
    if (!collector->ended) {
        co_await qCoro(collector.get(), &Collector::finished);
    }
    if (stop) {
        *stop = nullptr;
    }
    try {
        watcher->Stop();
    } catch (const platform::PlatformException&) {
        // The platform ended it already.
    }
    // Filtered at the end rather than on arrival: a nameless device may be named meanwhile.
    DiscoveryResult result{{}, collector->failure, collector->radioOff};
    for (const Seen& seen : collector->devices) {
        if (IsLaunchMonitor(seen.record->Name())) {
            result.devices.append(seen);
        }
    }
    co_return result;
}

Resolved Resolve(const QList<Seen>& seen, const QString& device) {
    for (const Seen& candidate : seen) {
        if (candidate.record->Id() == device) {
            return {candidate.record, {}};
        }
    }
    // Typed names come in any case; a name in the very case typed goes first, so two devices
    // whose names differ only in case can still be told apart.
    QList<const Seen*> named;
    for (const Qt::CaseSensitivity sensitivity : {Qt::CaseSensitive, Qt::CaseInsensitive}) {
        for (const Seen& candidate : seen) {
            if (candidate.record->Name().compare(device, sensitivity) == 0) {
                named.append(&candidate);
            }
        }
        if (!named.isEmpty()) {
            break;
        }
    }
    if (named.size() == 1) {
        return {named.first()->record, {}};
    }
    if (named.isEmpty()) {
        // An address typed in another case ("c0:ff:ee..." for "C0:FF:EE...") is the same one.
        for (const Seen& candidate : seen) {
            if (candidate.record->Id().compare(device, Qt::CaseInsensitive) == 0) {
                return {candidate.record, {}};
            }
        }
        return {nullptr,
                Text::tr("No launch monitor named or with the id '%1' is in range.").arg(device)};
    }
    QStringList ids;
    for (const Seen* candidate : named) {
        ids << QStringLiteral("  ") + candidate->record->Id();
    }
    return {nullptr, QStringLiteral("%1 launch monitors are named '%2'; give one of their ids:\n%3")
                         .arg(named.size())
                         .arg(device, ids.join(QLatin1Char('\n')))};
}

}  // namespace cli

#include "Discovery.moc"
