// Filling the network list as the configuration page fills it from a decoded access-point list:
// each row appended, refreshed once, and its four posted change notifications run with a list
// view showing the model. The reference is the same fill with a tenth of the rows, so the ratio
// shows how the cost grows with the rows (linear growth gives about 10x).

#include "Bench.h"

#include "models/BleWiFiNetworkDisplay.h"
#include "models/NetworkListModel.h"
#include "platform/CoreDispatcher.h"

#include <QEventLoop>
#include <QListView>

#include <algorithm>
#include <memory>

namespace {

constexpr int kSmall = 1000;
constexpr int kLarge = 10000;
constexpr int kRuns = 5;

// User-interface thread CPU time for one fill of `rows` rows, in milliseconds.
double FillMilliseconds(models::NetworkListModel& model, int rows) {
    model.Clear();
    QEventLoop loop;
    bench::UiThreadMonitor::Start();
    for (int i = 0; i < rows; ++i) {
        auto row = std::make_shared<models::BleWiFiNetworkDisplay>(
            QStringLiteral("Network %1").arg(i), i % 256, protocol::BleWifiSecurityType::WPA2);
        model.Append(row);
        row->Update();
    }
    // Posted behind every row's notifications, so it runs once they all have.
    platform::CoreDispatcher::Main()->RunAsync(platform::CoreDispatcherPriority::Normal,
                                               [&loop] { loop.quit(); });
    loop.exec();
    return bench::UiThreadMonitor::Stop().cpuMicroseconds / 1000.0;
}

}  // namespace

QXBENCH(network_list) {
    models::NetworkListModel model;
    QListView view;
    view.setModel(&model);
    view.resize(400, 300);
    view.show();
    FillMilliseconds(model, kSmall);  // warm-up: pictures, caches
    QList<double> small;
    QList<double> large;
    for (int run = 0; run < kRuns; ++run) {
        small.append(FillMilliseconds(model, kSmall));
        large.append(FillMilliseconds(model, kLarge));
    }
    model.Clear();
    report.Note(QStringLiteral("fill in ms, min / median / max of %1 runs: %2 rows %3, %4 rows %5")
                    .arg(kRuns)
                    .arg(kSmall)
                    .arg(bench::Spread(small, 2))
                    .arg(kLarge)
                    .arg(bench::Spread(large, 2)));
    report.Ratio(QStringLiteral("filling %1 rows vs %2 rows").arg(kLarge).arg(kSmall),
                 bench::Median(large), bench::Median(small), QStringLiteral("ms"), 12.0);
}
