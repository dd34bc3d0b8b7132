#pragma once

#include <QIcon>
#include <QString>

namespace models {

// Registers the signal-bar pictures under ":/Assets/". Resources compiled into a static library
// are only present once registered; NetworkListModel does it, anything else that loads them
// without one calls this first. Safe to call more than once.
void LoadAssets();

// The picture at `resourcePath` (":/Assets/secure_3bar.png") with its "@2x" variant, made once
// and shared by every list: each new icon would put its own copies into Qt's pixmap cache, so a
// page built per visit would grow it on every visit. User-interface thread only.
QIcon AssetIcon(const QString& resourcePath);

}  // namespace models
