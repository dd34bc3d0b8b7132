#include "provisioning/Discovery.h"

#include "platform/CoreDispatcher.h"
#include "platform/PlatformException.h"

#include <QHash>
#include <QMutexLocker>

namespace provisioning {

bool IsLaunchMonitorName(const QString& name) {
    return name.contains(NameMark, Qt::CaseSensitive);
}

bool ShownRecords::Update(const platform::DeviceInformationUpdate& update) {
    const auto record = records.Find(update.Id());
    if (!record) {
        return false;
    }
    record->Update(update);
    return true;
}

bool ShownRecords::Remove(const QString& id) {
    const auto record = records.Find(id);
    return record && records.Remove(record);
}

std::shared_ptr<Discovery> Discovery::Create(ShownList* shown) {
    return std::shared_ptr<Discovery>(new Discovery(shown));
}

Discovery::Discovery(ShownList* shown) : shown_(shown ? shown : &records_) {}

Discovery::~Discovery() {
    // Dropped while watching (the window closing): the watcher must not run on.
    Stop();
}

namespace {
// The discoveries watching now, by run; used on the user-interface thread only. A work item finds
// its discovery here rather than holding it: a count raised on the watcher's thread and lowered on
// the user-interface thread would move between the two with every event.
QHash<quint64, Discovery*>& Runs() {
    static QHash<quint64, Discovery*> watching;
    return watching;
}
quint64 runs = 0;
}  // namespace

// A work item of a run that has ended finds nothing; the others check whether the event's sender
// is still the current watcher before touching anything.
template <typename Work>
void Discovery::Post(quint64 run, Work work) {
    auto item = [run, work = std::move(work)] {
        if (Discovery* found = Runs().value(run)) {
            const auto self = found->shared_from_this();  // what it calls may let go of it
            work(*self);
        }
    };
    platform::CoreDispatcher::Main()->RunAsync(platform::CoreDispatcherPriority::Normal,
                                               std::move(item));
}

void Discovery::Start() {
    Runs().remove(run_);
    watcher_ = platform::DeviceInformation::CreateWatcher(
        DeviceQuery, RequestedProperties, platform::DeviceInformationKind::AssociationEndpoint);
    run_ = ++runs;
    Runs().insert(run_, this);
    // The handlers hold nothing of this object, as a detached handler may still be running on a
    // watcher thread while it goes. A work item names the event's sender by address, with its
    // run, without holding it either: its count would move between the threads as well.
    const quint64 run = run_;
    tokens_ = {
        watcher_->Added.Add([run](const Sender& sender, Record info) {
            Post(run, [origin = Origin{sender.get(), run}, info = std::move(info)](Discovery& d) {
                d.OnAdded(origin, info);
            });
        }),
        watcher_->Updated.Add([run](const Sender& sender, RecordUpdate update) {
            Post(run, [origin = Origin{sender.get(), run},
                       update = std::move(update)](Discovery& d) { d.OnUpdated(origin, update); });
        }),
        watcher_->Removed.Add([run](const Sender& sender, RecordUpdate update) {
            Post(run, [origin = Origin{sender.get(), run},
                       update = std::move(update)](Discovery& d) { d.OnRemoved(origin, update); });
        }),
        watcher_->EnumerationCompleted.Add([run](const Sender& sender) {
            Post(run, [origin = Origin{sender.get(), run}](Discovery& d) {
                d.OnEnumerationCompleted(origin);
            });
        }),
        watcher_->Stopped.Add([run](const Sender& sender) {
            Post(run, [origin = Origin{sender.get(), run}](Discovery& d) { d.OnStopped(origin); });
        }),
    };

    KnownDevices.Clear();
    shown_->Clear();
    // Nameless records stay: a device seen nameless before may be named in this pass.

    try {
        watcher_->Start();
    } catch (...) {
        Stop();
        throw;
    }
}

void Discovery::Stop() {
    if (!watcher_) {
        return;
    }
    Runs().remove(run_);
    watcher_->Added.Remove(tokens_[0]);
    watcher_->Updated.Remove(tokens_[1]);
    watcher_->Removed.Remove(tokens_[2]);
    watcher_->EnumerationCompleted.Remove(tokens_[3]);
    watcher_->Stopped.Remove(tokens_[4]);
    try {
        watcher_->Stop();
    } catch (const platform::PlatformException&) {
        // The platform refuses to stop a watcher it has ended itself; either way it is done.
    }
    watcher_.reset();
}

std::shared_ptr<platform::DeviceInformation> Discovery::FindKnownDevices(const QString& id) const {
    return KnownDevices.Find(id);
}

std::shared_ptr<platform::DeviceInformation> Discovery::FindUnknownDevices(
    const QString& id) const {
    return UnknownDevices.Find(id);
}

// The run tells a watcher apart from an earlier one at the same address.
bool Discovery::FromCurrent(const Origin& origin) const {
    return origin.watcher == watcher_.get() && origin.run == run_;
}

void Discovery::OnAdded(const Origin& origin, const Record& deviceInfo) {
    QMutexLocker locker(&lock_);
    if (!FromCurrent(origin) || shown_->Contains(deviceInfo->Id())) {
        return;
    }
    if (deviceInfo->Name().isEmpty()) {
        UnknownDevices.Append(deviceInfo);
        return;
    }
    KnownDevices.Append(deviceInfo);
    if (IsLaunchMonitorName(deviceInfo->Name())) {
        shown_->Append(deviceInfo);
    }
}

void Discovery::OnUpdated(const Origin& origin, const RecordUpdate& deviceInfoUpdate) {
    QMutexLocker locker(&lock_);
    if (!FromCurrent(origin) || shown_->Update(*deviceInfoUpdate)) {
        return;
    }
    // A known record that is not shown stays unshown: only a nameless record is given its
    // chance when it gains a name.
    auto record = FindUnknownDevices(deviceInfoUpdate->Id());
    if (!record) {
        return;
    }
    record->Update(*deviceInfoUpdate);
    if (record->Name().isEmpty()) {
        return;
    }
    KnownDevices.Append(record);
    UnknownDevices.Remove(record);
    if (IsLaunchMonitorName(record->Name())) {
        shown_->Append(record);
    }
}

void Discovery::OnRemoved(const Origin& origin, const RecordUpdate& deviceInfoUpdate) {
    QMutexLocker locker(&lock_);
    if (!FromCurrent(origin)) {
        return;
    }
    const QString& id = deviceInfoUpdate->Id();
    if (shown_->Remove(id)) {
        return;  // its record stays known
    }
    if (auto record = FindKnownDevices(id)) {
        KnownDevices.Remove(record);
    }
    if (auto record = FindUnknownDevices(id)) {
        UnknownDevices.Remove(record);
    }
}

void Discovery::OnEnumerationCompleted(const Origin& origin) {
    if (!FromCurrent(origin) || keepWatching) {
        return;
    }
    // Discovery is one pass.
    Stop();
    if (onEnumerationCompleted) {
        onEnumerationCompleted();
    }
}

void Discovery::OnStopped(const Origin& origin) {
    if (!FromCurrent(origin)) {
        return;
    }
    // Only a watcher the platform ended reaches here: this object detaches before it stops one.
    const bool aborted = watcher_->Status() == platform::DeviceWatcherStatus::Aborted;
    const QString reason = watcher_->StopReason();
    // Nothing is watching any more.
    Stop();
    if (onStopped) {
        onStopped(aborted, reason);
    }
}

}  // namespace provisioning
