// Measures how long the user-interface thread is held at most while the Qt Bluetooth backend's
// watcher follows a crowded venue on the mock BlueZ: a heartbeat timer ticks every millisecond,
// and the longest gap between two ticks is the longest block. Prints the figure; asserts nothing.
//
//     qtbluetooth_storm [devices] [rounds] [interval-ms]

#include "MockBluez.h"
#include "platform/qtbluetooth/QtBluetooth.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>

int main(int argc, char** argv) {
    mockbluez::RunUnderMock(argv);
    QCoreApplication app(argc, argv);
    const int devices = argc > 1 ? std::atoi(argv[1]) : 200;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 10;
    const int intervalMs = argc > 3 ? std::atoi(argv[3]) : 200;

    mockbluez::Control mock;
    if (!mock.Reset()) {
        return 1;
    }
    qtbt::Options options;
    options.discoveryTimeoutMs = (rounds + 2) * intervalMs + 1000;
    auto backend = std::make_shared<qtbt::QtBluetooth>(options);

    qint64 longestMs = 0;
    qint64 reports = 0;
    QElapsedTimer beat;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(1);
    QObject::connect(&heartbeat, &QTimer::timeout, &app,
                     [&] { longestMs = std::max(longestMs, beat.restart()); });

    auto watcher =
        backend->CreateWatcher({}, {}, platform::DeviceInformationKind::AssociationEndpoint);
    watcher->Added.Add([&](auto, auto) { ++reports; });
    watcher->Updated.Add([&](auto, auto) { ++reports; });
    watcher->EnumerationCompleted.Add([&](auto) { app.quit(); });
    watcher->Stopped.Add([&](auto) { app.quit(); });

    QElapsedTimer wall;
    wall.start();
    beat.start();
    heartbeat.start();
    watcher->Start();
    if (!mock.Storm(devices, rounds, intervalMs)) {
        return 1;
    }
    app.exec();
    std::printf(
        "%d devices, %d rounds every %d ms: %lld reports in %.1f s; longest "
        "user-interface block %lld ms\n",
        devices, rounds, intervalMs, static_cast<long long>(reports), wall.elapsed() / 1000.0,
        static_cast<long long>(longestMs));
    watcher->Stop();
    return 0;
}
