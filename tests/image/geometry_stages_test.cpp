// Geometry stages on small arrays, against values worked out by hand.
#include <gtest/gtest.h>

#include <numeric>

#include "image/chain/image_process.h"
#include "image/chain/image_process_parameters.h"
#include "stage_test_support.h"

namespace {

// Runs the geometry stages on arrays small enough to work out by hand. OneStage builds one stage
// from its parameter record; a test checks Ok, feeds blocks of lines to Run and compares the
// returned bytes. Some stages carry a position, a line count or held-back lines from block to
// block, so several tests split a page into blocks, and Reset must bring back the state of a new
// page. Refused parameters leave Ok false, with this error where the code is checked. The last
// test runs four stages as one CImageProcess chain.
constexpr INT kParameterError = -2005;

// Gives the vertical scale as num / den, output lines per input line, and leaves both page heights
// 0: 1 / 2 halves the number of lines.
CImageProcess_Parameter_Scale RatioScale(DWORD srcW, DWORD dstW, DWORD num, DWORD den, DWORD bpp) {
    CImageProcess_Parameter_Scale p = Scale(srcW, 0, dstW, 0, bpp);
    p.dwYRateFraction[0] = num;
    p.dwYRateFraction[1] = den;
    p.blUseYRateFraction = 1;
    return p;
}

// Lines of one 8-bit pixel, numbered from `first`.
Bytes NumberedLines(int first, int count) {
    Bytes b(count);
    std::iota(b.begin(), b.end(), static_cast<BYTE>(first));
    return b;
}

// ---- nearest -------------------------------------------------------------

TEST(NearestScale, HalvingInBlocksOfSevenKeepsTheRunningCount) {
    OneStage<CImageProcess_Parameter_Scale> stage(KS_STAGE_NEAREST_SCALE, Scale(1, 1000, 1, 500, 8));
    ASSERT_TRUE(stage.Ok());
    size_t total = 0;
    for (int first = 0; first < 1000; first += 7) {
        const int count = std::min(7, 1000 - first);
        const Bytes out = stage.Run(NumberedLines(first, count));
        if (first < 28) {
            // The running totals are 7, 14, 21 and 28 lines halved and truncated: 3, 7, 10 and 14,
            // which gives 3, 4, 3 and 4 lines per block.
            const size_t expected[4] = {3, 4, 3, 4};
            EXPECT_EQ(out.size(), expected[first / 7]) << first;
        }
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out[0], static_cast<BYTE>(first));  // the block's first line comes first
        for (size_t j = 0; j < out.size(); ++j) {
            EXPECT_EQ(out[j], static_cast<BYTE>(first + 2 * j));
        }
        total += out.size();
    }
    // Truncating each block by itself would give 142 * 3 + 3 = 429 lines; the running count is
    // what reaches 500.
    EXPECT_EQ(total, 500u);
}

TEST(NearestScale, DoublingRepeatsEveryLine) {
    OneStage<CImageProcess_Parameter_Scale> stage(KS_STAGE_NEAREST_SCALE, Scale(2, 3, 2, 6, 8));
    ASSERT_TRUE(stage.Ok());
    EXPECT_EQ(stage.Run(Bytes{1, 2, 3, 4, 5, 6}), (Bytes{1, 2, 1, 2, 3, 4, 3, 4, 5, 6, 5, 6}));
}

TEST(NearestScale, HorizontalMapRoundsToTheNearestSource) {
    struct Case {
        CImageProcess_Parameter_Scale p;
        Bytes in;
        Bytes out;
    };
    // In the fourth case position 2 * 0.25 + 0.5 = 1 is already past the only pixel, so it is held
    // at 0. In the last, bits 0, 2, 4 and 6 give 1111 and bits 8, 10, 12 and 14 give 1100, packed
    // high bit first into 0xFC.
    const Case cases[] = {
        // ratio 2: pixels 0 and 2
        {Scale(4, 1, 2, 1, 8), {10, 11, 12, 13}, {10, 12}},
        {Scale(4, 1, 2, 1, 24), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {1, 2, 3, 7, 8, 9}},
        // ratio 0.75: 0, trunc(1.25) = 1, trunc(2.0) = 2, trunc(2.75) = 2
        {Scale(3, 1, 4, 1, 8), {5, 6, 7}, {5, 6, 7, 7}},
        // one source pixel to four: rounding would pass the line's end
        {Scale(1, 1, 4, 1, 8), {9}, {9, 9, 9, 9}},
        // 1 bit, 16 pixels to 8: every second bit of 10101010 11110000
        {Scale(16, 1, 8, 1, 1), {0xAA, 0xF0}, {0xFC}},
    };
    for (const Case& c : cases) {
        OneStage<CImageProcess_Parameter_Scale> stage(KS_STAGE_NEAREST_SCALE, c.p);
        ASSERT_TRUE(stage.Ok());
        EXPECT_EQ(stage.Run(c.in), c.out);
    }
}

TEST(NearestScale, RatioFormScalesEachBlock) {
    OneStage<CImageProcess_Parameter_Scale> stage(KS_STAGE_NEAREST_SCALE, RatioScale(1, 1, 1, 2, 8));
    ASSERT_TRUE(stage.Ok());
    EXPECT_EQ(stage.Run(NumberedLines(0, 4)), (Bytes{0, 2}));
    // Five lines at 1 / 2 make 2.5, truncated to two lines, again counted from the block's first.
    EXPECT_EQ(stage.Run(NumberedLines(4, 5)), (Bytes{4, 6}));
}

TEST(NearestScale, ParametersThatWouldDivideByZeroAreRefused) {
    // Besides zero widths, heights and fraction parts, the list holds a depth of 16 bits and a
    // 1-bit line of 4 pixels, which does not fill a byte. A zero numerator matters as much as a
    // zero denominator, since the step between source lines is the inverse of the ratio.
    const CImageProcess_Parameter_Scale bad[] = {
        Scale(0, 10, 4, 10, 8), Scale(4, 10, 0, 10, 8), Scale(4, 0, 4, 10, 8), Scale(4, 10, 4, 0, 8),
        Scale(4, 10, 4, 10, 16), Scale(4, 10, 4, 10, 1), RatioScale(4, 4, 1, 0, 8), RatioScale(4, 4, 0, 1, 8),
    };
    for (const auto& p : bad) {
        OneStage<CImageProcess_Parameter_Scale> stage(KS_STAGE_NEAREST_SCALE, p);
        EXPECT_FALSE(stage.Ok());
        EXPECT_EQ(stage.Error(), kParameterError);
    }
}

// ---- bilinear ------------------------------------------------------------

TEST(BiLinearScale, TheLastPositionBeyondTheLineTakesItsLastPixel) {
    // Positions 0, 0.5, 1, 1.5 over two pixels; 1.5 lies beyond pixel 1.
    OneStage<CImageProcess_Parameter_Scale> grey(KS_STAGE_BILINEAR_SCALE, Scale(2, 2, 4, 2, 8));
    ASSERT_TRUE(grey.Ok());
    // Two lines to two make a vertical step of 1, so each output line falls on an input line and
    // only the horizontal blend shows.
    EXPECT_EQ(grey.Run(Bytes{0, 200, 0, 200}), (Bytes{0, 100, 200, 200, 0, 100, 200, 200}));
    OneStage<CImageProcess_Parameter_Scale> colour(KS_STAGE_BILINEAR_SCALE, Scale(2, 1, 4, 1, 24));
    ASSERT_TRUE(colour.Ok());
    EXPECT_EQ(colour.Run(Bytes{0, 10, 20, 200, 100, 50}),
              (Bytes{0, 10, 20, 100, 55, 35, 200, 100, 50, 200, 100, 50}));
}

TEST(BiLinearScale, WeightsAreTruncatedFixedPoint) {
    // Two lines to four: step 1/3. At 1/3 the weights are 5592405 and
    // 2796202, so 255 * 2796202 >> 23 = 84; at 2/3, 255 * 5592405 >> 23 = 169.
    OneStage<CImageProcess_Parameter_Scale> stage(KS_STAGE_BILINEAR_SCALE, Scale(1, 2, 1, 4, 8));
    ASSERT_TRUE(stage.Ok());
    // The vertical step is (2 - 1) / (4 - 1), so the first and last output lines fall exactly on
    // the first and last input lines. The widths above step by source / output instead, 2 / 4 =
    // 0.5, and so run past the last pixel.
    EXPECT_EQ(stage.Run(Bytes{0, 255}), (Bytes{0, 84, 169, 255}));
}

TEST(BiLinearScale, BlocksJoinThroughTheCarriedPosition) {
    // Four lines to three: step 1.5, positions 0, 1.5 and 3.
    const Bytes page = {0, 100, 200, 240};
    OneStage<CImageProcess_Parameter_Scale> whole(KS_STAGE_BILINEAR_SCALE, Scale(1, 4, 1, 3, 8));
    ASSERT_TRUE(whole.Ok());
    EXPECT_EQ(whole.Run(page), (Bytes{0, 150, 240}));
    // In two blocks the second starts at -0.5 and reads line 1 from the carry store.
    OneStage<CImageProcess_Parameter_Scale> halves(KS_STAGE_BILINEAR_SCALE, Scale(1, 4, 1, 3, 8));
    ASSERT_TRUE(halves.Ok());
    EXPECT_EQ(halves.Run(Bytes{0, 100}), (Bytes{0}));
    // Halfway between the stored 100 and the new 200 is 150; the next position, -0.5 + 1.5 = 1,
    // falls on 240.
    EXPECT_EQ(halves.Run(Bytes{200, 240}), (Bytes{150, 240}));
    // A new page starts at position 0 again.
    ASSERT_TRUE(halves.Reset());
    EXPECT_EQ(halves.Run(page), (Bytes{0, 150, 240}));
}

TEST(BiLinearScale, ABlockWithoutOutputChangesNothing) {
    // Four lines to three in blocks of one line: the second block yields no
    // line, and the third continues from the first block's position (0.5,
    // beyond its only line).
    OneStage<CImageProcess_Parameter_Scale> stage(KS_STAGE_BILINEAR_SCALE, Scale(1, 4, 1, 3, 8));
    ASSERT_TRUE(stage.Ok());
    EXPECT_EQ(stage.Run(Bytes{0}), (Bytes{0}));
    EXPECT_EQ(stage.Run(Bytes{100}), Bytes{});
    // A one-line block has no second line to blend with, so 200 comes out as it is where the whole
    // page gave 150. The output of this stage thus depends on how the page is cut into blocks.
    EXPECT_EQ(stage.Run(Bytes{200}), (Bytes{200}));
    EXPECT_EQ(stage.Run(Bytes{240}), (Bytes{240}));
}

TEST(BiLinearScale, RatioFormInterpolatesWithinEachBlock) {
    OneStage<CImageProcess_Parameter_Scale> stage(KS_STAGE_BILINEAR_SCALE, RatioScale(1, 1, 2, 1, 8));
    ASSERT_TRUE(stage.Ok());
    EXPECT_EQ(stage.Run(Bytes{0, 200}), (Bytes{0, 100, 200, 200}));
    EXPECT_EQ(stage.Run(Bytes{50, 150}), (Bytes{50, 100, 150, 150}));
}

TEST(BiLinearScale, RatioFormReadsTheBlocksFirstLineBeforeIt) {
    // Ratio 3/2, step 2/3: three lines give four at 0, 2/3, 4/3 and 2; the
    // next block starts at -1/3, where the ratio form has no earlier line
    // and takes the block's first line for both taps.
    OneStage<CImageProcess_Parameter_Scale> stage(KS_STAGE_BILINEAR_SCALE, RatioScale(1, 1, 3, 2, 8));
    ASSERT_TRUE(stage.Ok());
    // 90 * 5592405 >> 23 = 59; (90 * 5592405 + 180 * 2796202) >> 23 = 119.
    EXPECT_EQ(stage.Run(Bytes{0, 90, 180}), (Bytes{0, 59, 119, 180}));
    // (2796202 + 5592405) * 200 >> 23 = 199.
    const Bytes next = stage.Run(Bytes{200, 200, 200});
    ASSERT_EQ(next.size(), 4u);
    // The two truncated weights add up to 8388607, one less than 2^23, so even a flat area of 200
    // comes out as 199.
    EXPECT_EQ(next[0], 199);
}

TEST(BiLinearScale, OneBitAndOneLinePagesAreHandled) {
    // The same sizes and depth are valid for the nearest stage; this one has no 1-bit form.
    OneStage<CImageProcess_Parameter_Scale> oneBit(KS_STAGE_BILINEAR_SCALE, Scale(16, 1, 8, 1, 1));
    EXPECT_FALSE(oneBit.Ok());
    EXPECT_EQ(oneBit.Error(), kParameterError);
    // A page of one output line: the step is never used.
    OneStage<CImageProcess_Parameter_Scale> single(KS_STAGE_BILINEAR_SCALE, Scale(1, 3, 1, 1, 8));
    ASSERT_TRUE(single.Ok());
    EXPECT_EQ(single.Run(Bytes{7, 8, 9}), (Bytes{7}));
}

// ---- pixel replication ---------------------------------------------------

TEST(HighQualityScaleUp, EveryPixelIsRepeated) {
    OneStage<CImageProcess_Parameter_Scale> grey(KS_STAGE_HIGH_QUALITY_SCALE_UP, Scale(2, 2, 4, 4, 8));
    ASSERT_TRUE(grey.Ok());
    // Each line is widened and then written twice before the next one begins, so repeats of a line
    // are neighbours.
    EXPECT_EQ(grey.Run(Bytes{1, 2, 3, 4}), (Bytes{1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}));
    // Width and height have their own factors: here the width doubles and the single line stays
    // single. A colour pixel is repeated as a group of three bytes.
    OneStage<CImageProcess_Parameter_Scale> colour(KS_STAGE_HIGH_QUALITY_SCALE_UP, Scale(1, 1, 2, 1, 24));
    ASSERT_TRUE(colour.Ok());
    EXPECT_EQ(colour.Run(Bytes{1, 2, 3}), (Bytes{1, 2, 3, 1, 2, 3}));
}

// ---- cut -----------------------------------------------------------------

CImageProcess_Parameter_CutImage Cut(DWORD pixel, DWORD left, DWORD right, DWORD top, bool colour, bool delay) {
    // Pixel is the line width before cutting, and all cuts count pixels or lines, not bytes.
    CImageProcess_Parameter_CutImage p{};
    p.Pixel = pixel;
    p.dwCutLeft = left;
    p.dwCutRight = right;
    p.dwCutTop = top;
    p.blColor = colour ? 1 : 0;
    p.blDelayCutTop = delay ? 1 : 0;
    return p;
}

TEST(CutImage, TopLinesAreDroppedAcrossBlocks) {
    OneStage<CImageProcess_Parameter_CutImage> stage(KS_STAGE_CUT_IMAGE, Cut(1, 0, 0, 10, false, false));
    ASSERT_TRUE(stage.Ok());
    EXPECT_EQ(stage.Run(NumberedLines(0, 4)), Bytes{});
    EXPECT_EQ(stage.Run(NumberedLines(4, 4)), Bytes{});
    EXPECT_EQ(stage.Run(NumberedLines(8, 4)), (Bytes{10, 11}));
    ASSERT_TRUE(stage.Reset());
    // Reset has to restore the full count of ten; otherwise all twelve lines would come out.
    EXPECT_EQ(stage.Run(NumberedLines(0, 12)), (Bytes{10, 11}));
}

TEST(CutImage, MarginsAreCutFromEveryLine) {
    OneStage<CImageProcess_Parameter_CutImage> grey(KS_STAGE_CUT_IMAGE, Cut(5, 1, 2, 0, false, false));
    ASSERT_TRUE(grey.Ok());
    // Eleven bytes hold two lines of five; the odd byte at the end is no full line and is dropped.
    // Pixels 1 and 2 of each line remain.
    EXPECT_EQ(grey.Run(Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}), (Bytes{2, 3, 7, 8}));
    OneStage<CImageProcess_Parameter_CutImage> colour(KS_STAGE_CUT_IMAGE, Cut(3, 1, 1, 0, true, false));
    ASSERT_TRUE(colour.Ok());
    // One pixel cut from each side of three leaves the middle one, bytes 3 to 5, so the cuts are
    // scaled by the pixel size.
    EXPECT_EQ(colour.Run(NumberedLines(0, 9)), (Bytes{3, 4, 5}));
}

TEST(CutImage, TheDelayRingCutsTheBottomInstead) {
    OneStage<CImageProcess_Parameter_CutImage> stage(KS_STAGE_CUT_IMAGE, Cut(3, 1, 0, 2, false, true));
    ASSERT_TRUE(stage.Ok());
    // Line k is (k, k + 10, k + 20); its kept bytes are (k + 10, k + 20).
    auto lines = [](int first, int count) {
        Bytes b;
        for (int k = first; k < first + count; ++k) {
            b.insert(b.end(), {BYTE(k), BYTE(k + 10), BYTE(k + 20)});
        }
        return b;
    };
    EXPECT_EQ(stage.Run(lines(0, 3)), (Bytes{10, 20}));
    EXPECT_EQ(stage.Run(lines(3, 2)), (Bytes{11, 21, 12, 22}));
    EXPECT_EQ(stage.Run(lines(5, 1)), (Bytes{13, 23}));
}

TEST(CutImage, CutsWiderThanTheLineAreRefused) {
    // Each cut fits by itself, but 3 + 2 exceeds 4, and the unsigned width 4 - 3 - 2 would wrap to
    // a huge number.
    OneStage<CImageProcess_Parameter_CutImage> stage(KS_STAGE_CUT_IMAGE, Cut(4, 3, 2, 0, false, false));
    EXPECT_FALSE(stage.Ok());
    EXPECT_EQ(stage.Error(), kParameterError);
}

// ---- line difference -----------------------------------------------------

CImageProcess_Parameter_LineDifference Offsets(DWORD pixel, DWORD r, DWORD g, DWORD b) {
    CImageProcess_Parameter_LineDifference p{};
    p.Pixel = pixel;
    p.dwSkipLines[0] = r;
    p.dwSkipLines[1] = g;
    p.dwSkipLines[2] = b;
    return p;
}

// One-pixel lines: line i is (i, 100 + i, 200 + i).
Bytes ChannelLines(int first, int count) {
    Bytes b;
    for (int i = first; i < first + count; ++i) {
        b.insert(b.end(), {BYTE(i), BYTE(100 + i), BYTE(200 + i)});
    }
    return b;
}

TEST(LineDifference, ChannelsAreRealigned) {
    const Bytes expected = {0, 102, 204, 1, 103, 205, 2, 104, 206, 3, 105, 207};
    OneStage<CImageProcess_Parameter_LineDifference> whole(KS_STAGE_LINE_DIFFERENCE, Offsets(1, 0, 2, 4));
    ASSERT_TRUE(whole.Ok());
    EXPECT_EQ(whole.Run(ChannelLines(0, 8)), expected);
    OneStage<CImageProcess_Parameter_LineDifference> blocks(KS_STAGE_LINE_DIFFERENCE, Offsets(1, 0, 2, 4));
    ASSERT_TRUE(blocks.Ok());
    Bytes joined;
    for (int first = 0; first < 8; first += 3) {
        // The blocks hold 3, 3 and 2 lines, fewer than the offset of 4, so lines must be kept
        // between calls. Only the joined bytes are compared, not how many each call returns.
        joined = Concat(joined, blocks.Run(ChannelLines(first, std::min(3, 8 - first))));
    }
    EXPECT_EQ(joined, expected);
    ASSERT_TRUE(blocks.Reset());
    EXPECT_EQ(blocks.Run(ChannelLines(0, 8)), expected);
}

TEST(LineDifference, EqualOffsetsConsumeTheFirstLine) {
    OneStage<CImageProcess_Parameter_LineDifference> stage(KS_STAGE_LINE_DIFFERENCE, Offsets(2, 0, 0, 0));
    ASSERT_TRUE(stage.Ok());
    const Bytes in = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // Two lines of six bytes go in and the second comes out: equal offsets still cost one line,
    // just as a difference of one does in the next test.
    EXPECT_EQ(stage.Run(in), (Bytes{7, 8, 9, 10, 11, 12}));
}

TEST(LineDifference, WiderLinesKeepEveryPixel) {
    // Two pixels per line, offsets 1, 0, 0: R comes one line late.
    OneStage<CImageProcess_Parameter_LineDifference> stage(KS_STAGE_LINE_DIFFERENCE, Offsets(2, 1, 0, 0));
    ASSERT_TRUE(stage.Ok());
    const Bytes in = {1, 2, 3, 4, 5, 6, 11, 12, 13, 14, 15, 16, 21, 22, 23, 24, 25, 26};
    // Output line k takes R from line k + 1 and G and B from line k, for both pixels: 11 with 2
    // and 3, then 14 with 5 and 6.
    EXPECT_EQ(stage.Run(in), (Bytes{11, 2, 3, 14, 5, 6, 21, 12, 13, 24, 15, 16}));
}

// ---- contact-sensor reordering -------------------------------------------

CImageProcess_Parameter_TolvaCisPack Tolva(DWORD resolution, DWORD size, DWORD left, DWORD pixels, bool reverse) {
    CImageProcess_Parameter_TolvaCisPack p{};
    p.dwResolution = resolution;
    p.dwPixelSize = size;
    p.dwLeft = left;
    p.dwPixels = pixels;
    p.blReverse = reverse ? 1 : 0;
    return p;
}

TEST(TolvaCisPack, SegmentsAreReadOneAfterAnother) {
    constexpr int S = 860;
    constexpr int L = 3 * S;
    Bytes raw(L);
    for (int i = 0; i < L; ++i) {
        // A read from the wrong segment is one or two bytes off and a read one pixel off is three,
        // and with a period of 251 each of these gives a different value.
        raw[i] = static_cast<BYTE>(i % 251);
    }
    // Output pixel q is segment q / S, pixel q % S: raw pixel (q % S) * 3 + q / S.
    auto source = [&](int q) { return raw[(q % S) * 3 + q / S]; };
    OneStage<CImageProcess_Parameter_TolvaCisPack> all(KS_STAGE_TOLVA_CIS_PACK, Tolva(300, 1, 0, L, false));
    ASSERT_TRUE(all.Ok());
    const Bytes out = all.Run(raw);
    ASSERT_EQ(out.size(), size_t(L));
    // Takes both ends of the line, both sides of the first segment join and a pixel inside the
    // last segment.
    for (int q : {0, 1, S - 1, S, 2 * S + 5, L - 1}) {
        EXPECT_EQ(out[q], source(q)) << q;
    }
    // The window counts in the mirrored order. Its left edge 859 is forward pixel 2579 - 859 =
    // 1720, segment 2 pixel 0 (raw 2); the next is 1719, segment 1 pixel 859 (raw 2578). The two
    // pixels therefore lie across a join.
    OneStage<CImageProcess_Parameter_TolvaCisPack> window(KS_STAGE_TOLVA_CIS_PACK, Tolva(300, 1, S - 1, 2, true));
    ASSERT_TRUE(window.Ok());
    // Mirrored: output q is the forward order's pixel L - 1 - q.
    EXPECT_EQ(window.Run(raw), (Bytes{source(L - S), source(L - S - 1)}));
}

TEST(TolvaCisPack, PixelsOfSeveralBytesStayTogether) {
    constexpr int S = 1720;  // 600 dpi
    Bytes raw(3 * S * 2);
    for (size_t i = 0; i < raw.size(); ++i) {
        raw[i] = static_cast<BYTE>(i % 253);
    }
    OneStage<CImageProcess_Parameter_TolvaCisPack> stage(KS_STAGE_TOLVA_CIS_PACK, Tolva(600, 2, S, 1, false));
    ASSERT_TRUE(stage.Ok());
    // Output pixel S is segment 1, pixel 0: raw pixel 1, bytes 2 and 3.
    EXPECT_EQ(stage.Run(raw), (Bytes{raw[2], raw[3]}));
    // The window would end at 5159 + 2 = 5161, one pixel past the 5160 of the line.
    OneStage<CImageProcess_Parameter_TolvaCisPack> tooWide(KS_STAGE_TOLVA_CIS_PACK, Tolva(600, 2, 3 * S - 1, 2, false));
    EXPECT_FALSE(tooWide.Ok());
}

// Both flags are set here, which keeps sections in their natural order and ignores the cut fields;
// a test clears them to switch reordering and cutting on.
CImageProcess_Parameter_KH10RgbCisPack Kh10(DWORD pps, DWORD bpp, DWORD left, DWORD pixels) {
    CImageProcess_Parameter_KH10RgbCisPack p{};
    p.dwPixelsPerSection = pps;
    p.dwBytesPerPixel = bpp;
    p.dwLeft = left;
    p.dwPixels = pixels;
    p.blNotReorderSection = 1;
    p.blNotCutUnUsedPixels = 1;
    return p;
}

TEST(KH10RgbCisPack, PlanesBecomePixelsInSectionOrder) {
    // Three pixels a section, two planes of 12 bytes; raw[b * 12 + 4x + s].
    Bytes raw(24);
    // Each byte equals its own index, so the expected values below are raw offsets: plane b, pixel
    // x, section s gives b * 12 + 4 * x + s.
    std::iota(raw.begin(), raw.end(), 0);
    OneStage<CImageProcess_Parameter_KH10RgbCisPack> plain(KS_STAGE_KH10_RGB_CIS_PACK, Kh10(3, 2, 0, 3));
    ASSERT_TRUE(plain.Ok());
    // Section 0, pixels 0..2: (0, 12), (4, 16), (8, 20).
    EXPECT_EQ(plain.Run(raw), (Bytes{0, 12, 4, 16, 8, 20}));

    auto p = Kh10(3, 2, 0, 13);
    p.blNotReorderSection = 0;
    // Entry i names the section that comes i-th in the output, so the line starts with section 3.
    p.bSectionOrder[0] = 3;
    p.bSectionOrder[1] = 2;
    p.bSectionOrder[2] = 1;
    p.bSectionOrder[3] = 0;
    p.blNotCutUnUsedPixels = 0;
    p.bCutSection3Left = 1;  // section 3 keeps pixels 1 and 2
    p.bCutSection2Right = 2;  // section 2 keeps pixel 0
    p.bCutSection1Left = 3;  // section 1 keeps nothing
    OneStage<CImageProcess_Parameter_KH10RgbCisPack> ordered(KS_STAGE_KH10_RGB_CIS_PACK, p);
    ASSERT_TRUE(ordered.Ok());
    // Sections 3 (x 1, 2), 2 (x 0), 0 (x 0..2): 6 map pixels, then 0xFF.
    Bytes expected = {7, 19, 11, 23, 2, 14, 0, 12, 4, 16, 8, 20};
    // Thirteen pixels of two bytes make 26; the six kept pixels fill 12 of them, and the 14 left
    // over must be 0xFF rather than old data.
    expected.resize(26, 0xFF);
    EXPECT_EQ(ordered.Run(raw), expected);

    p.blReverse = 1;
    p.dwPixels = 2;
    OneStage<CImageProcess_Parameter_KH10RgbCisPack> reversed(KS_STAGE_KH10_RGB_CIS_PACK, p);
    ASSERT_TRUE(reversed.Ok());
    // Reversal starts at the last kept pixel, section 0 pixel 2, not at the unfilled end. The
    // plane bytes of a pixel stay in order: 8 before 20.
    EXPECT_EQ(reversed.Run(raw), (Bytes{8, 20, 4, 16}));

    // Four sections exist, numbered 0 to 3, so 4 would read outside the line.
    p.bSectionOrder[0] = 4;
    OneStage<CImageProcess_Parameter_KH10RgbCisPack> bad(KS_STAGE_KH10_RGB_CIS_PACK, p);
    EXPECT_FALSE(bad.Ok());
}

// ---- mirror, padding, width, copy ----------------------------------------

TEST(HorizontalMirror, PixelsReverseWithTheirBytesInOrder) {
    struct Case {
        CImageProcess_Parameter_HorizontalMirror p;
        Bytes in;
        Bytes out;
    };
    // Each record gives pixels per line and bytes per pixel. In the third case the odd fifth byte
    // is no full line and is dropped; in the lines of 5 and 11 pixels the middle one must stay in
    // place.
    const Case cases[] = {
        {{3, 1}, {1, 2, 3, 4, 5, 6}, {3, 2, 1, 6, 5, 4}},
        {{2, 3}, {1, 2, 3, 4, 5, 6}, {4, 5, 6, 1, 2, 3}},
        {{2, 2}, {1, 2, 3, 4, 9}, {3, 4, 1, 2}},
        {{1, 3}, {7, 8, 9}, {7, 8, 9}},
        {{5, 3}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {13, 14, 15, 10, 11, 12, 7, 8, 9, 4, 5, 6, 1, 2, 3}},
        {{11, 1}, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, {11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}},
    };
    for (const Case& c : cases) {
        OneStage<CImageProcess_Parameter_HorizontalMirror> stage(KS_STAGE_HORIZONTAL_MIRROR, c.p);
        ASSERT_TRUE(stage.Ok());
        EXPECT_EQ(stage.Run(c.in), c.out);
    }
}

TEST(LeftRightPadding, LinesGetPaddingOnBothSides) {
    CImageProcess_Parameter_LeftRightPadding p{};
    p.dwSourceBytesPerLine = 2;
    p.dwLeftPaddingBytes = 1;
    p.dwRightPaddingBytes = 2;
    p.bPaddingValue = 0xEE;
    OneStage<CImageProcess_Parameter_LeftRightPadding> stage(KS_STAGE_LEFT_RIGHT_PADDING, p);
    ASSERT_TRUE(stage.Ok());
    // Each line grows to 1 + 2 + 2 = 5 bytes. The fifth input byte is half a line and yields
    // nothing.
    EXPECT_EQ(stage.Run(Bytes{1, 2, 3, 4, 5}), (Bytes{0xEE, 1, 2, 0xEE, 0xEE, 0xEE, 3, 4, 0xEE, 0xEE}));
}

TEST(ModifyWidth, LinesArePaddedOrCut) {
    // The values are source bytes per line, target bytes per line and the fill byte, which matters
    // only when lines get wider.
    CImageProcess_Parameter_ModifyWidth widen{10, 12, 0x55};
    OneStage<CImageProcess_Parameter_ModifyWidth> up(KS_STAGE_MODIFY_WIDTH, widen);
    Bytes in(10);
    std::iota(in.begin(), in.end(), 1);
    Bytes expected = in;
    expected.push_back(0x55);
    expected.push_back(0x55);
    EXPECT_EQ(up.Run(in), expected);
    CImageProcess_Parameter_ModifyWidth narrow{12, 10, 0};
    OneStage<CImageProcess_Parameter_ModifyWidth> down(KS_STAGE_MODIFY_WIDTH, narrow);
    Bytes twelve(12);
    std::iota(twelve.begin(), twelve.end(), 1);
    EXPECT_EQ(down.Run(twelve), Bytes(twelve.begin(), twelve.begin() + 10));
}

TEST(NoProcessing, CopiesTheInput) {
    // A width of 0 is accepted here, because the copy goes by the number of bytes passed in.
    OneStage<CImageProcess_Parameter_Pixel> stage(KS_STAGE_NO_PROCESSING, CImageProcess_Parameter_Pixel{0});
    ASSERT_TRUE(stage.Ok());
    EXPECT_EQ(stage.Run(Bytes{4, 5, 6}), (Bytes{4, 5, 6}));
}

// ---- chains --------------------------------------------------------------

TEST(Chains, CutScaleGreyAndThresholdInOrder) {
    // Colour lines of 4 pixels: cut one pixel each side, halve the width
    // (nearest), grey by picking G, threshold at 128, widen to 1 byte.
    CImageProcess_Parameter_CutImage cut = Cut(4, 1, 1, 0, true, false);
    // Each record must state the width the stage before it leaves: the cut keeps 4 - 1 - 1 = 2
    // pixels, scaling makes 1 of them, and the last two stages are set to 1.
    CImageProcess_Parameter_Scale scale = Scale(2, 8, 1, 8, 24);
    CImageProcess_Parameter_ColorToGray grey{};
    grey.Pixel = 1;
    grey.ColorFilter = 2;
    CImageProcess_Parameter_G8ToLineart lineart{};
    lineart.Pixel = 1;
    lineart.bThreshold = 128;
    // The list order is the processing order, and each pointer must lead to the record type that
    // belongs to its stage number.
    CImageProcess_InitializeParameter list[4] = {{KS_STAGE_CUT_IMAGE, &cut},
                                                 {KS_STAGE_NEAREST_SCALE, &scale},
                                                 {KS_STAGE_C24_TO_G8, &grey},
                                                 {KS_STAGE_G8_TO_LINEART, &lineart}};
    CImageProcess chain;
    ASSERT_TRUE(chain.Initialize(4, list));
    ASSERT_TRUE(chain.Reset());
    // Eight lines; the kept pixel after scaling is pixel 1, its G is 100 or 200.
    Bytes in;
    const BYTE g[8] = {100, 200, 200, 100, 100, 100, 200, 200};
    for (BYTE v : g) {
        // After the cut, pixels 1 and 2 remain with G values v and 255. Scaling must pick pixel 1;
        // taking pixel 2 would make every line bright and lose the pattern.
        const BYTE line[12] = {0, 0, 0, 9, v, 9, 0, 255, 0, 0, 0, 0};
        in.insert(in.end(), line, line + 12);
    }
    BYTE* out = nullptr;
    DWORD length = 0;
    ASSERT_TRUE(chain.Process(in.data(), static_cast<DWORD>(in.size()), &out, &length));
    // Values below 128 become 1, so 100 gives a set bit and 200 a clear one. The eight one-pixel
    // lines run on into a single byte, the first line in the highest bit.
    EXPECT_EQ(Bytes(out, out + length), (Bytes{0x9C}));  // 1 0 0 1 1 1 0 0
}

}  // namespace
