#pragma once

#include <QLoggingCategory>
#include <QString>

// The application's log categories. Quiet by default (warnings only); switched on with --verbose
// or QT_LOGGING_RULES, for example QT_LOGGING_RULES="qxprov.gatt=true".
namespace qxlog {
Q_DECLARE_LOGGING_CATEGORY(Ui)    // qxprov.ui: pages, navigation, the status line
Q_DECLARE_LOGGING_CATEGORY(Ble)   // qxprov.ble: backend, devices opened and closed, link changes
Q_DECLARE_LOGGING_CATEGORY(Gatt)  // qxprov.gatt: every GATT operation with its status and bytes
Q_DECLARE_LOGGING_CATEGORY(Sim)   // qxprov.sim: the simulated launch monitors
Q_DECLARE_LOGGING_CATEGORY(Run)   // qxprov.run: each device's steps, attempts and outcome

// While one lives, what its thread logs is about `device` (its id): the diagnostics report keeps
// such lines with that device's, however many other devices log meanwhile. Never held across a
// co_await, where another device's work may run on the same thread.
class DeviceScope {
public:
    explicit DeviceScope(const QString& device);
    ~DeviceScope();
    DeviceScope(const DeviceScope&) = delete;
    DeviceScope& operator=(const DeviceScope&) = delete;

private:
    const QString* previous_;
};

// The device of the innermost DeviceScope on this thread; null outside one.
const QString* CurrentDevice();

// Logs `line` in qxprov.run as being about `device`.
void DeviceLine(const QString& device, const QString& line);
}  // namespace qxlog
