// The configuration flow on the simulator, driven by a script: notifications of any value on any
// of the device's characteristics (duplicated ones included), scans, joins, values the device
// will read back, and Back, after which the device may still notify. Checked after every step:
// the password never appears in a message, and nothing the device says after Back reaches the
// session's state.
#include "fuzz/FuzzInput.h"
#include "fuzz/FuzzReader.h"
#include "platform/simulated/SimulatedBluetooth.h"
#include "protocol/GattProfile.h"
#include "provisioning/Session.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace {

namespace profile = protocol::profile;
using provisioning::Session;

const QString kDevice =
    QStringLiteral("BluetoothLE#BluetoothLE00:1a:7d:da:71:13-c4:4f:33:10:47:01");

QCoro::Task<> Marked(QCoro::Task<> work, std::shared_ptr<bool> done) {
    try {
        co_await std::move(work);
    } catch (...) {
        // A raised failure ends the operation; the session reports what it handles itself.
    }
    *done = true;
}

// Lets the event loop and the simulator's thread run until `done` or for `ms` at most.
void RunUntil(const std::shared_ptr<bool>& done, int ms) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!(done && *done) && elapsed.elapsed() < ms) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (!done) {
            QThread::usleep(100);
        }
    }
}

void Finish(QCoro::Task<> work, int ms = 2000) {
    auto done = std::make_shared<bool>(false);
    auto marked = Marked(std::move(work), done);
    RunUntil(done, ms);
}

// Operations the script starts and does not wait for, as the window's buttons do.
struct Started {
    std::vector<QCoro::Task<>> tasks;
    std::vector<std::shared_ptr<bool>> done;
    void Add(QCoro::Task<> work) {
        done.push_back(std::make_shared<bool>(false));
        tasks.push_back(Marked(std::move(work), done.back()));
    }
    bool AllDone() const {
        return std::all_of(done.begin(), done.end(), [](const auto& d) { return *d; });
    }
};

template <typename T>
QCoro::Task<> Discarded(QCoro::Task<T> work) {
    (void)co_await std::move(work);
}

QCoro::Task<> Closed(std::shared_ptr<Session> session) {
    co_await session->Close();
}

struct Observed {
    QString password;
    bool left = false;  // Back has completed
    int changesAfterLeft = 0;
    bool passwordShown = false;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_LOGGING_RULES", "*.debug=false;*.info=false");
    static QCoreApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzReader script(data, size);
    const std::array<QUuid, 5> characteristics{
        protocol::Utilities::ConvertShortToUuid(profile::BatteryLevelCharacteristic),
        profile::WifiStatusCharacteristic, profile::WifiScannerStateCharacteristic,
        profile::WifiScannerApListCharacteristic, profile::WifiConfigCharacteristic};

    auto sim = sim::SimulatedBluetooth::WithDemoFleet(sim::Timing::Instant());
    const std::uint8_t shape = script.Byte();
    for (std::size_t i = 0; i < characteristics.size(); ++i) {
        if (shape & (1u << i)) {
            sim->DuplicateCharacteristic(kDevice, characteristics[i]);
        }
    }

    auto observed = std::make_shared<Observed>();
    {
        auto session = Session::Create();
        const auto changed = [observed] {
            observed->changesAfterLeft += observed->left ? 1 : 0;
        };
        QObject::connect(
            session.get(), &Session::Message, session.get(),
            [observed](const QString& text, provisioning::MessageKind) {
                if (!observed->password.isEmpty() && text.contains(observed->password)) {
                    observed->passwordShown = true;
                }
            });
        QObject::connect(session.get(), &Session::BatteryLevelChanged, session.get(), changed);
        QObject::connect(session.get(), &Session::WifiStatusChanged, session.get(), changed);
        QObject::connect(session.get(), &Session::NetworksChanged, session.get(), changed);

        Started started;
        Finish(Discarded(session->Connect(kDevice)));
        while (!script.AtEnd()) {
            const QUuid characteristic = characteristics[script.Byte() % characteristics.size()];
            switch (script.Byte() % 6) {
                case 0:
                    sim->Notify(kDevice, characteristic, script.Bytes(64));
                    break;
                case 1:
                    sim->SetValue(kDevice, characteristic, script.Bytes(64));
                    break;
                case 2:
                    started.Add(Discarded(session->Scan()));
                    break;
                case 3: {
                    const QString ssid = QString::fromUtf8(script.Bytes(40));
                    // Marked so that it cannot turn up in a message by chance.
                    observed->password =
                        QStringLiteral("pw#%1#secret").arg(script.Byte(), 2, 16, QLatin1Char('0'));
                    started.Add(
                        Discarded(session->Join(protocol::TypedNetwork(ssid), observed->password)));
                    break;
                }
                case 4:
                    if (!observed->left) {
                        Finish(Closed(session));
                        RunUntil(nullptr, 2);
                        observed->left = true;
                    }
                    break;
                case 5:
                    break;
            }
            RunUntil(nullptr, 1);  // what the device raised arrives and is handled
            FUZZ_CHECK(!observed->passwordShown);
            FUZZ_CHECK(observed->changesAfterLeft == 0);
        }
        if (!observed->left) {
            Finish(Closed(session));
        }
        // Leaving ends every wait the operations were in.
        QElapsedTimer elapsed;
        elapsed.start();
        while (!started.AllDone() && elapsed.elapsed() < 1000) {
            RunUntil(nullptr, 1);
        }
        FUZZ_CHECK(started.AllDone());
    }
    RunUntil(nullptr, 2);
    sim.reset();
    RunUntil(nullptr, 2);
    return 0;
}
