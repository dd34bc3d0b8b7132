#pragma once

// A watcher whose events a test raises, from a thread of its own as a platform would, in any
// order it needs: the simulator completes its enumeration right after its burst, so events in
// the middle of an enumeration, a watcher stopped without an abort and events that overtake a
// restart are played through this one.

#include "FakeRecord.h"
#include "platform/Bluetooth.h"
#include "platform/DeviceWatcher.h"
#include "platform/PlatformException.h"

#include <QList>

#include <atomic>
#include <functional>
#include <thread>

namespace discovertest {

class ScriptedWatcher final : public platform::DeviceWatcher {
public:
    void Start() override { status = platform::DeviceWatcherStatus::Started; }
    void Stop() override {
        if (status == platform::DeviceWatcherStatus::Aborted) {
            throw platform::PlatformException(platform::hresult::IllegalStateChange,
                                              QStringLiteral("aborted"));
        }
        status = platform::DeviceWatcherStatus::Stopped;
    }
    platform::DeviceWatcherStatus Status() const override { return status; }

    // Each runs the Raise on a fresh thread and returns once it has returned.
    void Add(const std::shared_ptr<platform::DeviceInformation>& record) {
        OnThread([&] { Added.Raise(Self(), record); });
    }
    void Add(const QString& id, const QString& name) { Add(FakeRecord::Make(id, name)); }
    void Rename(const QString& id, const QString& name) {
        auto update = std::make_shared<platform::DeviceInformationUpdate>(
            id, QVariantMap{{platform::DeviceProperty::ItemNameDisplay, name}});
        OnThread([&] { Updated.Raise(Self(), update); });
    }
    void Remove(const QString& id) {
        auto update = std::make_shared<platform::DeviceInformationUpdate>(id, QVariantMap{});
        OnThread([&] { Removed.Raise(Self(), update); });
    }
    void Complete() {
        OnThread([&] { EnumerationCompleted.Raise(Self()); });
    }
    void End(platform::DeviceWatcherStatus endStatus) {
        status = endStatus;
        OnThread([&] { Stopped.Raise(Self()); });
    }

    std::atomic<platform::DeviceWatcherStatus> status{platform::DeviceWatcherStatus::Created};

private:
    Sender Self() { return shared_from_this(); }
    static void OnThread(const std::function<void()>& raise) { std::thread(raise).join(); }
};

// Hands out scripted watchers and remembers them, newest last.
class ScriptedBackend final : public platform::BluetoothBackend {
public:
    std::shared_ptr<platform::DeviceWatcher> CreateWatcher(
        QString, QStringList, platform::DeviceInformationKind) override {
        watchers.append(std::make_shared<ScriptedWatcher>());
        return watchers.last();
    }
    QCoro::Task<std::shared_ptr<platform::BluetoothLEDevice>> FromIdAsync(QString) override {
        co_return std::shared_ptr<platform::BluetoothLEDevice>{};
    }
    QList<std::shared_ptr<ScriptedWatcher>> watchers;
};

}  // namespace discovertest
