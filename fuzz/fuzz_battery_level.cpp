/*
 * Checks that only a value of exactly one byte decodes, and that its percentage is not capped: 200
 * reads as "200%".
 */
#include "fuzz/FuzzInput.h"
#include "protocol/Codecs.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto level = protocol::DecodeBatteryLevel(FuzzValue(data, size));
    FUZZ_CHECK(level.has_value() == (size == 1));
    if (level) {
        FUZZ_CHECK(level->percent == data[0]);
        FUZZ_CHECK(level->text.toStdString() == std::to_string(data[0]) + "%");
    }
    return 0;
}
