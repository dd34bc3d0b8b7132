#include "models/Assets.h"

#include <QtGlobal>

#include <mutex>

// Q_INIT_RESOURCE names a global function, so it cannot be used inside a namespace.
static void RegisterAssets() {
    Q_INIT_RESOURCE(assets);
}

namespace models {

void LoadAssets() {
    static std::once_flag once;
    std::call_once(once, RegisterAssets);
}

}  // namespace models
