/*
 * Converts rendered RGB into colour, grey or one-bit data as the scan window asks. raw is the
 * dispatcher: colour is changed in place, grey goes through grey, and the remaining kinds go
 * through grey and then pack. Gamma is applied once on each path, either by applyGamma or by the
 * table lookups in grey, so samples passed to raw or grey must not have been through applyGamma
 * already.
 */
#include "pages/pixel_formatter.h"

#include <algorithm>

namespace emu::zod {

GammaTables::GammaTables() {
    // Each table starts by mapping a level to itself, so gamma changes nothing until a table is
    // replaced.
    for (auto& t : channel)
        for (int i = 0; i < 256; ++i) t[size_t(i)] = uint8_t(i);
}

bool GammaTables::identity() const {
    for (const auto& t : channel)
        for (int i = 0; i < 256; ++i)
            if (t[size_t(i)] != i) return false;
    return true;
}

// Window and tables are kept as copies, so later changes to the caller's objects do not reach this
// formatter.
PixelFormatter::PixelFormatter(const ScanWindow& window, const GammaTables& gamma) : window_(window), gamma_(gamma) {}

void PixelFormatter::applyGamma(std::vector<uint8_t>& rgb) const {
    if (gamma_.identity()) return;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        for (size_t c = 0; c < 3; ++c) rgb[i + c] = gamma_.channel[c][rgb[i + c]];
}

std::vector<uint8_t> PixelFormatter::grey(const uint8_t* rgb, uint32_t pixels, uint32_t lines) const {
    size_t n = size_t(pixels) * lines;
    std::vector<uint8_t> out(n);
    if (window_.colourFilter >= 1 && window_.colourFilter <= 3) {
        // A single channel through its own table.
        size_t c = window_.colourFilter - 1u;
        for (size_t i = 0; i < n; ++i) out[i] = gamma_.channel[c][rgb[i * 3 + c]];
        return out;
    }
    for (size_t i = 0; i < n; ++i) {
        unsigned r = gamma_.channel[0][rgb[i * 3]], g = gamma_.channel[1][rgb[i * 3 + 1]],
                 b = gamma_.channel[2][rgb[i * 3 + 2]];
        // The weights add up to 1000 and the 500 rounds to nearest: pure red 255 gives 76, and
        // white stays 255.
        out[i] = uint8_t((299 * r + 587 * g + 114 * b + 500) / 1000);
    }
    return out;
}

std::vector<uint8_t> PixelFormatter::pack(const std::vector<uint8_t>& grey, uint32_t pixels, uint32_t lines) const {
    // Sixteen thresholds from 8 to 248 in steps of 16. Level 128 lies below eight of them, so half
    // the pixels of a tile turn black; 0 is black and 255 white in every cell.
    static const uint8_t kBayer[4][4] = {{8, 136, 40, 168}, {200, 72, 232, 104}, {56, 184, 24, 152},
                                         {248, 120, 216, 88}};
    // Lines are padded to whole bytes: 10 pixels take 2 bytes, and the 6 spare bits stay 0 even
    // when inverted.
    size_t lineBytes = (size_t(pixels) + 7) / 8;
    std::vector<uint8_t> out(lineBytes * lines, 0);
    unsigned threshold = window_.threshold ? window_.threshold : 128;
    // Pixel x owns slot x + 1, so the extra slot at either end takes the error spilled past the
    // line's edges without a bounds test.
    std::vector<int> error(size_t(pixels) + 2, 0), nextError(size_t(pixels) + 2, 0);
    for (uint32_t y = 0; y < lines; ++y) {
        std::fill(nextError.begin(), nextError.end(), 0);
        for (uint32_t x = 0; x < pixels; ++x) {
            int v = grey[size_t(y) * pixels + x];
            bool black = false;
            switch (window_.kind()) {
                case PixelKind::Halftone: black = v < kBayer[y % 4][x % 4]; break;
                case PixelKind::Diffusion: {
                    // Floyd-Steinberg: the quantisation error moves right and down.
                    int want = v + error[x + 1] / 16;
                    black = want < 128;
                    int err = want - (black ? 0 : 255);
                    error[x + 2] += err * 7;
                    nextError[x] += err * 3;
                    nextError[x + 1] += err * 5;
                    nextError[x + 2] += err;
                    break;
                }
                default: black = unsigned(v) < threshold; break;
            }
            // Inversion sets the bit for white pixels instead of black ones. Pixel 10 is bit 0x20
            // of byte 1.
            if (black != window_.invert) out[size_t(y) * lineBytes + x / 8] |= uint8_t(0x80 >> (x % 8));
        }
        // The error gathered for the line below becomes current; the old buffer is cleared at the
        // top of the loop.
        std::swap(error, nextError);
    }
    return out;
}

std::vector<uint8_t> PixelFormatter::raw(std::vector<uint8_t>&& rgb, uint32_t pixels, uint32_t lines) const {
    switch (window_.kind()) {
        case PixelKind::Colour24:
            applyGamma(rgb);
            if (window_.invert)
                for (auto& v : rgb) v = uint8_t(255 - v);
            return std::move(rgb);
        case PixelKind::Grey8: {
            std::vector<uint8_t> g = grey(rgb.data(), pixels, lines);
            if (window_.invert)
                for (auto& v : g) v = uint8_t(255 - v);
            return g;
        }
        default: return pack(grey(rgb.data(), pixels, lines), pixels, lines);
    }
}

}  // namespace emu::zod
