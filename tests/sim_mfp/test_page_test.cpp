// The generated pages must say which sheet and side they are: the label is
// read back from the pixels, the way a person reads a scanned page.
#include <gtest/gtest.h>

#include <string>

#include "glyph_font.h"
#include "mfp_test_page.h"

using emu::mfp::TestPage;

namespace {

// Holds the characters that the labels below use. readCell() tries them in this order and returns
// the first match, so a blank cell is tested as a space before anything else.
const std::string kAlphabet = " 0123456789ABCEFHKNORST";

// Samples the centre of a dot, which keeps the result clear of rounding at dot edges. Cells are
// six dots apart: column 1 of cell 2 is dot 13, read at labelLeft + 13.5 dot widths. Green 0
// counts as ink.
bool dotAt(const TestPage& p, uint64_t cell, unsigned col, unsigned row) {
    const uint64_t x = p.labelLeft() + (cell * 6 + col) * p.dotWidth() + p.dotWidth() / 2;
    const uint64_t y = p.labelTop() + row * p.dotHeight() + p.dotHeight() / 2;
    return p.pixel(x, y).g == 0;
}

// The character whose dots match the cell exactly, '?' when none does.
char readCell(const TestPage& p, uint64_t cell) {
    for (char c : kAlphabet) {
        bool same = true;
        for (unsigned r = 0; r < emu::mfp::kGlyphRows && same; ++r)
            for (unsigned col = 0; col < emu::mfp::kGlyphColumns && same; ++col)
                same = dotAt(p, cell, col, r) == emu::mfp::glyphDot(c, col, r);
        if (same) return c;
    }
    // No label contains '?', so an unreadable cell shows up as a mismatch in the comparison.
    return '?';
}

// Cells past the text read as spaces and are dropped, so a caller may ask for more cells than the
// label has.
std::string readLabel(const TestPage& p, size_t cells) {
    std::string s;
    for (size_t i = 0; i < cells; ++i) s += readCell(p, i);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

}  // namespace

TEST(TestPage, LabelReadsBackAtEveryResolution) {
    const struct {
        unsigned sheet, side, xRes, yRes;
        const char* label;
    } cases[] = {
        {1, 0, 300, 300, "SHEET 1 FRONT"},
        {12, 1, 150, 150, "SHEET 12 BACK"},
        {907, 0, 600, 300, "SHEET 907 FRONT"},
        {3, 1, 200, 400, "SHEET 3 BACK"},
    };
    for (const auto& c : cases) {
        TestPage p(c.sheet, c.side, c.xRes, c.yRes);
        EXPECT_EQ(p.label(), c.label);
        // The longest label here has 15 characters; reading 18 cells also shows that nothing is
        // printed right after it.
        EXPECT_EQ(readLabel(p, 18), c.label) << c.xRes << "x" << c.yRes;
    }
}

TEST(TestPage, FontCharactersAreTellableApart) {
    for (size_t a = 0; a < kAlphabet.size(); ++a)
        for (size_t b = a + 1; b < kAlphabet.size(); ++b) {
            // One differing dot is enough. If two glyphs were equal, readCell() would report the
            // earlier one for both, and the label test could not tell them apart.
            bool differ = false;
            for (unsigned r = 0; r < emu::mfp::kGlyphRows; ++r)
                for (unsigned col = 0; col < emu::mfp::kGlyphColumns; ++col)
                    differ |= emu::mfp::glyphDot(kAlphabet[a], col, r) != emu::mfp::glyphDot(kAlphabet[b], col, r);
            EXPECT_TRUE(differ) << kAlphabet[a] << " and " << kAlphabet[b];
        }
}

TEST(TestPage, ColourSquaresBelowTheLabel) {
    TestPage p(1, 0, 300, 300);
    // Row 460. The samples are taken at x = 160, 311 and 462, one inside each square.
    const uint64_t y = 150 + 300 + 10;
    const auto red = p.pixel(150 + 10, y), green = p.pixel(150 + 151 + 10, y), blue = p.pixel(150 + 302 + 10, y);
    EXPECT_EQ(red.r, 255); EXPECT_EQ(red.g, 0); EXPECT_EQ(red.b, 0);
    EXPECT_EQ(green.r, 0); EXPECT_EQ(green.g, 255); EXPECT_EQ(green.b, 0);
    EXPECT_EQ(blue.r, 0); EXPECT_EQ(blue.g, 0); EXPECT_EQ(blue.b, 255);
    // x = 613 lies beyond the third square; a sum of 765 is possible only for pure white.
    const auto past = p.pixel(150 + 453 + 10, y);
    EXPECT_EQ(past.r + past.g + past.b, 3 * 255);
}
