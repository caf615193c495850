/*
 * Turns each full group of eight grey bytes into one output byte; for example 0, 200, 127, 128 and
 * four 255s give 0xA0.
 */
#include "convert/gray_to_bw.h"

namespace {
constexpr std::uint8_t kThreshold = 128;
}

void GrayToBW(const std::uint8_t* src, std::uint8_t* dst, std::uint32_t pixels, std::uint32_t) {
    const std::uint32_t whole = pixels / 8;
    for (std::uint32_t b = 0; b < whole; ++b) {
        std::uint8_t out = 0;
        const std::uint8_t* p = src + 8u * b;
        for (int bit = 0; bit < 8; ++bit)
            if (p[bit] < kThreshold) out |= static_cast<std::uint8_t>(0x80u >> bit);
        dst[b] = out;
    }
}
