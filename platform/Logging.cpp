#include "platform/Logging.h"

namespace qxlog {
Q_LOGGING_CATEGORY(Ui, "qxprov.ui", QtWarningMsg)
Q_LOGGING_CATEGORY(Ble, "qxprov.ble", QtWarningMsg)
Q_LOGGING_CATEGORY(Gatt, "qxprov.gatt", QtWarningMsg)
Q_LOGGING_CATEGORY(Sim, "qxprov.sim", QtWarningMsg)
}  // namespace qxlog
