// Fuzz target: arbitrary command exchanges against the emulated ZOD50.
// Input: repeated {12-byte block, 2-byte data length, data}; data-in phases
// are read up to 64 KiB, the rest of an exchange is left to the device's
// own checks.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "zod50/scanner_device.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    emu::zod::Zod50Options o;
    o.sheets = 2;
    // Lower resolutions keep every page the fuzzer can ask for small.
    o.inquiryPatches.push_back({58, {0x00, 0x96, 0x00, 0x96, 0x00, 0x96}});
    emu::zod::ScannerDevice device(o);
    std::vector<uint8_t> in(65536);
    size_t at = 0;
    while (at + 14 <= size) {
        const uint8_t* block = data + at;
        size_t len = size_t(data[at + 12] << 8 | data[at + 13]);
        at += 14;
        if (len > size - at) len = size - at;
        auto start = device.command(block, 12);
        if (start.phase == emu::zod::DataPhase::In)
            device.dataIn(in.data(), start.length < in.size() ? size_t(start.length) : in.size());
        else if (start.phase == emu::zod::DataPhase::Out)
            device.dataOut(data + at, len);
        at += len;
        device.status();
    }
    return 0;
}
