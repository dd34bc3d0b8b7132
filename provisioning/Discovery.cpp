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
    // The handlers hold this object weakly: a detached handler may still be running on a
    // watcher thread while it goes.
    const std::weak_ptr<Discovery> weak = weak_from_this();
    tokens_ = {
        watcher_->Added.Add([weak](Sender sender, Record info) {
            if (auto self = weak.lock()) {
                self->Post([sender = std::move(sender), info = std::move(info)](Discovery& d) {
                    d.OnAdded(sender, info);
                });
            }
        }),
        watcher_->Updated.Add([weak](Sender sender, RecordUpdate update) {
            if (auto self = weak.lock()) {
                self->Post([sender = std::move(sender), update = std::move(update)](Discovery& d) {
                    d.OnUpdated(sender, update);
                });
            }
        }),
        watcher_->Removed.Add([weak](Sender sender, RecordUpdate update) {
            if (auto self = weak.lock()) {
                self->Post([sender = std::move(sender), update = std::move(update)](Discovery& d) {
                    d.OnRemoved(sender, update);
                });
            }
        }),
        watcher_->EnumerationCompleted.Add([weak](Sender sender) {
            if (auto self = weak.lock()) {
                self->Post([sender = std::move(sender)](Discovery& d) {
                    d.OnEnumerationCompleted(sender);
                });
            }
        }),
        watcher_->Stopped.Add([weak](Sender sender) {
            if (auto self = weak.lock()) {
                self->Post([sender = std::move(sender)](Discovery& d) { d.OnStopped(sender); });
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

// Each work item holds the sender, so comparing the pointers is an identity test that a
// recycled address cannot fool.
void Discovery::OnAdded(const Sender& sender, const Record& deviceInfo) {
    QMutexLocker locker(&lock_);
    if (sender != watcher_ || shown_->Contains(deviceInfo->Id())) {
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

void Discovery::OnUpdated(const Sender& sender, const RecordUpdate& deviceInfoUpdate) {
    QMutexLocker locker(&lock_);
    if (sender != watcher_ || shown_->Update(*deviceInfoUpdate)) {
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

void Discovery::OnRemoved(const Sender& sender, const RecordUpdate& deviceInfoUpdate) {
    QMutexLocker locker(&lock_);
    if (sender != watcher_) {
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

void Discovery::OnEnumerationCompleted(const Sender& sender) {
    if (sender != watcher_ || keepWatching) {
        return;
    }
    // Discovery is one pass.
    Stop();
    if (onEnumerationCompleted) {
        onEnumerationCompleted();
    }
}

void Discovery::OnStopped(const Sender& sender) {
    if (sender != watcher_) {
        return;
    }
    // Only a watcher the platform ended reaches here: this object detaches before it stops one.
    const bool aborted = sender->Status() == platform::DeviceWatcherStatus::Aborted;
    const QString reason = sender->StopReason();
    // Nothing is watching any more.
    Stop();
    if (onStopped) {
        onStopped(aborted, reason);
    }
}

}  // namespace provisioning
