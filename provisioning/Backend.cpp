/*
 * Picks the run's Bluetooth backend and installs it through platform::SetBluetoothBackend: a
 * simulated one built here, or the one the opener returns, by default from a module loaded at run
 * time. The choice and the backend's adapter-describing function stay in one file-wide variable,
 * which BackendState() reads later for its report lines. SelectBluetoothBackend() therefore has to
 * run first; before it, the report names Qt Bluetooth with an unknown adapter.
 */
#include "provisioning/Backend.h"

#include "platform/Bluetooth.h"
#include "platform/Logging.h"
#include "platform/simulated/SimulatedBluetooth.h"

#include <QCoreApplication>
#include <QFile>
#include <QLibrary>

namespace provisioning {
namespace {

struct Selected {
    BackendChoice choice;
    // What the real backend tells about the adapters, once it has been opened.
    QStringList (*describeAdapters)() = nullptr;
};
Selected selected;

}  // namespace

qtbt::Opened LoadQtBluetoothModule(const qtbt::Options& options) {
    // Beside the program in the build tree; in the program's library folder once installed.
    const QString name = QStringLiteral("qxprov-qtbluetooth");
    const QString dir = QCoreApplication::applicationDirPath();
    QString failure;
    for (const QString& path :
         {dir + QLatin1Char('/') + name, dir + QStringLiteral("/" QXPROV_MODULE_DIR "/") + name}) {
        // Never unloaded: the backend's code runs until the program ends.
        QLibrary module(path);
        // resolve() loads the library first and gives null when the file does not load or lacks
        // the symbol; either way the next path is tried.
        if (const auto entry =
                reinterpret_cast<qtbt::ModuleEntry>(module.resolve(qtbt::ModuleEntryName))) {
            qtbt::Opened opened;
            entry(options, opened);
            return opened;
        }
        // The first path's error stands unless a later file exists: an installed module that fails
        // to load tells its own reason, not that the build-tree one is absent.
        if (failure.isEmpty() || QFile::exists(path + QStringLiteral(".so"))) {
            failure = module.errorString();
        }
    }
    qtbt::Opened none;
    none.problem = QCoreApplication::translate("app::Program",
                                               "The Bluetooth backend could not be loaded: %1.")
                       .arg(failure);
    return none;
}

SelectedBackend SelectBluetoothBackend(const BackendChoice& choice, BackendOpener open) {
    // Replaced whole before any return, so a second selection cannot report through the adapter
    // function of an earlier one.
    selected = Selected{choice, nullptr};
    qCInfo(choice.simulate ? qxlog::Sim : qxlog::Ble)
        << "backend:" << (choice.simulate ? "simulated launch monitors" : "Qt Bluetooth");
    if (choice.simulate) {
        const sim::Timing timing =
            qEnvironmentVariable("QXPROV_SIM_TIMING") == QLatin1String("instant")
                ? sim::Timing::Instant()
                : sim::Timing::Demo();
        // Venue 0 gives the demo fleet whatever venueDemo says; with venue 12, venueDemo picks
        // between the two kinds of venue.
        auto demo = choice.venue == 0 ? sim::SimulatedBluetooth::WithDemoFleet(timing)
                    : choice.venueDemo
                        ? sim::SimulatedBluetooth::WithVenueDemo(choice.venue, timing)
                        : sim::SimulatedBluetooth::WithVenue(choice.venue, timing);
        demo->KeepOperationLog(false);  // nobody reads it here
        platform::SetBluetoothBackend(std::move(demo));
        return {};
    }
#ifndef QXPROV_QTBLUETOOTH
    // Built without one (Windows, for now): there is nothing to open.
    Q_UNUSED(open);
    return {QCoreApplication::translate("app::Program",
                                        "This build has no Bluetooth backend; --simulate uses the "
                                        "simulated launch monitors."),
            true};
#endif
    const qtbt::Opened opened = open(choice.qt);
    platform::SetBluetoothBackend(opened.backend);
    selected.describeAdapters = opened.describeAdapters;
    // A missing backend counts as unusable even without noAdapter; a problem text alone does not,
    // so the run can go on.
    return {opened.problem, opened.noAdapter || !opened.backend};
}

QStringList BackendState() {
    if (selected.choice.simulate) {
        return {selected.choice.venue > 0
                    ? QStringLiteral("Backend: simulated launch monitors, a venue of %1")
                          .arg(selected.choice.venue)
                    : QStringLiteral("Backend: simulated launch monitors, the demo fleet"),
                QStringLiteral("BlueZ: not used by the simulated launch monitors")};
    }
    QStringList lines{QStringLiteral("Backend: Qt Bluetooth")};
    // Null when no backend was opened, as in a build without one, so it is checked before the call
    // below.
    if (!selected.describeAdapters) {
        return lines << QStringLiteral("Adapter: unknown, the backend could not be loaded");
    }
    return lines << selected.describeAdapters();
}

}  // namespace provisioning
