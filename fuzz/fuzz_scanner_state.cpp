/*
 * Feeds the fuzzer's bytes to the scanner-state decoder and compares the outcome with a separate
 * reading of the first byte's low three bits.
 */
#include "fuzz/FuzzInput.h"
#include "protocol/Codecs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using protocol::ScannerEvent;
    const auto state = protocol::DecodeScannerState(FuzzValue(data, size));
    FUZZ_CHECK(state.has_value() == (size > 0));
    if (state) {
        // The check above ties a state to size > 0, so data[0] exists; 0x0B gives code 3, hence
        // ScanFinished.
        const int code = data[0] & 0x07;
        FUZZ_CHECK(state->code == code);
        const ScannerEvent expected = code == 2   ? ScannerEvent::Scanning
                                      : code == 3 ? ScannerEvent::ScanFinished
                                      : code == 4 ? ScannerEvent::ScanFailed
                                                  : ScannerEvent::None;
        FUZZ_CHECK(state->event == expected);
    }
    return 0;
}
