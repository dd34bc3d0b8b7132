#include "provisioning/Discovery.h"

#include "platform/CoreDispatcher.h"
#include "platform/PlatformException.h"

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

// Each work item holds this object until it ran; it checks whether its watcher is still the
// current one before touching anything.
template <typename Work>
void Discovery::Post(Work work) {
    platform::CoreDispatcher::Main()->RunAsync(
        platform::CoreDispatcherPriority::Normal,
        [self = shared_from_this(), work = std::move(work)] { work(*self); });
}

void Discovery::Start() {
    watcher_ = platform::DeviceInformation::CreateWatcher(
        DeviceQuery, RequestedProperties, platform::DeviceInformationKind::AssociationEndpoint);
    ++run_;
    // The handlers hold this object weakly: a detached handler may still be running on a
    // watcher thread while it goes. A work item names the event's sender by address, with the
    // run its handler was attached in, without holding it: holding it would move the watcher's
    // count between the two threads with every event.
    const std::weak_ptr<Discovery> weak = weak_from_this();
    const quint64 run = run_;
    tokens_ = {
        watcher_->Added.Add([weak, run](const Sender& sender, Record info) {
            if (auto self = weak.lock()) {
                self->Post([origin = Origin{sender.get(), run},
                            info = std::move(info)](Discovery& d) { d.OnAdded(origin, info); });
            }
        }),
        watcher_->Updated.Add([weak, run](const Sender& sender, RecordUpdate update) {
            if (auto self = weak.lock()) {
                self->Post([origin = Origin{sender.get(), run}, update = std::move(update)](
                               Discovery& d) { d.OnUpdated(origin, update); });
            }
        }),
        watcher_->Removed.Add([weak, run](const Sender& sender, RecordUpdate update) {
            if (auto self = weak.lock()) {
                self->Post([origin = Origin{sender.get(), run}, update = std::move(update)](
                               Discovery& d) { d.OnRemoved(origin, update); });
            }
        }),
        watcher_->EnumerationCompleted.Add([weak, run](const Sender& sender) {
            if (auto self = weak.lock()) {
                self->Post([origin = Origin{sender.get(), run}](Discovery& d) {
                    d.OnEnumerationCompleted(origin);
                });
            }
        }),
        watcher_->Stopped.Add([weak, run](const Sender& sender) {
            if (auto self = weak.lock()) {
                self->Post(
                    [origin = Origin{sender.get(), run}](Discovery& d) { d.OnStopped(origin); });
            }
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
