#pragma once

#include <QString>

#include <cstdint>

namespace protocol {

// The security type byte of an access-point record. Any other byte value is kept as it came.
enum class BleWifiSecurityType : std::int32_t { None = 0, WEP = 1, WPA1 = 2, WPA2 = 3, WPA3 = 4 };

// The mode byte of a connection configuration.
enum class WifiMode : std::uint8_t { AccessPoint = 0, Client = 1 };

// The member's name, or the decimal number of a value that has no name.
QString SecurityTypeName(BleWifiSecurityType security);

// The signal bars (1..5) of an access point's quality number: quality / 20, kept within 1..5.
int SignalBarsFor(int quality);

}  // namespace protocol
