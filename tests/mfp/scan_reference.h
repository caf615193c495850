// Reference images for the scan tests: the emulated device's own page, and
// what the driver must make of it (black-and-white by threshold, bilinear
// scaling by the conversion rates), computed here over the whole page.
#ifndef KSMFP_TEST_SCAN_REFERENCE_H
#define KSMFP_TEST_SCAN_REFERENCE_H

#include <algorithm>
#include <cstdint>
#include <vector>

#include "gamma_tables.h"
#include "mfp_scan_window.h"
#include "page_stream.h"

namespace ksmfp::test {

// One side of a sheet as the device sends it with identity gamma tables
// (a feeder's sheet of the default width on the feeder's backing).
inline std::vector<std::uint8_t> devicePage(const emu::mfp::ScanWindow& w, unsigned sheet, unsigned side,
                                            std::uint64_t lines = UINT64_MAX) {
    emu::mfp::GammaTables gamma;
    emu::mfp::PageStream stream(w, gamma, sheet, w.length, emu::mfp::PlacementFor(w));
    std::vector<std::uint8_t> page;
    for (std::uint64_t y = 0; y < std::min<std::uint64_t>(lines, w.length); ++y) {
        std::vector<std::uint8_t> line = stream.makeLine(side, y);
        page.insert(page.end(), line.begin(), line.end());
    }
    return page;
}

// Dark (below 128) pixels set, leftmost pixel in the top bit, whole bytes.
inline std::vector<std::uint8_t> thresholdPage(const std::vector<std::uint8_t>& grey, std::uint32_t pixels,
                                               std::uint32_t lines) {
    std::vector<std::uint8_t> out(std::uint64_t(pixels / 8) * lines, 0);
    for (std::uint32_t y = 0; y < lines; ++y)
        for (std::uint32_t x = 0; x < pixels / 8 * 8; ++x)
            if (grey[std::uint64_t(y) * pixels + x] < 128) out[std::uint64_t(y) * (pixels / 8) + x / 8] |= 0x80u >> (x % 8);
    return out;
}

// Ordered dither: a pixel is set when darker than its cell of the 8 x 8
// threshold pattern (row by page line, column by pixel), whole bytes.
inline std::vector<std::uint8_t> halftonePage(const std::vector<std::uint8_t>& grey, std::uint32_t pixels,
                                              std::uint32_t lines, const std::uint8_t* pattern) {
    std::vector<std::uint8_t> out(std::uint64_t(pixels / 8) * lines, 0);
    for (std::uint32_t y = 0; y < lines; ++y)
        for (std::uint32_t x = 0; x < pixels / 8 * 8; ++x)
            if (grey[std::uint64_t(y) * pixels + x] < pattern[(y % 8) * 8 + x % 8])
                out[std::uint64_t(y) * (pixels / 8) + x / 8] |= 0x80u >> (x % 8);
    return out;
}

// Target pixel x of line y weighs source pixels ix, ix+1 of lines ly, ly+1
// (x * xRate and y * yRate in 1/256 steps); the last pixel and the last
// line of the source stand in for their missing neighbours.
inline std::vector<std::uint8_t> scaledPage(const std::vector<std::uint8_t>& src, std::uint32_t sw, std::uint32_t sh,
                                            unsigned bpp, std::uint32_t tw, std::uint32_t th, std::int64_t xRate,
                                            std::int64_t yRate) {
    std::vector<std::uint8_t> out;
    out.reserve(std::uint64_t(tw) * th * bpp);
    auto at = [&](std::uint64_t line, std::uint64_t px, unsigned k) -> std::uint32_t {
        return src[(line * sw + px) * bpp + k];
    };
    for (std::uint32_t y = 0; y < th; ++y) {
        std::uint64_t sy = std::uint64_t(y) * yRate;
        std::uint64_t ly = sy >> 8, fy = sy & 255;
        if (ly >= sh - 1u) ly = sh - 1u, fy = 0;
        std::uint64_t lb = std::min<std::uint64_t>(ly + 1, sh - 1u);
        for (std::uint32_t x = 0; x < tw; ++x) {
            std::uint64_t sx = std::uint64_t(x) * xRate;
            std::uint64_t ix = std::min<std::uint64_t>(sx >> 8, sw - 1u);
            std::uint64_t fx = ix == sw - 1u ? 0 : sx - 256 * ix;
            std::uint64_t ir = std::min<std::uint64_t>(ix + 1, sw - 1u);
            for (unsigned k = 0; k < bpp; ++k) {
                std::uint64_t t = (at(ly, ir, k) * fx + at(ly, ix, k) * (256 - fx)) >> 8;
                std::uint64_t b = (at(lb, ir, k) * fx + at(lb, ix, k) * (256 - fx)) >> 8;
                out.push_back(static_cast<std::uint8_t>((b * fy + t * (256 - fy)) >> 8));
            }
        }
    }
    return out;
}

}  // namespace ksmfp::test

#endif
