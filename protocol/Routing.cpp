/*
 * Compares a characteristic's UUID with three known ones in turn and names the decoder for its
 * value; the access-point list and configuration characteristics match none and end as Drop.
 */
#include "protocol/Routing.h"

#include "protocol/GattProfile.h"

namespace protocol {

ValueRoute RouteForCharacteristic(const QUuid& characteristicUuid) {
    if (characteristicUuid == Utilities::ConvertShortToUuid(profile::BatteryLevelCharacteristic)) {
        return ValueRoute::BatteryLevel;
    }
    if (characteristicUuid == profile::WifiStatusCharacteristic) {
        return ValueRoute::ConnectionStatus;
    }
    if (characteristicUuid == profile::WifiScannerStateCharacteristic) {
        return ValueRoute::ScannerState;
    }
    return ValueRoute::Drop;
}

}  // namespace protocol
