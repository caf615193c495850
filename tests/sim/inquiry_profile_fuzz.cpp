// Fuzz target: the inquiry profile parser on arbitrary text.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "zod50/inquiry_profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    try {
        auto p = emu::zod::InquiryProfile::fromText(std::string(reinterpret_cast<const char*>(data), size));
        (void)p.longestPage(300);
        // The same device restated in other units: every field it rescales
        // may hold anything.
        p.setBaseResolution(600);
        (void)p.inWindowUnits(p.feederMaxLength() + p.feederOverscan(true));
    } catch (const std::runtime_error&) {
    }
    return 0;
}
