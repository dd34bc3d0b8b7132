#pragma once

#include <QLoggingCategory>

// The application's log categories. Quiet by default (warnings only); switched on with --verbose
// or QT_LOGGING_RULES, for example QT_LOGGING_RULES="qxprov.gatt=true".
namespace qxlog {
Q_DECLARE_LOGGING_CATEGORY(Ui)    // qxprov.ui: pages, navigation, the status line
Q_DECLARE_LOGGING_CATEGORY(Ble)   // qxprov.ble: backend, devices opened and closed, link changes
Q_DECLARE_LOGGING_CATEGORY(Gatt)  // qxprov.gatt: every GATT operation with its status and bytes
Q_DECLARE_LOGGING_CATEGORY(Sim)   // qxprov.sim: the simulated launch monitors
}  // namespace qxlog
