#pragma once

#include "protocol/WifiTypes.h"

#include <QCoreApplication>
#include <QString>

namespace provisioning {

// What a Wi-Fi network takes, checked before anything is sent: a launch monitor given a value
// that no network takes only finds out after a join's whole wait, and reports a wrong password.
// Lengths are UTF-8 bytes, as the device receives them.
class WifiRules {
    Q_DECLARE_TR_FUNCTIONS(provisioning::WifiRules)

public:
    static constexpr int kMaxSsidBytes = 32;
    static constexpr int kMaxPasswordBytes = 64;

    // Why `ssid` cannot be sent (longer than a network's name can be); empty when it can.
    static QString SsidProblem(const QString& ssid);
    // Why no network takes `password` at all, whatever its security: longer than 64 bytes, or
    // (unless `force`) of a length that no secured network takes. An empty one may be for an
    // open network. `what` names it ("The password", "The password in FILE"). Empty when fine.
    static QString PasswordProblem(const QString& password, const QString& what, bool force);
    // Whether a network of `security` takes `password`.
    static bool Takes(protocol::BleWifiSecurityType security, const QString& password);
    // What a network of `security` takes, in words ("WPA2 networks take ...").
    static QString Rule(protocol::BleWifiSecurityType security);
    static bool Secured(protocol::BleWifiSecurityType security) {
        return security != protocol::BleWifiSecurityType::None;
    }
    // Why the network `ssid` of `security`, as a device listed it, does not take `password`;
    // empty when it does. `given`: whether a password was given at all (else it is empty).
    static QString Refusal(const QString& ssid, protocol::BleWifiSecurityType security,
                           const QString& password, bool given);
    // Said when a password given for an open network is left out.
    static QString OpenNetworkNote(const QString& ssid);
    // "5 characters", or for text beyond ASCII "7 bytes in UTF-8".
    static QString Length(const QString& text);
};

}  // namespace provisioning
