/*
 * Widens a 16-bit Bluetooth number to a full UUID: 0x2A19 becomes
 * 00002a19-0000-1000-8000-00805f9b34fb.
 */
#include "protocol/GattProfile.h"

namespace protocol {

QUuid Utilities::ConvertShortToUuid(std::uint16_t shortUuid) {
    return QUuid(std::uint32_t(shortUuid), 0x0000, 0x1000, 0x80, 0x00, 0x00, 0x80, 0x5F, 0x9B, 0x34,
                 0xFB);
}

}  // namespace protocol
