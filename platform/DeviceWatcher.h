#pragma once

#include "platform/DeviceInformation.h"
#include "platform/Event.h"
#include "platform/Types.h"

#include <memory>

namespace platform {

// Enumerates device records. Its events may be raised on any thread, several at once; the
// sender is the watcher itself, so a handler can tell a replaced watcher's events apart.
class DeviceWatcher : public std::enable_shared_from_this<DeviceWatcher> {
public:
    virtual ~DeviceWatcher() = default;
    DeviceWatcher() = default;
    DeviceWatcher(const DeviceWatcher&) = delete;
    DeviceWatcher& operator=(const DeviceWatcher&) = delete;

    virtual void Start() = 0;
    // May raise PlatformException when the platform refuses (for example after it ended the
    // watcher itself).
    virtual void Stop() = 0;
    virtual DeviceWatcherStatus Status() const = 0;
    // Why the platform ended the watcher by itself, in words for the operator ("Bluetooth radio
    // is not on."); empty when it gave no cause, and for a watcher that was stopped.
    virtual QString StopReason() const { return {}; }

    using Sender = std::shared_ptr<DeviceWatcher>;
    Event<Sender, std::shared_ptr<DeviceInformation>> Added;
    Event<Sender, std::shared_ptr<DeviceInformationUpdate>> Updated;
    Event<Sender, std::shared_ptr<DeviceInformationUpdate>> Removed;
    Event<Sender> EnumerationCompleted;
    Event<Sender> Stopped;
};

}  // namespace platform
