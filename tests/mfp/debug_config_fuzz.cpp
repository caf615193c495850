// Fuzz target: the multifunction driver's log configuration, whole.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "os/debug_config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::FILE* f = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (!f) return 0;
    ksmfp::DebugSettings settings;
    ksmfp::parseDebugConfig(f, settings);
    std::fclose(f);
    return 0;
}
