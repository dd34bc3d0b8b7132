/*
 * Checks network names and passwords against Wi-Fi's length rules and words each refusal; an empty
 * string means there is nothing to object to. The yes-or-no decision on a password sits in Takes,
 * which PasswordProblem asks before the network's security matters and Refusal asks once it is
 * known. Rule puts the same limits into words, so a limit changed in one must be changed in the
 * other. Nothing is stored between calls, so they can come in any order.
 */
#include "provisioning/WifiRules.h"

#include <algorithm>
#include <cctype>

namespace provisioning {
namespace {

using protocol::BleWifiSecurityType;

// True for an empty array too, so callers test the length first. The cast matters because isxdigit
// is undefined for negative values, which bytes beyond ASCII become where char is signed.
bool Hex(const QByteArray& bytes) {
    return std::all_of(bytes.cbegin(), bytes.cend(),
                       [](char c) { return std::isxdigit(uchar(c)); });
}

}  // namespace

QString WifiRules::Length(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    // The UTF-8 and UTF-16 sizes agree only for pure ASCII: "é" is one unit but two bytes, so it
    // is reported in bytes.
    return bytes.size() == text.size() ? tr("%1 characters").arg(bytes.size())
                                       : tr("%1 bytes in UTF-8").arg(bytes.size());
}

QString WifiRules::SsidProblem(const QString& ssid) {
    if (ssid.toUtf8().size() <= kMaxSsidBytes) {
        return {};
    }
    // Both values go into one arg call, so a "%2" inside the name is not taken for a placeholder.
    return tr("The network name '%1' has %2: a Wi-Fi network's name has at most 32 bytes.")
        .arg(ssid, Length(ssid));
}

bool WifiRules::Takes(BleWifiSecurityType security, const QString& password) {
    const QByteArray bytes = password.toUtf8();
    const qsizetype n = bytes.size();
    switch (security) {
        case BleWifiSecurityType::None:
            return n == 0;
        case BleWifiSecurityType::WEP:
            // Ten bytes pass only as hexadecimal digits: "12345abcde" does, "12345abcdz" does not.
            return n == 5 || n == 13 || ((n == 10 || n == 26) && Hex(bytes));
        case BleWifiSecurityType::WPA1:
        case BleWifiSecurityType::WPA2:
        case BleWifiSecurityType::WPA3:
            return (n >= 8 && n <= 63) || (n == 64 && Hex(bytes));
    }
    // A security the device names by a number of its own: nothing to go by.
    return n <= kMaxPasswordBytes;
}

QString WifiRules::Rule(BleWifiSecurityType security) {
    switch (security) {
        case BleWifiSecurityType::None:
            return tr("An open network takes no password.");
        case BleWifiSecurityType::WEP:
            return tr("WEP networks take 5 or 13 characters, or 10 or 26 hexadecimal digits.");
        case BleWifiSecurityType::WPA1:
        case BleWifiSecurityType::WPA2:
        case BleWifiSecurityType::WPA3:
            return tr("%1 networks take 8 to 63 characters, or 64 hexadecimal digits.")
                .arg(protocol::SecurityTypeName(security));
    }
    return tr("Its password has at most 64 bytes.");
}

QString WifiRules::PasswordProblem(const QString& password, const QString& what, bool force) {
    if (password.toUtf8().size() > kMaxPasswordBytes) {
        return tr("%1 has %2: no Wi-Fi network takes more than 64 (63 characters, or 64 "
                  "hexadecimal digits).")
            .arg(what, Length(password));
    }
    // WPA2 stands for WPA1 and WPA3, which share its case in Takes. Seven bytes fail both entries,
    // five pass as WEP. `force` skips this test but not the size limit above.
    const auto secured = {BleWifiSecurityType::WEP, BleWifiSecurityType::WPA2};
    if (force || password.isEmpty() ||
        std::any_of(secured.begin(), secured.end(),
                    [&](BleWifiSecurityType security) { return Takes(security, password); })) {
        return {};
    }
    return tr("%1 has %2, which no secured network takes: WPA1, WPA2 and WPA3 networks take 8 to "
              "63 characters or 64 hexadecimal digits, WEP networks 5 or 13 characters or 10 or 26 "
              "hexadecimal digits, and an open network none. --force sends it anyway.")
        .arg(what, Length(password));
}

QString WifiRules::Refusal(const QString& ssid, BleWifiSecurityType security,
                           const QString& password, bool given) {
    // A password given for an open network is no refusal; OpenNetworkNote has the words for that
    // case.
    if (Takes(security, password) || !Secured(security)) {
        return {};
    }
    const QString network = protocol::SecurityTypeName(security);
    // Tested before emptiness, since a password not given is empty as well and would get the wrong
    // message.
    if (!given) {
        return tr("'%1' is a %2 network and no password was given: use --password-file, "
                  "--password-stdin or QXPROV_PASSWORD.")
            .arg(ssid, network);
    }
    if (password.isEmpty()) {
        return tr("'%1' is a %2 network and the password is empty. %3")
            .arg(ssid, network, Rule(security));
    }
    return tr("'%1' is a %2 network and the password has %3. %4 --force sends it anyway.")
        .arg(ssid, network, Length(password), Rule(security));
}

QString WifiRules::OpenNetworkNote(const QString& ssid) {
    return tr("'%1' is an open network: the password is not sent (--force sends it).").arg(ssid);
}

}  // namespace provisioning
