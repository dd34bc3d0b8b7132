// The configuration flow on the simulator, driven by a script. The script sets the device's
// reply times and the session's deadlines, then interleaves what the operator does (connect,
// once or again while connecting; scan; join; Back, also while an operation is pending) with
// what the device and the platform do (notifications and values of any bytes on any
// characteristic, duplicated ones included; injected GATT faults of every kind; a device,
// service or characteristic that goes away; the radio switched off and on; time passing).
// The session and the device are built anew for each input. Checked after every step: the password
// never appears in a message or a wait, and nothing the device says after Back reaches the
// session's state; at the end, every operation has ended, and once the session is gone no link is
// left open.
#include "fuzz/FuzzInput.h"
#include "fuzz/FuzzLoop.h"
#include "fuzz/FuzzReader.h"
#include "platform/Bluetooth.h"
#include "platform/simulated/SimulatedBluetooth.h"
#include "protocol/GattProfile.h"
#include "provisioning/Session.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace {

namespace profile = protocol::profile;
using platform::GattCommunicationStatus;
using provisioning::Session;
using sim::Op;

const QString kDevice = QStringLiteral("sim-fuzz-01");

// Each awaited coroutine costs the coroutine library three allocations: the operation is
// awaited here directly, its result dropped.
template <typename T>
QCoro::Task<> Marked(QCoro::Task<T> work, bool* done) {
    try {
        (void)co_await std::move(work);
    } catch (...) {
        // A raised failure ends the operation; the session reports what it handles itself.
    }
    *done = true;
}

// Past this many steps a script stops: what a longer one does is rarely new, and it costs as
// much as several short ones.
constexpr int kMaxSteps = 64;

// Operations the script starts and does not wait for, as the window's buttons do: at most one
// per step, the first connect and the last close.
struct Started {
    static constexpr std::size_t kMost = kMaxSteps + 2;
    Started() { tasks.reserve(kMost); }
    std::vector<QCoro::Task<>> tasks;
    std::array<bool, kMost> done{};
    template <typename T>
    const bool* Add(QCoro::Task<T> work) {
        bool* flag = &done[tasks.size()];
        tasks.push_back(Marked(std::move(work), flag));
        return flag;
    }
    bool AllDone() const {
        return std::all_of(done.begin(), done.begin() + tasks.size(), [](bool d) { return d; });
    }
};

struct Observed {
    QString password;
    const bool* left = nullptr;  // Back has completed
    int changesAfterLeft = 0;
    bool passwordShown = false;
    bool Left() const { return left && *left; }
    void See(const QString& text) {
        passwordShown = passwordShown || (!password.isEmpty() && text.contains(password));
    }
};

// Made once: every input brings the same device into range, and copying it shares its lists.
const sim::DeviceSpec& Monitor() {
    static const sim::DeviceSpec monitor = [] {
        sim::DeviceSpec spec;
        spec.id = kDevice;
        spec.name = QStringLiteral("QX-1047");
        spec.paired = true;
        spec.accessPoints = sim::SimulatedBluetooth::DemoAccessPoints();
        return spec;
    }();
    return monitor;
}

constexpr std::array<Op, 8> kGattOps{Op::FromId,
                                     Op::DeviceRequestAccess,
                                     Op::GetServicesForUuid,
                                     Op::ServiceRequestAccess,
                                     Op::GetCharacteristicsForUuid,
                                     Op::Read,
                                     Op::Write,
                                     Op::WriteCccd};
constexpr std::array<std::int32_t, 5> kCodes{
    platform::hresult::DeviceNotAvailable, platform::hresult::AttWriteNotPermitted,
    platform::hresult::AttInvalidPdu, platform::hresult::AccessDenied, platform::hresult::Fail};

// A fault of any kind, on one operation, for a few calls or all, on one UUID or on any.
sim::Fault MakeFault(FuzzReader& script) {
    const std::uint8_t kind = script.Byte();
    const std::uint8_t extra = script.Byte();
    sim::Fault fault;
    switch (kind % 6) {
        case 0:
            fault.raise = kCodes[extra % kCodes.size()];
            break;
        case 1:
            fault.returnNothing = true;
            break;
        case 2:
            fault.status = GattCommunicationStatus(1 + extra % 3);
            break;
        case 3:
            fault.access = platform::DeviceAccessStatus(extra % 4);
            break;
        case 4:
            break;  // a delay alone
        case 5:
            fault.status = GattCommunicationStatus::Success;
            break;
    }
    // A reply a little late, now and then: before or after the session's deadlines.
    fault.times = (kind >> 5) == 7 ? -1 : 1 + (kind >> 5) % 3;
    if ((kind >> 3) % 4 == 3) {
        fault.delayMs = 1 + (extra >> 6);
        fault.times = 1;  // a delay on every call would make the whole input slow
    }
    return fault;
}

std::shared_ptr<sim::SimulatedBluetooth> simulator;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    qputenv("QT_LOGGING_RULES", "*.debug=false;*.info=false");
    QCoreApplication::setEventDispatcher(new FuzzDispatcher);
    static QCoreApplication application(*argc, *argv);
    simulator = std::make_shared<sim::SimulatedBluetooth>(sim::Timing::Instant(),
                                                          sim::SimulatedBluetooth::Thread::Caller);
    simulator->KeepOperationLog(false);
    platform::SetBluetoothBackend(simulator);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzReader script(data, size);
    const std::array<QUuid, 5> characteristics{
        protocol::Utilities::ConvertShortToUuid(profile::BatteryLevelCharacteristic),
        profile::WifiStatusCharacteristic, profile::WifiScannerStateCharacteristic,
        profile::WifiScannerApListCharacteristic, profile::WifiConfigCharacteristic};
    const std::array<QUuid, 2> services{
        protocol::Utilities::ConvertShortToUuid(profile::BatteryService),
        profile::LaunchMonitorService};

    // The device's own pace: replies at once, and a scan or a join that may take a moment. A
    // millisecond is enough to reorder what the device says against what the operator does.
    const std::uint8_t pace = script.Byte();
    sim::Timing timing;
    timing.scanMs = pace & 1;
    timing.joinMs = (pace >> 1) & 1;
    // One simulator for every input, its neighbourhood laid anew. It raises its events on this
    // thread, between passes of the loop, so each still comes from outside any call the session
    // made, as a platform thread's would; the session hands every one to the main thread all the
    // same. A thread of its own cost a switch per event, about half of an execution.
    const std::shared_ptr<sim::SimulatedBluetooth> sim = simulator;
    // Delays cost no real time: the loop skips ahead to what is due next.
    const Elsewhere other{[&sim] { return sim->Idle(); }, [&sim] { return sim->NextDue(); },
                          [&sim](auto by) { sim->Advance(by); },
                          [&sim] {
                              sim->RunDue();
                          }};
    const Elsewhere* idle = &other;
    Settle(idle);  // anything still due from the previous input
    sim->SetTiming(timing);
    sim->ClearFaults();
    sim->SetRadioOn(true);
    sim->AddDevice(Monitor());
    const std::uint8_t shape = script.Byte();
    for (std::size_t i = 0; i < characteristics.size(); ++i) {
        if (shape & (1u << i)) {
            sim->DuplicateCharacteristic(kDevice, characteristics[i]);
        }
    }

    auto observed = std::make_shared<Observed>();
    // Outlives the session, whose signals read whether Back has completed.
    Started started;
    {
        auto session = Session::Create();
        // Deadlines of a few milliseconds, so that a script can outwait them.
        const std::uint8_t patience = script.Byte();
        provisioning::Timings timings;
        timings.statusPoll = std::chrono::milliseconds(1 + (patience & 1));
        timings.joinResult = std::chrono::milliseconds(1 + ((patience >> 1) & 3));
        timings.scanResult = std::chrono::milliseconds(1 + ((patience >> 3) & 3));
        session->SetTimings(timings);
        const auto changed = [observed] {
            observed->changesAfterLeft += observed->Left() ? 1 : 0;
        };
        QObject::connect(
            session.get(), &Session::Message, session.get(),
            [observed](const QString& text, provisioning::MessageKind) { observed->See(text); });
        QObject::connect(session.get(), &Session::BusyChanged, session.get(),
                         [observed](bool, const QString& text) { observed->See(text); });
        QObject::connect(session.get(), &Session::BatteryLevelChanged, session.get(), changed);
        QObject::connect(session.get(), &Session::WifiStatusChanged, session.get(), changed);
        QObject::connect(session.get(), &Session::NetworksChanged, session.get(), changed);

        bool leaving = false;  // Back was pressed: the page is gone and does nothing more
        bool radioOn = true;
        bool inRange = true;
        started.Add(session->Connect(kDevice));
        Settle(idle);
        for (int step = 0; step < kMaxSteps && !script.AtEnd(); ++step) {
            const std::uint8_t which = script.Byte();
            const QUuid characteristic = characteristics[which % characteristics.size()];
            switch (script.Byte() % 13) {
                case 0:
                    sim->Notify(kDevice, characteristic, script.Bytes(64));
                    break;
                case 1:
                    sim->SetValue(kDevice, characteristic, script.Bytes(64));
                    break;
                case 2:
                    if (!leaving) {
                        started.Add(session->Scan());
                    }
                    break;
                case 3: {
                    const QString ssid = QString::fromUtf8(script.Bytes(40));
                    // Marked so that it cannot turn up in a message by chance.
                    observed->password =
                        QStringLiteral("pw#%1#secret").arg(script.Byte(), 2, 16, QLatin1Char('0'));
                    if (!leaving) {
                        started.Add(
                            session->Join(protocol::TypedNetwork(ssid), observed->password));
                    }
                    break;
                }
                case 4:
                    if (!leaving) {
                        leaving = true;
                        observed->left = started.Add(session->Close());
                    }
                    break;
                case 5: {
                    const Op op = kGattOps[script.Byte() % kGattOps.size()];
                    const sim::Fault fault = MakeFault(script);
                    sim->Inject(op, fault, which & 0x80 ? characteristic.toString() : QString());
                    break;
                }
                case 6:
                    if (!leaving) {
                        started.Add(session->Connect(kDevice));
                    }
                    break;
                case 7:
                    if (inRange) {
                        sim->RemoveDevice(kDevice);
                    } else {
                        sim->AddDevice(Monitor());
                    }
                    inRange = !inRange;
                    break;
                case 8:
                    if (which & 0x40) {
                        sim->RemoveService(kDevice, services[which % services.size()]);
                    } else {
                        sim->RemoveCharacteristic(kDevice, characteristic);
                    }
                    break;
                case 9:
                    radioOn = !radioOn;
                    sim->SetRadioOn(radioOn);
                    break;
                case 10:
                    RunFor(1 + which % 2, idle);
                    break;
                case 11:
                    sim->ClearFaults();
                    break;
                case 12:
                    sim->SetCharacteristicProperties(
                        kDevice, characteristic,
                        platform::GattCharacteristicProperties(script.Byte()));
                    break;
            }
            Settle(idle);  // what the device raised arrives and is handled
            FUZZ_CHECK(!observed->passwordShown);
            FUZZ_CHECK(observed->changesAfterLeft == 0);
        }
        if (!leaving) {
            observed->left = started.Add(session->Close());
        }
        // Leaving ends every wait the operations were in, once their deadlines have passed. On a
        // loaded machine the simulator's thread may not have run for a while: what it has in
        // hand still counts as waiting, up to a second of real time.
        QElapsedTimer elapsed;
        elapsed.start();
        for (int skips = 0; !started.AllDone() && skips < 1000 && elapsed.elapsed() < 1000;
             ++skips) {
            Settle(idle);
            if (!started.AllDone() && !SkipAhead(idle) && sim->Idle()) {
                break;
            }
        }
        FUZZ_CHECK(started.AllDone());
        FUZZ_CHECK(!observed->passwordShown);
    }
    Settle(idle);
    DeleteReleased();
    // A session that is gone holds no link, whatever its teardown met.
    Settle(idle);
    FUZZ_CHECK(sim->OpenDevices() == 0);
    return 0;
}
