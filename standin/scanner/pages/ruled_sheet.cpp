#include "pages/ruled_sheet.h"

#include <algorithm>
#include <cstring>

#include "pages/sheet_raster.h"

namespace emu::zod {
namespace {

constexpr uint8_t kInkBelow = 128;  // a darker green level is writing
constexpr uint32_t kLineGap = 2;    // rows without writing that part two lines

struct Band {
    uint32_t top, bottom;  // rows with writing, half-open
    uint32_t left, right;  // columns with writing, half-open
};

// The lines of writing of a raster, from the top.
std::vector<Band> linesOf(const SheetRaster& r) {
    std::vector<Band> lines;
    uint32_t blank = kLineGap;
    for (uint32_t y = 0; y < r.height; ++y) {
        uint32_t left = r.width, right = 0;
        for (uint32_t x = 0; x < r.width; ++x)
            if (r.at(x, y)[1] < kInkBelow) left = std::min(left, x), right = x + 1;
        if (right == 0) {
            ++blank;
            continue;
        }
        if (blank >= kLineGap || lines.empty())
            lines.push_back(Band{y, y + 1, left, right});
        Band& b = lines.back();
        b.bottom = y + 1, b.left = std::min(b.left, left), b.right = std::max(b.right, right);
        blank = 0;
    }
    return lines;
}

}  // namespace

RuledSheet::RuledSheet(std::unique_ptr<PageSource> base, const uint8_t colour[3]) : base_(std::move(base)) {
    std::memcpy(colour_, colour, 3);
}

std::vector<Rect> RuledSheet::findRules(unsigned sheet, int side) const {
    static const uint8_t kWhite[3] = {255, 255, 255};
    const std::vector<Band> lines = linesOf(rasterOf(*base_, sheet, side, kWhite));
    std::vector<Rect> out;
    if (lines.empty()) return out;
    uint32_t left = UINT32_MAX, right = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const Band& b = lines[i];
        left = std::min(left, b.left), right = std::max(right, b.right);
        // Through the small letters of every line, a little above their
        // middle in one line and a little below it in the next (a line's
        // rows run from the ascenders' tops to the descenders' feet; the
        // small letters take about the third to three quarters of that).
        const uint32_t height = b.bottom - b.top;
        const uint32_t centre = b.top + (i % 2 ? height * 58 / 100 : height * 48 / 100);
        const uint32_t y0 = centre > kThickness / 2 ? centre - kThickness / 2 : 0;
        out.push_back(Rect{b.left, y0, b.right, y0 + kThickness, {colour_[0], colour_[1], colour_[2]}});
    }
    const uint32_t top = lines.front().top, bottom = lines.back().bottom;
    for (uint32_t k = 1; k <= 2; ++k) {
        const uint32_t x = left + (right - left) * k / 3;
        out.push_back(Rect{x, top, x + kThickness, bottom, {colour_[0], colour_[1], colour_[2]}});
    }
    return out;
}

std::vector<Rect> RuledSheet::rules(unsigned sheet, int side) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto key = std::make_pair(sheet, side);
    auto it = rules_.find(key);
    if (it == rules_.end()) it = rules_.emplace(key, findRules(sheet, side)).first;
    return it->second;
}

void RuledSheet::render(unsigned sheet, int side, const RenderRequest& q, uint8_t* rgb) const {
    base_->render(sheet, side, q, rgb);
    const uint32_t width = sheetWidth(), length = sheetLength();
    for (const Rect& r : rules(sheet, side))
        for (uint32_t j = 0; j < q.lines; ++j) {
            const uint64_t y = q.top + uint64_t(j) * 300 / q.yRes;
            if (y < r.y0 || y >= r.y1 || y >= length) continue;
            for (uint32_t i = 0; i < q.pixels; ++i) {
                const uint64_t x = q.left + uint64_t(i) * 300 / q.xRes;
                if (x >= r.x0 && x < r.x1 && x < width) std::memcpy(rgb + (size_t(j) * q.pixels + i) * 3, r.rgb, 3);
            }
        }
}

}  // namespace emu::zod
