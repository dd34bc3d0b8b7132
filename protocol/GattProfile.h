#pragma once

#include <QUuid>

#include <cstdint>

namespace protocol {

class Utilities {
public:
    // The Bluetooth SIG base UUID with the low 16 bits of its first group replaced by `shortUuid`.
    static QUuid ConvertShortToUuid(std::uint16_t shortUuid);
};

// The launch monitor's GATT profile.
namespace profile {
inline const QUuid LaunchMonitorService{QStringLiteral("9C03DEC0-2C97-4662-986D-05477DB42162")};
inline const QUuid WifiStatusCharacteristic{QStringLiteral("C8B2AECD-3266-4048-BDBA-62688965D9AD")};
inline const QUuid WifiScannerApListCharacteristic{
    QStringLiteral("E95324AB-F236-4D9C-92FF-3395A955A953")};
inline const QUuid WifiScannerStateCharacteristic{
    QStringLiteral("25C0219E-FF57-4F5B-A707-B9A99A53933E")};
inline const QUuid WifiConfigCharacteristic{QStringLiteral("6451F76C-F65E-4859-B71B-02E876671065")};
inline constexpr std::uint16_t BatteryService = 0x180F;
inline constexpr std::uint16_t BatteryLevelCharacteristic = 0x2A19;
}  // namespace profile

}  // namespace protocol
