#include "pages/screened_sheet.h"

#include <array>
#include <cstring>
#include <map>
#include <vector>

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
// offset from the centre in cells, |d|^2 < 1 / (2 pi), taken as 113 / 710,
// that is (du^2 cy^2 + dv^2 cx^2) * 710 < cx^2 cy^2 * 4 * 113 with du, dv
// twice the offset in units. The two terms of the sum belong to one axis
// each, so they are worked out once a column and once a row.
using Wide = __int128;

// The term of a sample at `u` on axis `a`, with `other` the cell of the other axis.
Wide term(int64_t u, const Axis& a, const Axis& other) {
    const Wide d = (u % a.cell) * 2 - a.cell, c = other.cell;
    return d * d * c * c * 710;
}

Wide dotLimit(const Axis& x, const Axis& y) {
    const Wide cx = x.cell, cy = y.cell;
    return cx * cx * cy * cy * 4 * 113;
}

// Where a line or column lies: beyond the sheet, on its white margin, or
// in the screened area (with the terms of its samples).
enum class Band : int64_t { Outside, Margin, Screen };
Band bandOf(uint64_t at, uint32_t size, uint32_t inset) {
    if (at >= size) return Band::Outside;
    return at >= inset && at + inset < size ? Band::Screen : Band::Margin;
}

struct Samples {
    Band band = Band::Outside;
    std::array<Wide, kSamples> terms{};
};

}  // namespace

ScreenedSheet::ScreenedSheet(uint32_t width, uint32_t length, unsigned linesPerInch, uint32_t paperColour)
    : width_(width), length_(length), lpi_(linesPerInch ? linesPerInch : 1) {
    paper_[0] = uint8_t(paperColour >> 16), paper_[1] = uint8_t(paperColour >> 8), paper_[2] = uint8_t(paperColour);
}

void ScreenedSheet::render(unsigned, int, const RenderRequest& q, uint8_t* rgb) const {
    const Axis ax(q.xRes, lpi_), ay(q.yRes, lpi_);
    const Wide limit = dotLimit(ax, ay);
    std::vector<Samples> columns(q.pixels);
    for (uint32_t i = 0; i < q.pixels; ++i) {
        columns[i].band = bandOf(q.left + uint64_t(i) * 300 / q.xRes, width_, kInset);
        for (int64_t s = 0; s < kSamples; ++s) columns[i].terms[s] = term(ax.at(q.left, i, s), ax, ay);
    }
    // The screen repeats down the page: a line whose samples fall where an
    // earlier line's did is a copy of it.
    std::map<std::array<int64_t, kSamples + 1>, uint32_t> drawn;
    const size_t lineBytes = size_t(q.pixels) * 3;
    for (uint32_t j = 0; j < q.lines; ++j) {
        uint8_t* line = rgb + j * lineBytes;
        Samples row;
        row.band = bandOf(q.top + uint64_t(j) * 300 / q.yRes, length_, kInset);
        std::array<int64_t, kSamples + 1> key{int64_t(row.band)};
        for (int64_t s = 0; s < kSamples && row.band == Band::Screen; ++s) {
            const int64_t v = ay.at(q.top, j, s);
            key[s + 1] = v % ay.cell;
            row.terms[s] = limit - term(v, ay, ax);
        }
        const auto [earlier, isNew] = drawn.emplace(key, j);
        if (!isNew) {
            std::memcpy(line, rgb + earlier->second * lineBytes, lineBytes);
            continue;
        }
        for (uint32_t i = 0; i < q.pixels; ++i) {
            uint8_t* o = line + size_t(i) * 3;
            const Samples& column = columns[i];
            if (column.band == Band::Outside || row.band == Band::Outside) {
                std::memcpy(o, q.outside, 3);
                continue;
            }
            int ink = 0;
            if (column.band == Band::Screen && row.band == Band::Screen)
                for (const Wide& room : row.terms)
                    for (const Wide& t : column.terms) ink += t < room;
            const int paper = int(kSamples * kSamples) - ink;
            for (int c = 0; c < 3; ++c) o[c] = uint8_t(paper_[c] * paper / int(kSamples * kSamples));
        }
    }
}

}  // namespace emu::zod
