#pragma once

#include "platform/qtbluetooth/QtBluetooth.h"

#include <QString>
#include <QStringList>

namespace provisioning {

// Which Bluetooth LE services a run uses: the simulated launch monitors, or the operating
// system's stack through Qt Bluetooth.
struct BackendChoice {
    bool simulate = false;
    int venue = 0;           // with simulate, above 0: a venue of that many instead of the demo's
    qtbt::Options qt{};      // without simulate
    bool venueDemo = false;  // a venue with the few bays that fail (SimulatedBluetooth)
};

// Opens the real backend. By default it comes from its module, loaded at that moment, so a run
// on the simulator never loads Qt Bluetooth; a program linked with the backend passes qtbt::Open.
using BackendOpener = qtbt::Opened (*)(const qtbt::Options& options);
qtbt::Opened LoadQtBluetoothModule(const qtbt::Options& options);

struct SelectedBackend {
    // What to tell the operator at start-up (no adapter, radio off, the module missing); empty
    // when all is well.
    QString problem;
    // No adapter at all, or no backend: nothing will work until that changes.
    bool unusable = false;
};

// Selects the backend for this run. The real one is selected even when it has no usable adapter
// now: the operator may plug one in or switch the radio on, and every operation reports the
// radio as it finds it. The simulator answers at a device's pace, or at once with
// QXPROV_SIM_TIMING=instant in the environment (scripts' own tests).
SelectedBackend SelectBluetoothBackend(const BackendChoice& choice,
                                       BackendOpener open = &LoadQtBluetoothModule);

// The backend and adapter lines of the diagnostics report, for the backend selected last.
QStringList BackendState();

}  // namespace provisioning
