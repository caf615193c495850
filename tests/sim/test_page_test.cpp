// The generated test page tells its sheets and sides apart at every size.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "pages/test_page.h"

namespace {

using emu::zod::Rect;
using emu::zod::RenderRequest;
using emu::zod::TestPage;

// Sheet sizes are in 1/300 inch, so pixels = size * res / 300, rounded down: 799 at 100 dpi gives
// 266. Rows are packed at three bytes a pixel with no padding.
std::vector<uint8_t> Render(const TestPage& page, unsigned sheet, int side, uint16_t res) {
    RenderRequest r;
    r.xRes = r.yRes = res;
    r.pixels = page.sheetWidth() * res / 300;
    r.lines = page.sheetLength() * res / 300;
    std::vector<uint8_t> rgb(size_t(r.pixels) * r.lines * 3);
    page.render(sheet, side, r, rgb.data());
    return rgb;
}

struct Size {
    uint32_t width, length;
    uint16_t res;
};

// Below, at and around the size from which the full layout is drawn.
const Size kSizes[] = {{600, 900, 100}, {600, 900, 300}, {799, 3508, 100}, {2480, 1199, 100},
                       {300, 300, 100}, {240, 150, 200}, {800, 1200, 100}, {2480, 3508, 100}};

// The set compares whole rasters. Four sheets with two sides make eight entries, and two that look
// alike would fall together and lower the count. Sheets 10 and 11 bring in numbers of two digits.
TEST(TestPageSizes, EverySheetAndSideLooksDifferent) {
    for (const Size& s : kSizes) {
        TestPage page(s.width, s.length, 0xF0F0E6, true);
        std::set<std::vector<uint8_t>> seen;
        for (unsigned sheet : {1u, 2u, 10u, 11u})
            for (int side : {0, 1}) seen.insert(Render(page, sheet, side, s.res));
        EXPECT_EQ(seen.size(), 8u) << s.width << "x" << s.length << " at " << s.res << " dpi";
    }
}

TEST(TestPageSizes, MarksStayOnTheSheet) {
    for (const Size& s : kSizes) {
        TestPage page(s.width, s.length, 0xFFFFFF, true);
        // Sheet 123 needs three digits, a harder fit on the small sizes. A mark must have some
        // area, and its x1 and y1 may reach the sheet's edge but not pass it.
        for (const Rect& m : page.marks(123, 1)) {
            EXPECT_LT(m.x0, m.x1) << s.width << "x" << s.length;
            EXPECT_LT(m.y0, m.y1) << s.width << "x" << s.length;
            EXPECT_LE(m.x1, s.width) << s.width << "x" << s.length;
            EXPECT_LE(m.y1, s.length) << s.width << "x" << s.length;
        }
    }
}

TEST(TestPageSizes, ARearLeftUnprintedStaysBlank) {
    // The last argument leaves the rear, side 1, without print; the front must still have its
    // marks.
    TestPage page(600, 900, 0xFFFFFF, false);
    EXPECT_TRUE(page.marks(1, 1).empty());
    EXPECT_FALSE(page.marks(1, 0).empty());
}

TEST(TestPageSizes, FullSizeSheetsKeepTheirLayout) {
    // Other tests read the figures and patches of full-size sheets at fixed places.
    TestPage page(2480, 3508, 0xFFFFFF, true);
    TestPage::FigureLayout f = page.figureLayout(1, 0);
    // The figures start 150 units left of the middle: 1240 - 150 = 1090.
    EXPECT_EQ(f.x, 2480u / 2 - 150u);
    EXPECT_EQ(f.y, 150u);
    EXPECT_EQ(f.height, 200u);
    EXPECT_GT(page.marks(1, 0).size(), 100u);
}

}  // namespace
