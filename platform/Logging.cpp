/*
 * Marks log lines with a device through a per-thread pointer, which nested scopes save and restore
 * like a stack.
 */
#include "platform/Logging.h"

namespace qxlog {
Q_LOGGING_CATEGORY(Ui, "qxprov.ui", QtWarningMsg)
Q_LOGGING_CATEGORY(Ble, "qxprov.ble", QtWarningMsg)
Q_LOGGING_CATEGORY(Gatt, "qxprov.gatt", QtWarningMsg)
Q_LOGGING_CATEGORY(Sim, "qxprov.sim", QtWarningMsg)
Q_LOGGING_CATEGORY(Run, "qxprov.run", QtWarningMsg)

namespace {
thread_local const QString* current = nullptr;
}  // namespace

DeviceScope::DeviceScope(const QString& device) : previous_(current) {
    // Only the address is kept, so the string must outlive the scope.
    current = &device;
}

DeviceScope::~DeviceScope() {
    current = previous_;
}

const QString* CurrentDevice() {
    return current;
}

void DeviceLine(const QString& device, const QString& line) {
    // Named so that it lasts until the line below has been logged.
    const DeviceScope scope(device);
    qCInfo(Run).noquote() << line;
}
}  // namespace qxlog
