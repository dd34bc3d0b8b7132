#pragma once

namespace models {

// Registers the signal-bar pictures under ":/Assets/". Resources compiled into a static library
// are only present once registered; NetworkListModel does it, anything else that loads them
// without one calls this first. Safe to call more than once.
void LoadAssets();

}  // namespace models
