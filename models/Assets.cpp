#include "models/Assets.h"

#include <QFile>
#include <QHash>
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

QIcon AssetIcon(const QString& resourcePath) {
    static QHash<QString, QIcon> icons;
    auto it = icons.constFind(resourcePath);
    if (it == icons.constEnd()) {
        LoadAssets();
        // Both densities up front: QIcon only looks for "@2x" itself when the application's
        // own pixel ratio asks for it, which misses a second screen of another density.
        QIcon icon(resourcePath);
        const qsizetype dot = resourcePath.lastIndexOf(QLatin1Char('.'));
        const QString doubled =
            resourcePath.left(dot) + QStringLiteral("@2x") + resourcePath.mid(dot);
        if (dot > 0 && QFile::exists(doubled)) {
            icon.addFile(doubled);
        }
        it = icons.insert(resourcePath, icon);
    }
    return *it;
}

}  // namespace models
