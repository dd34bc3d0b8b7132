#pragma once

#include "platform/DeviceWatcher.h"
#include "platform/IdIndexedList.h"

#include <QRecursiveMutex>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>

namespace provisioning {

// Bluetooth LE association endpoints, with the properties the lists show.
inline const QString DeviceQuery =
    QStringLiteral("(System.Devices.Aep.ProtocolId:=\"{bb7bb05e-5972-42b5-94fc-76eaa7084d49}\")");
inline const QStringList RequestedProperties{platform::DeviceProperty::DeviceAddress,
                                             platform::DeviceProperty::IsConnected,
                                             platform::DeviceProperty::IsConnectable};

// The name mark every launch monitor carries in its advertised name.
inline const QString NameMark = QStringLiteral("QX");
bool IsLaunchMonitorName(const QString& name);

// Where discovery lists the launch monitors it shows: the window's entries, or plain records.
// Used on the user-interface thread only.
class ShownList {
public:
    virtual ~ShownList() = default;
    virtual bool Contains(const QString& id) const = 0;
    virtual void Append(const std::shared_ptr<platform::DeviceInformation>& record) = 0;
    // Merges the change into the first shown device with its id; false when there is none.
    virtual bool Update(const platform::DeviceInformationUpdate& update) = 0;
    // Takes the first shown device with this id off the list; false when there is none.
    virtual bool Remove(const QString& id) = 0;
    virtual void Clear() = 0;
    virtual qsizetype Count() const = 0;
};

// The shown devices as their records, for a face without a list view.
class ShownRecords final : public ShownList {
public:
    bool Contains(const QString& id) const override { return bool(records.Find(id)); }
    void Append(const std::shared_ptr<platform::DeviceInformation>& record) override {
        records.Append(record);
    }
    bool Update(const platform::DeviceInformationUpdate& update) override;
    bool Remove(const QString& id) override;
    void Clear() override { records.Clear(); }
    qsizetype Count() const override { return records.Count(); }

    platform::IdIndexedList<platform::DeviceInformation> records;
};

// Finds launch monitors through the platform's device watcher: one pass, ended by the watcher
// itself once the first enumeration is complete. Keeps every record the watcher reports: those
// with a name in KnownDevices, nameless ones in UnknownDevices, and the named ones carrying the
// name mark in the shown list as well.
//
// The watcher's events come on its own threads; each is posted to the user-interface thread and
// applied there, one at a time, and only while it comes from the current watcher (a stopped or
// replaced one's late events change nothing). Everything else is used on that thread.
class Discovery : public std::enable_shared_from_this<Discovery> {
public:
    // `shown` is where the shown devices go; it must outlive this object's watching (Stop()
    // before it goes). Without one, the object keeps them as records of its own.
    static std::shared_ptr<Discovery> Create(ShownList* shown = nullptr);
    ~Discovery();

    // Empties KnownDevices and the shown list (not UnknownDevices: a device seen nameless before
    // may be named in this pass) and starts a new watcher. May raise PlatformException; the
    // object is then not watching.
    void Start();
    // Detaches from the watcher and stops it; the lists stay as they are.
    void Stop();
    bool Watching() const { return bool(watcher_); }
    const std::shared_ptr<platform::DeviceWatcher>& CurrentWatcher() const { return watcher_; }

    // Goes on watching after the first enumeration is complete, until Stop().
    bool keepWatching = false;

    // After the first enumeration, once the watcher has been stopped.
    std::function<void()> onEnumerationCompleted;
    // The platform ended the watcher by itself (`aborted`: it failed, the radio went off, say),
    // with its reason if it gave one; it has been stopped.
    std::function<void(bool aborted, const QString& reason)> onStopped;

    ShownList& Shown() { return *shown_; }
    const ShownList& Shown() const { return *shown_; }
    // The first record with this id of each list, or none.
    std::shared_ptr<platform::DeviceInformation> FindKnownDevices(const QString& id) const;
    std::shared_ptr<platform::DeviceInformation> FindUnknownDevices(const QString& id) const;

    platform::IdIndexedList<platform::DeviceInformation> KnownDevices;
    platform::IdIndexedList<platform::DeviceInformation> UnknownDevices;

private:
    using Sender = platform::DeviceWatcher::Sender;
    using Record = std::shared_ptr<platform::DeviceInformation>;
    using RecordUpdate = std::shared_ptr<platform::DeviceInformationUpdate>;

    // The watcher an event came from, and which of this object's runs it belonged to.
    struct Origin {
        const platform::DeviceWatcher* watcher;
        quint64 run;
    };

    explicit Discovery(ShownList* shown);
    template <typename Work>
    static void Post(quint64 run, Work work);
    bool FromCurrent(const Origin& origin) const;

    void OnAdded(const Origin& origin, const Record& deviceInfo);
    void OnUpdated(const Origin& origin, const RecordUpdate& deviceInfoUpdate);
    void OnRemoved(const Origin& origin, const RecordUpdate& deviceInfoUpdate);
    void OnEnumerationCompleted(const Origin& origin);
    void OnStopped(const Origin& origin);

    ShownRecords records_;
    ShownList* shown_;
    std::shared_ptr<platform::DeviceWatcher> watcher_;
    quint64 run_ = 0;  // of the current watcher; every start begins a new one
    std::array<platform::EventToken, 5> tokens_{};
    // Guards the lists in the work items of Added, Updated and Removed. All of them run on the
    // user-interface thread, so it never waits.
    QRecursiveMutex lock_;
};

}  // namespace provisioning
