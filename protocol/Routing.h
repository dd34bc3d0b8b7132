#pragma once

#include <QUuid>

namespace protocol {

// Which decoder a notified value goes to, decided by its characteristic's UUID alone.
enum class ValueRoute { BatteryLevel, ConnectionStatus, ScannerState, Drop };

// Battery level first (whatever service carries it), then connection status, then scanner
// state; any other characteristic's value is dropped.
ValueRoute RouteForCharacteristic(const QUuid& characteristicUuid);

}  // namespace protocol
