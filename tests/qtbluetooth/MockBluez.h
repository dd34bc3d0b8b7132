#pragma once

// Test side of the mock BlueZ (tests/mockbluez): runs the test process on a private bus with the
// mock on it, and steers the mock through its control interface.

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMetaType>
#include <QDBusReply>
#include <QList>
#include <QString>
#include <QStringList>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace mockbluez {

inline const QString WifiStatus = QStringLiteral("c8b2aecd-3266-4048-bdba-62688965d9ad");
inline const QString ScannerState = QStringLiteral("25c0219e-ff57-4f5b-a707-b9a99a53933e");
inline const QString WifiConfig = QStringLiteral("6451f76c-f65e-4859-b71b-02e876671065");
inline const QString BatteryLevel = QStringLiteral("00002a19-0000-1000-8000-00805f9b34fb");
inline const QString LaunchMonitor = QStringLiteral("C0:FF:EE:00:10:47");  // "QX-1047", unpaired
inline const QString PairedLaunchMonitor = QStringLiteral("C0:FF:EE:00:22:10");  // "QX-2210"

// Qt reads the bus address and the BlueZ version once per process, so the whole test process
// runs under the fixture script: when not already there, it starts itself again under it. The
// fixture marks the environment, starts the bus and the mock, and stops both afterwards.
inline void RunUnderMock(char** argv) {
    if (qEnvironmentVariableIsSet("QXPROV_MOCKBLUEZ")) {
        return;
    }
    setenv("QXPROV_MOCKBLUEZ", "1", 1);
    std::vector<char*> args{const_cast<char*>("/usr/bin/python3"),
                            const_cast<char*>(QXPROV_MOCKBLUEZ_FIXTURE), const_cast<char*>("--")};
    for (char** arg = argv; *arg; ++arg) {
        args.push_back(*arg);
    }
    args.push_back(nullptr);
    execv(args[0], args.data());
    std::perror("cannot start the mock BlueZ fixture");
    std::exit(1);
}

class Control {
public:
    Control()
        : iface_(QStringLiteral("org.qxprov.MockBluez"), QStringLiteral("/org/qxprov/mock"),
                 QStringLiteral("org.qxprov.MockBluez1"), QDBusConnection::systemBus()) {
        qDBusRegisterMetaType<QList<QByteArray>>();
    }

    bool Reset() { return Ok(iface_.call(QStringLiteral("Reset"))); }
    // op: Pair, Connect, ReadValue, WriteValue, StartNotify, StopNotify, StartDiscovery,
    // GetManagedObjects (target "resolved": while a device has its services resolved).
    bool InjectError(const QString& op, const QString& target, const QString& name,
                     int times = -1) {
        return Ok(iface_.call(QStringLiteral("InjectError"), op, target, name, times));
    }
    // The same, with the first `skip` matching calls let through.
    bool InjectErrorAfter(const QString& op, const QString& target, const QString& name, int skip,
                          int times = -1) {
        return Ok(iface_.call(QStringLiteral("InjectErrorAfter"), op, target, name, skip, times));
    }
    bool SetPowered(bool on) { return Ok(iface_.call(QStringLiteral("SetPowered"), on)); }
    bool SetReplyDelay(int ms) { return Ok(iface_.call(QStringLiteral("SetReplyDelay"), ms)); }
    // One more unpaired launch monitor, found by the next discovery.
    bool AddLaunchMonitor(const QString& address, const QString& name) {
        return Ok(iface_.call(QStringLiteral("AddLaunchMonitor"), address, name));
    }
    // Once the device has taken a write to `uuid`, before it tells anything of it: "drop", it
    // leaves radio range; "poweroff", the adapter goes off.
    bool AfterWrite(const QString& address, const QString& uuid, const QString& what) {
        return Ok(iface_.call(QStringLiteral("AfterWrite"), address, uuid, what));
    }
    // The networks every launch monitor sees, by their names' bytes (WPA2, "correct horse").
    bool SetNetworks(const QList<QByteArray>& names) {
        return Ok(iface_.call(QStringLiteral("SetNetworks"), QVariant::fromValue(names)));
    }
    bool Rename(const QString& address, const QString& name) {
        return Ok(iface_.call(QStringLiteral("Rename"), address, name));
    }
    // GATT answers, connections and pairings wait until released, then go out in request order.
    bool HoldReplies(bool on) { return Ok(iface_.call(QStringLiteral("HoldReplies"), on)); }
    bool ReleaseReplies() { return Ok(iface_.call(QStringLiteral("ReleaseReplies"))); }
    // The device leaves radio range while connected.
    bool DropLink(const QString& address) {
        return Ok(iface_.call(QStringLiteral("DropLink"), address));
    }
    // A crowd of `count` devices arrives, then reports a new signal strength every
    // `intervalMs`, `rounds` times.
    bool Storm(int count, int rounds, int intervalMs) {
        return Ok(iface_.call(QStringLiteral("Storm"), count, rounds, intervalMs));
    }
    bool Notify(const QString& address, const QString& uuid, const QByteArray& value) {
        return Ok(iface_.call(QStringLiteral("Notify"), address, uuid, value));
    }
    QList<QByteArray> Written(const QString& address, const QString& uuid) {
        QDBusReply<QList<QByteArray>> reply = iface_.call(QStringLiteral("Written"), address, uuid);
        return reply.isValid() ? reply.value() : QList<QByteArray>{};
    }
    bool Notifying(const QString& address, const QString& uuid) {
        QDBusReply<bool> reply = iface_.call(QStringLiteral("Notifying"), address, uuid);
        return reply.isValid() && reply.value();
    }
    bool Connected(const QString& address) {
        QDBusReply<bool> reply = iface_.call(QStringLiteral("Connected"), address);
        return reply.isValid() && reply.value();
    }
    QStringList Calls() {
        QDBusReply<QStringList> reply = iface_.call(QStringLiteral("Calls"));
        return reply.isValid() ? reply.value() : QStringList{};
    }
    int CountCalls(const QString& prefix) {
        int count = 0;
        for (const QString& call : Calls()) {
            count += call.startsWith(prefix) ? 1 : 0;
        }
        return count;
    }

private:
    static bool Ok(const QDBusMessage& reply) {
        if (reply.type() == QDBusMessage::ErrorMessage) {
            qWarning().noquote() << "mock BlueZ:" << reply.errorName() << reply.errorMessage();
            return false;
        }
        return true;
    }
    QDBusInterface iface_;
};

}  // namespace mockbluez
