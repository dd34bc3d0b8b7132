/*
 * Translates between the raw byte values exchanged with a device and the typed records and texts
 * the program works with. The status, battery and scanner decoders return no value when the length
 * is wrong, while the network list decoder takes what it can from a list that is cut short.
 * Network names travel both as readable text and as their exact bytes, so that a listed network
 * can be configured with the bytes it announced.
 */
#include "protocol/Codecs.h"

#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <limits>

namespace protocol {

// The texts stay English here (the command line prints them, and they are compared); the window
// translates them where it shows them, in the context "protocol".
QString SecurityTypeName(BleWifiSecurityType security) {
    switch (security) {
        case BleWifiSecurityType::None:
            return QStringLiteral(QT_TRANSLATE_NOOP("protocol", "None"));
        case BleWifiSecurityType::WEP:
            return QStringLiteral("WEP");
        case BleWifiSecurityType::WPA1:
            return QStringLiteral("WPA1");
        case BleWifiSecurityType::WPA2:
            return QStringLiteral("WPA2");
        case BleWifiSecurityType::WPA3:
            return QStringLiteral("WPA3");
    }
    return QString::number(std::int32_t(security));
}

// Integer division, then limited to 1 to 5: 39 gives 1, 40 gives 2, 100 gives 5, and a quality of
// 0 still shows one bar.
int SignalBarsFor(int quality) {
    return std::clamp(quality / 20, 1, 5);
}

// The code is cast directly, so the first five enumerators must keep the values 0 to 4.
ConnectionState ConnectionStateFor(int code) {
    return code >= 0 && code <= 4 ? ConnectionState(code) : ConnectionState::Unknown;
}

QString ConnectionStateText(ConnectionState state) {
    switch (state) {
        case ConnectionState::Idle:
            return QStringLiteral(QT_TRANSLATE_NOOP("protocol", "Idle"));
        case ConnectionState::Connecting:
            return QStringLiteral(QT_TRANSLATE_NOOP("protocol", "Connecting"));
        case ConnectionState::Connected:
            return QStringLiteral(QT_TRANSLATE_NOOP("protocol", "Connected"));
        case ConnectionState::FailedToConnect:
            return QStringLiteral(QT_TRANSLATE_NOOP("protocol", "Failed to Connect"));
        case ConnectionState::Error:
            return QStringLiteral(QT_TRANSLATE_NOOP("protocol", "Error"));
        case ConnectionState::Unknown:
            break;
    }
    return QStringLiteral(QT_TRANSLATE_NOOP("protocol", "Unknown"));
}

std::optional<ConnectionStatus> DecodeConnectionStatus(const QByteArray& value) {
    if (value.size() != 3) {
        return std::nullopt;
    }
    // Little-endian status word; only its lowest four bits, all in byte 0, carry the code.
    const auto word = quint16(quint8(value[0]) | (quint8(value[1]) << 8));
    // Bytes 12 00 00 make the word 0x0012 and so code 2; the third byte must be present but is not
    // read.
    const int code = word & 0x0F;
    const ConnectionState state = ConnectionStateFor(code);
    return ConnectionStatus{code, state, ConnectionStateText(state)};
}

std::optional<BatteryLevel> DecodeBatteryLevel(const QByteArray& value) {
    if (value.size() != 1) {
        return std::nullopt;
    }
    // A plain char may be signed; without the cast, byte 0x80 could read as -128.
    const int percent = quint8(value[0]);
    return BatteryLevel{percent, QString::number(percent) + QLatin1Char('%')};
}

ScannerEvent ScannerEventFor(int code) {
    switch (code) {
        case 2:
            return ScannerEvent::Scanning;
        case 3:
            return ScannerEvent::ScanFinished;
        case 4:
            return ScannerEvent::ScanFailed;
        default:
            return ScannerEvent::None;
    }
}

std::optional<ScannerState> DecodeScannerState(const QByteArray& value) {
    if (value.isEmpty()) {
        return std::nullopt;
    }
    // Only the low three bits count: 0x0A gives code 2, Scanning. Further bytes are ignored.
    const int code = quint8(value[0]) & 0x07;
    return ScannerState{code, ScannerEventFor(code)};
}

QByteArray ScanRequest() {
    return QByteArray(1, '\x01');
}

// Leaves the position after the terminator: "ab", NUL, "c" read from 0 gives "ab" and position 3.
// Without a terminator the position ends one past the size, so callers must check it before
// indexing. An empty result means either an empty string or the end of the data.
QString ReadString(const QByteArray& value, qsizetype& position) {
    const qsizetype size = value.size();
    qsizetype end = std::max<qsizetype>(position, 0);
    const qsizetype start = end;
    while (end < size && value[end] != '\0') {
        ++end;
    }
    // One past where collecting stopped; saturating so that the position never wraps around.
    position = end < std::numeric_limits<qsizetype>::max() ? end + 1 : end;
    if (start >= end) {
        return QString();
    }
    return QString::fromLatin1(value.constData() + start, end - start);
}

QString DisplayName(const QByteArray& bytes) {
    // Stateless makes a sequence cut off at the end count as an error instead of being kept for a
    // later call. A lone byte E9 therefore falls back to Latin-1 and shows as "é".
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError()) {
        return QString::fromLatin1(bytes);
    }
    return text;
}

AccessPointRecord TypedNetwork(const QString& name) {
    return AccessPointRecord{name, 0, 0, name.toUtf8()};
}

// Each entry is a name, NUL, a quality byte and a security byte; an empty name or the end of the
// data closes the list. 41 00 50 02 00 gives one network "A" with quality 80 and security 2. Bytes
// missing at the end read as 0.
QList<AccessPointRecord> DecodeAccessPointList(const QByteArray& value) {
    QList<AccessPointRecord> records;
    QSet<QByteArray> seen;
    qsizetype position = 0;
    const auto nextByte = [&]() -> int {
        return position < value.size() ? quint8(value[position++]) : 0;
    };
    for (;;) {
        // Latin-1 maps each byte to one character, so this gives back the name's exact bytes.
        QByteArray name = ReadString(value, position).toLatin1();
        if (name.isEmpty()) {
            break;
        }
        // Both bytes are read before the duplicate check, or the next pass would take a skipped
        // entry's quality for the start of a name. The first entry of a name wins.
        const int quality = nextByte();
        const int security = nextByte();
        if (seen.contains(name)) {
            continue;
        }
        seen.insert(name);
        // Braced initializers are evaluated left to right, so DisplayName reads the name before it
        // is moved from.
        records.append(AccessPointRecord{DisplayName(name), quality, security, std::move(name)});
    }
    return records;
}

QByteArray EncodeConnectionConfiguration(WifiMode mode, const QString& ssid,
                                         const QString& password) {
    // Unsuitable for a listed name that fell back to Latin-1: "é" from byte E9 would go out as C3
    // A9. Pass that name's bytes to the function below.
    return EncodeConnectionConfigurationForName(mode, ssid.toUtf8(), password);
}

// Client mode gives the mode byte, name, NUL, password, NUL; access point mode gives the mode byte
// and two NULs.
QByteArray EncodeConnectionConfigurationForName(WifiMode mode, const QByteArray& ssid,
                                                const QString& password) {
    QByteArray value(1, char(mode));
    if (mode == WifiMode::AccessPoint) {
        value.append('\0');
    } else if (mode == WifiMode::Client) {
        value.append(ssid);
        value.append('\0');
        value.append(password.toUtf8());
    }
    value.append('\0');
    return value;
}

QByteArray EncodeClientConfiguration(const QString& ssid, const QString& password) {
    return EncodeConnectionConfiguration(WifiMode::Client, ssid, password);
}

QByteArray EncodeAccessPointConfiguration() {
    return EncodeConnectionConfiguration(WifiMode::AccessPoint, QString(), QString());
}

}  // namespace protocol
