// The feature sheets of the emulated scanner: their keys, and the pixels
// they give, measured here from the rendered raster.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "pages/feature_sheet.h"
#include "pages/feature_sheet_options.h"

namespace {

using namespace emu::zod;

// Render() and At() share this width; At() would pick wrong pixels from a raster of any other.
constexpr uint32_t kW = 1200, kH = 1500;

// Returns packed RGB, three bytes per pixel and no padding between rows. The outside colour is
// what shows where there is no paper, such as in a punch hole.
std::vector<uint8_t> Render(const FeatureSheet& sheet, unsigned number, int side, const uint8_t outside[3]) {
    RenderRequest r;
    r.pixels = kW;
    r.lines = kH;
    std::memcpy(r.outside, outside, 3);
    std::vector<uint8_t> rgb(size_t(kW) * kH * 3);
    sheet.render(number, side, r, rgb.data());
    return rgb;
}

// The pointer is valid only as long as the raster, and the position is not checked.
const uint8_t* At(const std::vector<uint8_t>& rgb, uint32_t x, uint32_t y) { return &rgb[(size_t(y) * kW + x) * 3]; }

TEST(FeatureSheet, KeysTakeTheirValuesAndRefuseBadOnes) {
    SheetFeatures f;
    EXPECT_TRUE(takeFeatureKey("speckles", "40", &f));
    EXPECT_TRUE(takeFeatureKey("form", "D02828", &f));
    // Slashes separate the pairs of sheet and patch type: sheet 2 gets type 1 and sheet 5 gets
    // type 6.
    EXPECT_TRUE(takeFeatureKey("patch", "2:1/5:6", &f));
    EXPECT_TRUE(takeFeatureKey("punch_holes", "3", &f));
    // False means that the key is not a feature at all; a known key with a bad value throws
    // instead.
    EXPECT_FALSE(takeFeatureKey("sheets", "3", &f));
    EXPECT_EQ(f.speckles, 40u);
    EXPECT_TRUE(f.form);
    EXPECT_EQ(f.formColour[0], 0xD0);
    EXPECT_EQ(f.patches.at(2), 1);
    EXPECT_EQ(f.patches.at(5), 6);
    EXPECT_EQ(f.punchHoles, 3u);
    const std::pair<const char*, const char*> bad[] = {{"speckles", "many"}, {"form", "red"},     {"form", "12345"},
                                                      {"noise", "61"},      {"punch_holes", "1"}, {"patch", "0:1"},
                                                      {"patch", "2:7"},     {"patch", "2"},       {"background", ""}};
    for (const auto& [key, value] : bad) {
        SheetFeatures g;
        EXPECT_THROW(takeFeatureKey(key, value, &g), std::invalid_argument) << key << "=" << value;
    }
}

TEST(FeatureSheet, PatchSheetsCarryTheBarsOfTheirTypeWithBlankRears) {
    SheetFeatures f;
    // Sheet n carries type n, so one loop variable serves as both below.
    for (int type = 1; type <= 6; ++type) f.patches[unsigned(type)] = type;
    const FeatureSheet sheet(f, kW, kH, 0xFFFFFF, nullptr);
    const uint8_t outside[3] = {0, 0, 0};
    const unsigned kWide = FeatureSheet::kWide, kNarrow = FeatureSheet::kNarrow;
    for (int type = 1; type <= 6; ++type) {
        const std::vector<uint8_t> rgb = Render(sheet, unsigned(type), 0, outside);
        // One line through the bars: the widths of the black runs.
        std::vector<uint32_t> runs;
        // The loop goes one step past the row. That step counts as not black and closes a run
        // touching the right edge, while the test of x keeps At() inside the row.
        for (uint32_t x = 0, run = 0; x <= kW; ++x) {
            const bool black = x < kW && At(rgb, x, 600)[0] == 0;
            if (black) ++run;
            if (!black && run) runs.push_back(run), run = 0;
        }
        // This has to stop the test on failure, since the loop below indexes four runs.
        ASSERT_EQ(runs.size(), 4u) << "type " << type;
        const uint8_t* bars = patchBars(type);
        for (int b = 0; b < 4; ++b) EXPECT_EQ(runs[b], bars[b] ? kWide : kNarrow) << "type " << type << " bar " << b;
        EXPECT_EQ(At(Render(sheet, unsigned(type), 1, outside), 600, 600)[0], 255) << "blank rear";
    }
    EXPECT_EQ(patchBars(0), nullptr);
    EXPECT_EQ(patchBars(7), nullptr);
}

TEST(FeatureSheet, HolesShowTheBackingAndEveryRunGivesTheSamePixels) {
    SheetFeatures f;
    f.punchHoles = 2;
    f.speckles = 30;
    f.tinted = true;
    f.backgroundColour[0] = 200, f.backgroundColour[1] = 180, f.backgroundColour[2] = 150;
    f.noise = 10;
    const FeatureSheet sheet(f, kW, kH, 0xFFFFFF, nullptr);
    // The backing differs from the paper tint and in each channel, so paper left in a hole or
    // swapped channels would show.
    const uint8_t backing[3] = {28, 29, 30};
    const std::vector<uint8_t> rgb = Render(sheet, 1, 0, backing);
    // Each rectangle is a single pixel row of a hole, so y0 alone gives its line.
    for (const Rect& row : sheet.part(1, 0, SheetPart::Hole))
        for (uint32_t x = row.x0; x < row.x1; ++x)
            ASSERT_EQ(std::memcmp(At(rgb, x, row.y0), backing, 3), 0) << x << "," << row.y0;
    // One row per pixel of diameter for both holes; this also rules out an empty list, with which
    // the loop above would check nothing.
    EXPECT_EQ(sheet.part(1, 0, SheetPart::Hole).size(), 2u * FeatureSheet::kHoleDiameter);
    // Noise and specks must come out the same each time a sheet is rendered.
    EXPECT_EQ(rgb, Render(sheet, 1, 0, backing));
    EXPECT_NE(rgb, Render(sheet, 2, 0, backing)) << "each sheet its own noise and specks";
}

}  // namespace
