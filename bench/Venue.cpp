// A venue set up from the window's venue page: 24 simulated launch monitors on links of 200 ms a
// round trip (and as long to connect), at 1, 3 and 6 at once, each ticked, RangeNet typed, the
// password typed once and the run started with the page's button. The reference is the ideal,
// as for the command line's fleet: the time the links needed for what the run asked of them,
// spread evenly over the width. The ratio shows what the page adds to the fleet runner (its rows,
// its bar, its announcements); the longest block of the user-interface thread while the rows
// update says whether the window stays responsive.

#include "Bench.h"

#include "pages/Discover.h"
#include "pages/MainPage.h"
#include "pages/Venue.h"
#include "platform/Bluetooth.h"
#include "platform/simulated/SimulatedBluetooth.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace {

constexpr int kDevices = 24;
constexpr int kLatencyMs = 200;
constexpr int kRounds = 5;

struct Round {
    double seconds = 0;
    double idealSeconds = 0;
    double longestBlockMs = 0;
    int connected = 0;
};

Round SetUp(int parallel) {
    sim::Timing timing = sim::Timing::Instant();
    timing.gattReplyMs = kLatencyMs;
    timing.connectMs = kLatencyMs;
    auto sim = sim::SimulatedBluetooth::WithVenue(kDevices, timing);
    sim->SetLinkCap(parallel);  // the adapter is not what is measured
    platform::SetBluetoothBackend(sim);

    Round round;
    {
        auto root = pages::Page::Create<pages::MainPage>();
        root->resize(800, 600);
        root->show();
        root->Navigate(&pages::Venue::staticMetaObject);
        auto page = std::dynamic_pointer_cast<pages::Venue>(root->PageFrame->Content());
        QEventLoop found;
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, &found, &QEventLoop::quit);
        QObject::connect(page->Devices, &QAbstractItemModel::rowsInserted, &found, [&] {
            if (page->Devices->Count() == kDevices) {
                found.quit();
            }
        });
        deadline.start(10000);
        if (page->Devices->Count() < kDevices) {
            found.exec();
        }
        page->SelectAllBox->click();
        page->NetworkBox->setEditText(QStringLiteral("RangeNet"));
        page->PasswordTextBox->setText(QStringLiteral("birdie2024"));
        page->ParallelBox->setValue(parallel);

        if (page->Devices->Count() != kDevices || !page->RunButton->isEnabled()) {
            bench::Out() << QStringLiteral(
                                "venue: %1 of %2 launch monitors listed, the run button %3\n")
                                .arg(page->Devices->Count())
                                .arg(kDevices)
                                .arg(page->RunButton->isEnabled() ? "enabled" : "disabled")
                         << Qt::flush;
            return round;
        }
        sim->ClearOperations();
        QEventLoop running;
        QObject::connect(page.get(), &pages::Venue::RunFinished, &running, &QEventLoop::quit);
        QObject::connect(&deadline, &QTimer::timeout, &running, &QEventLoop::quit);
        deadline.start(600000);
        QElapsedTimer clock;
        bench::UiThreadMonitor::Start();
        clock.start();
        page->RunButton->click();
        running.exec();
        round.seconds = double(clock.nsecsElapsed()) / 1e9;
        round.longestBlockMs = bench::UiThreadMonitor::Stop().longestBlockMilliseconds;
        for (const provisioning::ReportRow& row : page->Report()) {
            round.connected += row.Ok() && row.attempts == 1 ? 1 : 0;
        }
        const double linkSeconds = double(sim->OperationCount(sim::Op::FromId) * kLatencyMs +
                                          sim->RoundTripCount() * kLatencyMs) /
                                   1000.0;
        round.idealSeconds = linkSeconds / parallel;
        page.reset();
        root.reset();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    platform::SetBluetoothBackend(nullptr);
    return round;
}

}  // namespace

QXBENCH(venue) {
    for (const int parallel : {1, 3, 6}) {
        QList<double> seconds;
        QList<double> ratios;
        QList<double> blocks;
        QList<double> ideals;
        double worstBlock = 0;
        bool complete = true;
        for (int i = 0; i < kRounds; ++i) {
            const Round round = SetUp(parallel);
            complete = complete && round.connected == kDevices;
            seconds.append(round.seconds);
            ratios.append(round.seconds / round.idealSeconds);
            blocks.append(round.longestBlockMs);
            ideals.append(round.idealSeconds);
            worstBlock = std::max(worstBlock, round.longestBlockMs);
        }
        report.Note(QStringLiteral("at once %1: %2 rounds of %3 devices at %4 ms; min / median / "
                                   "max: %5 s, %6x the ideal, longest user-interface block %7 ms")
                        .arg(parallel)
                        .arg(kRounds)
                        .arg(kDevices)
                        .arg(kLatencyMs)
                        .arg(bench::Spread(seconds, 2), bench::Spread(ratios, 3),
                             bench::Spread(blocks, 2)));
        // A round that did not connect every device at its first attempt misses the goal
        // whatever it measured. The user-interface block is held to the worst round.
        report.Ratio(QStringLiteral("at once %1, median total vs ideal").arg(parallel),
                     complete ? bench::Median(seconds) : 1e9, bench::Median(ideals),
                     QStringLiteral("s"), 1.10);
        report.Ceiling(QStringLiteral("at once %1, longest user-interface block").arg(parallel),
                       worstBlock, 16, QStringLiteral("ms"), 16);
    }
}
