// The entry point of the loadable module (see ModuleEntryName); built into the module only.
#include "platform/qtbluetooth/QtBluetooth.h"

extern "C" Q_DECL_EXPORT void qxprov_qtbluetooth_open(const qtbt::Options& options,
                                                      qtbt::Opened& opened) {
    static_assert(std::is_same_v<decltype(&qxprov_qtbluetooth_open), qtbt::ModuleEntry>);
    opened = qtbt::Open(options);
}
