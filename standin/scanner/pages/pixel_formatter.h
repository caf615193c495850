// Turns rendered RGB lines into the data a window asks for: colour 24 bit
// pixel-interleaved, grey 8 bit, or one bit per pixel (MSB first, 1 = black)
// by threshold, ordered halftone or error diffusion; the host's gamma tables
// are applied first.
#ifndef KS_SIM_PIXEL_FORMATTER_H
#define KS_SIM_PIXEL_FORMATTER_H

#include <array>
#include <cstdint>
#include <vector>

#include "zod50/scan_window.h"

namespace emu::zod {

struct GammaTables {
    std::array<std::array<uint8_t, 256>, 3> channel;
    GammaTables();
    bool identity() const;
};

class PixelFormatter {
public:
    PixelFormatter(const ScanWindow& window, const GammaTables& gamma);

    // Grey 8-bit samples of the window's mode (channel choice and gamma applied).
    std::vector<uint8_t> grey(const uint8_t* rgb, uint32_t pixels, uint32_t lines) const;
    // Raw data of the window's mode; rgb is taken over (and reused) for colour.
    std::vector<uint8_t> raw(std::vector<uint8_t>&& rgb, uint32_t pixels, uint32_t lines) const;
    // RGB with gamma applied, in place.
    void applyGamma(std::vector<uint8_t>& rgb) const;

private:
    std::vector<uint8_t> pack(const std::vector<uint8_t>& grey, uint32_t pixels, uint32_t lines) const;

    ScanWindow window_;
    GammaTables gamma_;
};

}  // namespace emu::zod

#endif
