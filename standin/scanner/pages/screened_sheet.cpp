#include "pages/screened_sheet.h"

#include <cstring>

namespace emu::zod {
namespace {

constexpr int64_t kSamples = 4;  // per pixel and direction

// Positions along one axis in units of 1 / (300 * res * 2 * kSamples) inch:
// every sample point (the centre of a sixteenth of a pixel) is a whole
// number of them, so the dots come out the same on every machine.
struct Axis {
    int64_t unitsPer300th, cell;
    Axis(uint16_t res, unsigned lpi) : unitsPer300th(int64_t(res) * 2 * kSamples), cell(unitsPer300th * 300 / lpi) {}
    // Sample s of pixel i, with the request's first pixel at `origin` (1/300 inch).
    int64_t at(uint32_t origin, uint32_t i, int64_t s) const {
        return int64_t(origin) * unitsPer300th + (int64_t(i) * 2 * kSamples + 2 * s + 1) * 300;
    }
};

// Round dots of half the cell's area, centred in the cells: with d the
// offset from the centre in cells, |d|^2 < 1 / (2 pi), taken as 113 / 710.
bool inDot(int64_t u, const Axis& x, int64_t v, const Axis& y) {
    const __int128 du = (u % x.cell) * 2 - x.cell, dv = (v % y.cell) * 2 - y.cell;  // twice the offset
    const __int128 cx = x.cell, cy = y.cell;
    return (du * du * cy * cy + dv * dv * cx * cx) * 710 < cx * cx * cy * cy * 4 * 113;
}

}  // namespace

ScreenedSheet::ScreenedSheet(uint32_t width, uint32_t length, unsigned linesPerInch, uint32_t paperColour)
    : width_(width), length_(length), lpi_(linesPerInch ? linesPerInch : 1) {
    paper_[0] = uint8_t(paperColour >> 16), paper_[1] = uint8_t(paperColour >> 8), paper_[2] = uint8_t(paperColour);
}

void ScreenedSheet::render(unsigned, int, const RenderRequest& q, uint8_t* rgb) const {
    const Axis ax(q.xRes, lpi_), ay(q.yRes, lpi_);
    for (uint32_t j = 0; j < q.lines; ++j) {
        const uint64_t y = q.top + uint64_t(j) * 300 / q.yRes;
        for (uint32_t i = 0; i < q.pixels; ++i) {
            uint8_t* o = rgb + (size_t(j) * q.pixels + i) * 3;
            const uint64_t x = q.left + uint64_t(i) * 300 / q.xRes;
            if (x >= width_ || y >= length_) {
                std::memcpy(o, q.outside, 3);
                continue;
            }
            int ink = 0;
            if (x >= kInset && x + kInset < width_ && y >= kInset && y + kInset < length_)
                for (int64_t sy = 0; sy < kSamples; ++sy)
                    for (int64_t sx = 0; sx < kSamples; ++sx)
                        ink += inDot(ax.at(q.left, i, sx), ax, ay.at(q.top, j, sy), ay);
            const int paper = int(kSamples * kSamples) - ink;
            for (int c = 0; c < 3; ++c) o[c] = uint8_t(paper_[c] * paper / int(kSamples * kSamples));
        }
    }
}

}  // namespace emu::zod
