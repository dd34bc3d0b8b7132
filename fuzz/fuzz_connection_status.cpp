/*
 * Checks that only a value of exactly three bytes decodes to a status.
 */
#include "fuzz/FuzzInput.h"
#include "protocol/Codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const char* const texts[] = {"Idle", "Connecting", "Connected", "Failed to Connect",
                                        "Error"};
    const auto status = protocol::DecodeConnectionStatus(FuzzValue(data, size));
    FUZZ_CHECK(status.has_value() == (size == 3));
    if (status) {
        // The upper four bits are ignored: 0x12 gives 2, Connected. Codes 5 to 15 read as Unknown.
        const int code = data[0] & 0x0F;
        FUZZ_CHECK(status->code == code);
        FUZZ_CHECK(status->text == QLatin1String(code < 5 ? texts[code] : "Unknown"));
        FUZZ_CHECK(status->Final() == (code != 1));
    }
    return 0;
}
