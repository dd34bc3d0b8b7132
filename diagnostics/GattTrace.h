#pragma once

#include "platform/Gatt.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <memory>

// A trace of every GATT operation in the qxprov.gatt log category: operation, service and
// characteristic, status (or the failure raised) and the bytes. The password a connection
// configuration carries never reaches the trace.
namespace diagnostics {

// The bytes of a value as the trace shows them: count and hex. In a value of the connection
// configuration characteristic everything after the network name is replaced by a mark of its
// length, and a configuration of unknown layout (a read, say) is withheld whole.
QString DescribeValue(const QUuid& characteristic, const QByteArray& value);

// The device, wrapped so that each of its operations, and those of its services and
// characteristics, is traced. Returned unwrapped while the category is off.
std::shared_ptr<platform::BluetoothLEDevice> TraceGatt(
    std::shared_ptr<platform::BluetoothLEDevice> device);

// Makes every device opened from now on traced (platform::SetDeviceDecorator).
void InstallGattTrace();

}  // namespace diagnostics
