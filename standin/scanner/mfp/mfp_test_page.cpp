#include "mfp_test_page.h"

#include <algorithm>

#include "glyph_font.h"

namespace emu::mfp {
namespace {

constexpr Rgb kBlack{0, 0, 0};
constexpr Rgb kSquares[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};
// A font dot is 1/30 inch: the label is about 6 mm high.
constexpr unsigned kDotsPerInch = 30;
// One glyph cell is the glyph and a blank column.
constexpr unsigned kCellColumns = kGlyphColumns + 1;

}  // namespace

TestPage::TestPage(unsigned sheet, unsigned side, unsigned xRes, unsigned yRes, Rgb paper)
    : label_("SHEET " + std::to_string(sheet) + (side == 0 ? " FRONT" : " BACK")),
      paper_(paper),
      xRes_(std::max(1u, xRes)),
      yRes_(std::max(1u, yRes)),
      left_(xRes_ / 2),
      top_(yRes_ / 2),
      dotW_(std::max(1u, xRes_ / kDotsPerInch)),
      dotH_(std::max(1u, yRes_ / kDotsPerInch)) {}

bool TestPage::inLabel(uint64_t x, uint64_t y) const {
    if (x < left_ || y < top_) return false;
    const uint64_t col = (x - left_) / dotW_;
    const uint64_t row = (y - top_) / dotH_;
    const uint64_t cell = col / kCellColumns;
    if (row >= kGlyphRows || cell >= label_.size()) return false;
    return glyphDot(label_[cell], static_cast<unsigned>(col % kCellColumns), static_cast<unsigned>(row));
}

Rgb TestPage::pixel(uint64_t x, uint64_t y) const {
    if (inLabel(x, y)) return kBlack;
    // Half-inch squares one inch below the top of the label.
    const uint64_t squareTop = top_ + yRes_;
    if (y >= squareTop && y < squareTop + yRes_ / 2 && x >= left_) {
        const uint64_t i = (x - left_) / (xRes_ / 2 + 1);
        if (i < 3 && (x - left_) % (xRes_ / 2 + 1) < xRes_ / 2) return kSquares[i];
    }
    return paper_;
}

}  // namespace emu::mfp
