#pragma once

// The launch monitor's value formats, as pure functions over the bytes. Nothing here posts
// messages or touches the page: callers decide what a decoded (or malformed) value means there.

#include "protocol/WifiTypes.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace protocol {

// --- Connection status: exactly 3 bytes; the code is the low four bits of byte 0 ---------------

// What the launch monitor says of its own Wi-Fi connection. Codes 5 to 15 are all Unknown.
enum class ConnectionState : int {
    Idle = 0,
    Connecting = 1,
    Connected = 2,
    FailedToConnect = 3,
    Error = 4,
    Unknown = 5,
};

ConnectionState ConnectionStateFor(int code);
// "Idle", "Connecting", "Connected", "Failed to Connect", "Error" or "Unknown".
QString ConnectionStateText(ConnectionState state);
// Whether the state ends a wait for the device: every state but Connecting does.
constexpr bool IsFinal(ConnectionState state) {
    return state != ConnectionState::Connecting;
}

struct ConnectionStatus {
    int code = 0;  // 0..15
    ConnectionState state = ConnectionState::Idle;
    QString text;  // ConnectionStateText(state)
    bool Final() const { return IsFinal(state); }
};

// Empty when the value is malformed (not exactly 3 bytes).
std::optional<ConnectionStatus> DecodeConnectionStatus(const QByteArray& value);

// --- Battery level: exactly 1 byte, the charge in percent, not clamped -------------------------

struct BatteryLevel {
    int percent = 0;  // 0..255
    QString text;     // decimal digits followed by "%"
};

// Empty when the value is malformed (not exactly 1 byte).
std::optional<BatteryLevel> DecodeBatteryLevel(const QByteArray& value);

// --- Scanner state: the code is the low three bits of byte 0 ------------------------------------

enum class ScannerEvent { None, Scanning, ScanFinished, ScanFailed };

struct ScannerState {
    int code = 0;  // 0..7
    ScannerEvent event = ScannerEvent::None;
};

// Empty for an empty value, which means nothing.
std::optional<ScannerState> DecodeScannerState(const QByteArray& value);
ScannerEvent ScannerEventFor(int code);

// The scan request written to the scanner state characteristic.
QByteArray ScanRequest();

// --- Access-point list: records of name, 00, quality, security ---------------------------------

struct AccessPointRecord {
    QString ssid;      // the name as shown: UTF-8 when the bytes are valid UTF-8, else one
                       // character per byte; never empty
    int quality = 0;   // 0..255
    int security = 0;  // 0..255, a BleWifiSecurityType value that may have no name
    QByteArray name;   // the name's bytes exactly as listed, written back for this network

    bool operator==(const AccessPointRecord&) const = default;
};

// A network named by the operator rather than listed by the device (a hidden network): its
// name's bytes are the UTF-8 of what was typed.
AccessPointRecord TypedNetwork(const QString& name);

// How a listed name is shown: UTF-8 when `bytes` are valid UTF-8, one character per byte
// otherwise, so every name shows and none is turned into replacement characters.
QString DisplayName(const QByteArray& bytes);

// The text starting at `position`: bytes up to a 00 byte or the end of `value`, each byte the
// character of the same code. Afterwards `position` is one past the terminator, or one past the
// end when the text ran to the end; it never decreases and nothing outside `value` is read.
QString ReadString(const QByteArray& value, qsizetype& position);

// The records in their order, up to the first empty name or the end of the value. A missing
// quality or security byte counts as 0. Of records with the same name bytes only the first is
// kept.
QList<AccessPointRecord> DecodeAccessPointList(const QByteArray& value);

// --- Connection configuration -------------------------------------------------------------------

// 01, the name in UTF-8, 00, the password in UTF-8, 00. Neither text is trimmed or checked.
QByteArray EncodeClientConfiguration(const QString& ssid, const QString& password);
// 00 00 00.
QByteArray EncodeAccessPointConfiguration();
// The value for `mode`; the texts are used in client mode only.
QByteArray EncodeConnectionConfiguration(WifiMode mode, const QString& ssid,
                                         const QString& password);
// The same with the name given as bytes, sent as they are: a network picked from the device's
// list goes back exactly as the device listed it, whatever its encoding.
QByteArray EncodeConnectionConfigurationForName(WifiMode mode, const QByteArray& ssid,
                                                const QString& password);

// The configuration value read from the device has no fixed layout: nothing in it is read.
inline void ParseConnectionConfiguration(const QByteArray& /*value*/) {}

}  // namespace protocol
