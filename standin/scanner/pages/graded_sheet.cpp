/*
 * Lets the base page render first, then paints two solid blocks over it and darkens the result
 * evenly from left to right. The base must exist, as it is used without a check.
 */
#include "pages/graded_sheet.h"

#include <cstring>

namespace emu::zod {

GradedSheet::GradedSheet(std::unique_ptr<PageSource> base, uint8_t darkest) : base_(std::move(base)), darkest_(darkest) {}

std::vector<Rect> GradedSheet::blocks(uint32_t width, uint32_t length) {
    const uint32_t y0 = length * 6 / 10, y1 = length * 7 / 10;
    return {Rect{width / 10, y0, width * 35 / 100, y1, {200, 30, 30}},
            Rect{width * 65 / 100, y0, width * 9 / 10, y1, {60, 60, 60}}};
}

void GradedSheet::render(unsigned sheet, int side, const RenderRequest& q, uint8_t* rgb) const {
    base_->render(sheet, side, q, rgb);
    const uint32_t width = sheetWidth(), length = sheetLength();
    const std::vector<Rect> solid = blocks(width, length);
    for (uint32_t j = 0; j < q.lines; ++j) {
        const uint64_t y = q.top + uint64_t(j) * 300 / q.yRes;
        for (uint32_t i = 0; i < q.pixels; ++i) {
            const uint64_t x = q.left + uint64_t(i) * 300 / q.xRes;
            // x and y are page units, so this holds at any resolution.
            if (x >= width || y >= length) continue;  // the backing stays as it is
            uint8_t* o = rgb + (size_t(j) * q.pixels + i) * 3;
            for (const Rect& r : solid)
                if (x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1) std::memcpy(o, r.rgb, 3);
            // The paper's brightness here, in 1/255: full at the left edge, `darkest_` at the right.
            const uint32_t light = 255 - uint32_t((255 - darkest_) * x / (width > 1 ? width - 1 : 1));
            // Applied after the blocks are painted, so they darken with the paper. With `darkest_`
            // 128 and width 2551, x = 1275 gives light 255 - 63 = 192, and a channel of 200
            // becomes 150.
            for (int c = 0; c < 3; ++c) o[c] = uint8_t(o[c] * light / 255);
        }
    }
}

}  // namespace emu::zod
