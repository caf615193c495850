// The driver-side conversions as tables of small cases: resolution
// lookups, black-and-white, halftone, error diffusion and the chunk scaler.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "convert/gray_to_bw.h"
#include "convert/gray_to_err_diffusion.h"
#include "convert/gray_to_halftone.h"
#include "convert/resolution_lookup.h"
#include "convert/scale_gray_to_lineart.h"
#include "halftone_table.h"
#include "interface/exported_data.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
// Runs the driver's resolution lookups and grey conversions on inputs small enough to work out the
// results by hand. The error diffusion and halftone functions convert in place, and a call with a
// null buffer releases what they keep between calls, so tests make that call to stay independent
// of each other. The chunk scaler is driven through a small wrapper that owns its source and
// target buffers and passes on the position of each chunk. The bytes 0xEE mark target memory that
// must stay untouched.
const std::vector<std::uint64_t> kList = {100, 200, 300, 600};

struct ClosedCase {
    std::uint16_t key;
    std::vector<std::uint64_t> list;
    std::uint16_t expect;
};

class ClosedRes : public ::testing::TestWithParam<ClosedCase> {};

// When no entry reaches the key the largest is taken, so 700 gives 600; an empty list gives 0.
TEST_P(ClosedRes, PicksTheSmallestAtLeastTheKey) {
    const ClosedCase& c = GetParam();
    EXPECT_EQ(FindClosedRes(c.key, c.list.data(), static_cast<std::uint32_t>(c.list.size())), c.expect);
}

INSTANTIATE_TEST_SUITE_P(Cases, ClosedRes,
                         ::testing::Values(ClosedCase {250, kList, 300}, ClosedCase {700, kList, 600},
                                           ClosedCase {100, kList, 100}, ClosedCase {50, kList, 100},
                                           ClosedCase {300, {}, 0},
                                           ClosedCase {300, {0x10000 | 300, 600}, 300}));  // low 16 bits count

TEST(ResolutionLookup, PairsWithAndWithoutSeparateAxes) {
    const std::vector<std::uint64_t> xs = {150, 300, 600}, ys = {300, 600};
    EXPECT_TRUE(FindXResYRes(150, 300, xs.data(), 3, ys.data(), 2, true));
    // Without separate axes 150 by 300 is refused, although each value is in its own list.
    EXPECT_FALSE(FindXResYRes(150, 300, xs.data(), 3, ys.data(), 2, false));
    EXPECT_FALSE(FindXResYRes(150, 150, xs.data(), 3, ys.data(), 2, true));
    EXPECT_TRUE(FindXResYRes(300, 300, xs.data(), 3, ys.data(), 2, false));
    std::uint16_t x = 0, y = 0;
    // One resolution for both: 600 (the larger) looked up in the Y list.
    const std::vector<std::uint64_t> yOnly = {400, 800};
    FindClosedXResYRes(&x, &y, 300, 600, xs.data(), 3, yOnly.data(), 2, false);
    EXPECT_EQ(x, 800);
    EXPECT_EQ(y, 800);
    // Now X is the larger, so 700 is looked up in the X list; nothing there reaches it and both
    // axes get the last entry, 600.
    FindClosedXResYRes(&x, &y, 700, 200, xs.data(), 3, yOnly.data(), 2, false);
    EXPECT_EQ(x, 600);
    EXPECT_EQ(y, 600);
    FindClosedXResYRes(&x, &y, 200, 500, xs.data(), 3, ys.data(), 2, true);
    EXPECT_EQ(x, 300);
    EXPECT_EQ(y, 600);
}

// Values below 128 set their bit, the first pixel in the highest one: 127 gives 1 and 128 gives 0.
// The last four of the twelve pixels fill no byte and are dropped.
TEST(GrayToBW, DarkIsSetAndOnlyWholeBytesAreWritten) {
    Bytes grey = {0, 255, 127, 128, 10, 200, 100, 129, 0, 0, 0, 0};
    Bytes out = {0xEE, 0xEE};
    GrayToBW(grey.data(), out.data(), 12, 0);
    EXPECT_EQ(out[0], 0xAA);  // 1 0 1 0 1 0 1 0
    EXPECT_EQ(out[1], 0xEE);
}

TEST(ErrorDiffusion, UniformMiddleGreyAlternatesStartingWithWhite) {
    Bytes grey(16, 128);
    // Clears errors an earlier test may have left, which would shift the pattern.
    GrayToErrDiffusion(nullptr, 0, 0, 0, 0);
    GrayToErrDiffusion(grey.data(), 2, 0, 16, 1);
    // 0x55 is 01010101: a set bit is black, so the line begins with white.
    EXPECT_EQ(grey[0], 0x55);
    EXPECT_EQ(grey[1], 0x55);
    GrayToErrDiffusion(nullptr, 0, 0, 0, 0);
}

TEST(ErrorDiffusion, ErrorsCarryFromCallToCall) {
    // A smooth ramp has no edges, so converting in two calls must equal one call.
    const std::uint32_t w = 24, h = 12;
    Bytes page(w * h);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) page[y * w + x] = static_cast<std::uint8_t>(60 + 3 * x + 2 * y);
    // The largest value is 60 + 3 * 23 + 2 * 11 = 151, so the ramp never wraps, which would make
    // an edge.
    Bytes whole = page, parts = page;
    GrayToErrDiffusion(nullptr, 0, 0, 0, 0);
    GrayToErrDiffusion(whole.data(), w / 8, 0, w, h);
    GrayToErrDiffusion(nullptr, 0, 0, 0, 0);
    GrayToErrDiffusion(parts.data(), w / 8, 0, w, 5);
    // The first five lines shrink to 15 bytes at the front of the buffer, so the input from byte
    // 120 on is still intact. A copy lets the second call write its output from its own start.
    Bytes rest(parts.begin() + 5 * w, parts.end());
    // The third argument is the page line on which this part begins, here 5.
    GrayToErrDiffusion(rest.data(), w / 8, 5, w, h - 5);
    GrayToErrDiffusion(nullptr, 0, 0, 0, 0);
    EXPECT_TRUE(std::equal(whole.begin(), whole.begin() + 5 * (w / 8), parts.begin()));
    EXPECT_TRUE(std::equal(whole.begin() + 5 * (w / 8), whole.begin() + h * (w / 8), rest.begin()));
}

TEST(ErrorDiffusion, AWiderScanAfterANarrowOneStartsAfresh) {
    // No release between two geometries: the second must not use the first's area.
    Bytes narrow(8 * 2, 90), wide(64 * 3, 90), fresh(64 * 3, 90);
    GrayToErrDiffusion(nullptr, 0, 0, 0, 0);
    GrayToErrDiffusion(narrow.data(), 1, 0, 8, 2);
    GrayToErrDiffusion(wide.data(), 8, 0, 64, 3);
    // The reference run must start without any state, or it would not show what a fresh scan
    // gives.
    GrayToErrDiffusion(nullptr, 0, 0, 0, 0);
    GrayToErrDiffusion(fresh.data(), 8, 0, 64, 3);
    GrayToErrDiffusion(nullptr, 0, 0, 0, 0);
    EXPECT_TRUE(std::equal(fresh.begin(), fresh.begin() + 24, wide.begin()));
}

TEST(Halftone, PageLineNineUsesPatternRowOne) {
    gHalftoneIndex = 2;
    Bytes grey(8, 0);
    for (int j = 0; j < 8; ++j) grey[j] = static_cast<std::uint8_t>(gHalftoneTbl[2 * 64 + 8 + j]);  // row 1 thresholds
    grey[3] = static_cast<std::uint8_t>(grey[3] - 1);  // just below: black
    // The conversion overwrites its input, and the grey values are needed again below to work out
    // the expected byte.
    Bytes line = grey;
    GrayToHalftone(line.data(), 1, 9, 8, 1);
    GrayToHalftone(nullptr, 0, 0, 0, 0);
    std::uint8_t expect = 0;
    for (int j = 0; j < 8; ++j)
        if (grey[j] < gHalftoneTbl[2 * 64 + 8 + j]) expect |= 0x80u >> j;
    EXPECT_EQ(line[0], expect);
    // Pixel 3, the one put below its threshold, has the bit 0x80 >> 3 = 0x10; a pixel equal to its
    // threshold stays white.
    EXPECT_EQ(line[0] & 0x10, 0x10);
    // The index is a global that other halftone tests read too, so it is put back.
    gHalftoneIndex = 0;
}

TEST(Halftone, PartialLastByteStaysInItsLine) {
    // 12 pixels: one whole output byte per line; the half byte is dropped,
    // never written into the next line.
    Bytes grey(12 * 2, 0);
    GrayToHalftone(grey.data(), 1, 0, 12, 2);
    GrayToHalftone(nullptr, 0, 0, 0, 0);
    EXPECT_EQ(grey[0], 0xFF);
    EXPECT_EQ(grey[1], 0xFF);
}

// The scaler over one source buffer: `kept` bytes before the new ones.
struct Scaler {
    SCALE_GRAYTOLINEART_PARAMETER p {};
    Bytes source;
    Bytes target;
    std::uint32_t bytes = 0, error = 0;
    bool exhausted = false;

    // Modes are 0 for lineart, 1 for grey and 2 for three-byte colour. Rates are source size over
    // target size times 256: 256 keeps the size, 512 halves it and 128 doubles it.
    Scaler(std::uint16_t sMode, std::uint32_t sw, std::uint32_t sh, std::uint16_t tMode, std::uint32_t tw,
           std::uint32_t th, std::int64_t xRate, std::int64_t yRate) {
        p.S_wImageMode = sMode;
        p.S_dwPixelNum = sw;
        p.S_dwLineNum = sh;
        p.T_wImageMode = tMode;
        p.T_dwPixelNum = tw;
        p.T_dwLineNum = th;
        p.lXRate = xRate;
        p.lYRate = yRate;
    }
    // The buffer holds the kept bytes first and the fresh ones behind them; base is the page line
    // of the first fresh line.
    void feed(const Bytes& all, std::uint32_t kept, std::uint32_t fresh, std::int32_t base) {
        source = all;
        p.S_pbyBuffer = source.data();
        p.S_dwBufferSize = kept;
        p.S_dwBufferBytes = fresh;
        p.S_iBaseLine = base;
    }
    BOOL run(std::uint32_t size, std::uint32_t at = 0, std::int32_t line = 0) {
        // Filling happens only when the target must grow, so a second run of the same size keeps
        // the lines already made. The eight spare bytes show writes past the given size.
        if (target.size() < size + 8) target.assign(size + 8, 0xEE);
        p.T_pbyBuffer = target.data();
        p.T_dwBufferSize = size;
        // Output begins behind these bytes, and the count returned covers only what the new call
        // made.
        p.T_dwBufferBytes = at;
        p.T_iBaseLine = line;
        return ScaleGrayToLineartCopy(&p, &bytes, &exhausted, &error);
    }
};

Bytes ramp(std::uint32_t n, std::uint8_t step) {
    Bytes b(n);
    for (std::uint32_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * step);
    return b;
}

TEST(Scaler, EqualSizesCopyUnchanged) {
    Scaler s(1, 8, 4, 1, 8, 4, 256, 256);
    Bytes src = ramp(32, 7);
    s.feed(src, 0, 32, 0);
    ASSERT_TRUE(s.run(32));
    EXPECT_EQ(s.bytes, 32u);
    EXPECT_FALSE(s.exhausted);
    EXPECT_TRUE(std::equal(src.begin(), src.end(), s.target.begin()));
}

// Too little room is no error: five bytes cannot take a line of six, so the call succeeds with a
// count of 0.
TEST(Scaler, LessThanALineOfRoomWritesNothing) {
    Scaler s(1, 8, 4, 1, 6, 4, 340, 256);
    s.feed(ramp(32, 3), 0, 32, 0);
    ASSERT_TRUE(s.run(5));
    EXPECT_EQ(s.bytes, 0u);
    EXPECT_FALSE(s.exhausted);
    EXPECT_EQ(s.target[0], 0xEE);
}

TEST(Scaler, OnlyWholeLinesThatFitAreMade) {
    Scaler s(1, 8, 8, 1, 4, 4, 512, 512);
    s.feed(ramp(64, 2), 0, 64, 0);
    // Eleven bytes have room for two lines of four; the remaining three must stay as they were.
    ASSERT_TRUE(s.run(11));
    EXPECT_EQ(s.bytes, 8u);
    EXPECT_EQ(s.target[8], 0xEE);
    EXPECT_EQ(s.target[10], 0xEE);
}

TEST(Scaler, TheLastSourceLineMakesTheLastTargetLines) {
    // Enlarged twice down: target lines 6 and 7 map onto the last source line.
    Scaler s(1, 4, 4, 1, 4, 8, 256, 128);
    Bytes src = {10, 10, 10, 10, 20, 20, 20, 20, 30, 30, 30, 30, 40, 40, 40, 40};
    s.feed(src, 0, 16, 0);
    ASSERT_TRUE(s.run(32));
    EXPECT_EQ(s.bytes, 32u);
    const std::uint8_t firsts[8] = {10, 15, 20, 25, 30, 35, 40, 40};
    for (int y = 0; y < 8; ++y) EXPECT_EQ(s.target[y * 4], firsts[y]) << y;
}

TEST(Scaler, RightEdgeStaysInTheLine) {
    // Enlarged twice across: the last source pixel is its own right neighbour.
    Scaler s(1, 4, 1, 1, 8, 1, 128, 256);
    s.feed({0, 100, 200, 240}, 0, 4, 0);
    ASSERT_TRUE(s.run(8));
    // Pixel 5 falls at 2.5, so it is the mean of 200 and 240; pixel 7 falls at 3.5 and has only
    // 240 to use.
    const Bytes expect = {0, 50, 100, 150, 200, 220, 240, 240};
    EXPECT_TRUE(std::equal(expect.begin(), expect.end(), s.target.begin()));
}

TEST(Scaler, WaitsForTheLineBelow) {
    Scaler s(1, 4, 8, 1, 4, 4, 256, 512);
    // Lines 0 and 1 arrived; target line 1 needs source lines 2 and 3.
    s.feed(ramp(8, 9), 0, 8, 0);
    ASSERT_TRUE(s.run(16));
    EXPECT_EQ(s.bytes, 4u);
    // Set when the source runs out before the target page is complete, as a request for the next
    // chunk.
    EXPECT_TRUE(s.exhausted);
}

TEST(Scaler, ChunkedEqualsWhole) {
    const std::uint32_t sw = 10, sh = 12, tw = 7, th = 9;
    // Whole-number division gives rates of 365 and 341.
    const std::int64_t xr = sw * 256 / tw, yr = sh * 256 / th;
    Bytes page(sw * sh * 3);
    for (std::size_t i = 0; i < page.size(); ++i) page[i] = static_cast<std::uint8_t>((i * 37) % 251);
    Scaler whole(2, sw, sh, 2, tw, th, xr, yr);
    whole.feed(page, 0, static_cast<std::uint32_t>(page.size()), 0);
    ASSERT_TRUE(whole.run(tw * th * 3));
    ASSERT_EQ(whole.bytes, tw * th * 3);

    // Two chunks of 6 lines; the second keeps the first before it.
    const std::uint32_t chunk = sw * 3 * 6;
    // Both runs need the same rates as the whole page, since rounding differently would move the
    // sampling points.
    Scaler s(2, sw, sh, 2, tw, th, xr, yr);
    Bytes first(2 * chunk, 0);
    // The first chunk has no lines before it, so its kept area is just zeros and the data start
    // behind it.
    std::copy(page.begin(), page.begin() + chunk, first.begin() + chunk);
    s.feed(first, chunk, chunk, 0);
    ASSERT_TRUE(s.run(tw * th * 3));
    EXPECT_TRUE(s.exhausted);
    std::uint32_t made = s.bytes;
    Bytes out(s.target.begin(), s.target.begin() + made);
    Bytes second(page.begin(), page.end());
    s.feed(second, chunk, chunk, 6);
    // A target line has tw * 3 bytes, so dividing the bytes made by that gives the line to go on
    // with.
    ASSERT_TRUE(s.run(tw * th * 3, made, static_cast<std::int32_t>(made / (tw * 3))));
    out.insert(out.end(), s.target.begin() + made, s.target.begin() + made + s.bytes);
    EXPECT_EQ(out, Bytes(whole.target.begin(), whole.target.begin() + tw * th * 3));
}

struct RejectCase {
    std::uint16_t sMode, tMode;
    std::int64_t xRate;
};

class ScalerRejects : public ::testing::TestWithParam<RejectCase> {};

TEST_P(ScalerRejects, WithTheGenericCode) {
    const RejectCase& c = GetParam();
    Scaler s(c.sMode, 8, 2, c.tMode, 8, 2, c.xRate, 256);
    // 48 bytes fill 8 by 2 pixels even in colour, so a shortage of source data is not what gets
    // these cases refused.
    s.feed(ramp(48, 1), 0, 48, 0);
    EXPECT_FALSE(s.run(48));
    EXPECT_EQ(s.error, 123u);
    EXPECT_EQ(s.bytes, 0u);
}

// The cases are two source modes and one target mode that are not accepted, colour to grey, grey
// to colour, and a rate of zero.
INSTANTIATE_TEST_SUITE_P(Cases, ScalerRejects,
                         ::testing::Values(RejectCase {0, 1, 256}, RejectCase {3, 1, 256}, RejectCase {1, 5, 256},
                                           RejectCase {2, 1, 256}, RejectCase {1, 2, 256}, RejectCase {1, 1, 0}));

TEST(Scaler, LineartTargetKeepsLinesApart) {
    // 12 pixels a line, 1 byte a line: each line's first 8 pixels, not a bit stream.
    Scaler s(1, 12, 2, 0, 12, 2, 256, 256);
    Bytes src(24, 255);
    for (int j = 0; j < 12; ++j) src[12 + j] = 0;  // second line black
    s.feed(src, 0, 24, 0);
    ASSERT_TRUE(s.run(2));
    EXPECT_EQ(s.bytes, 2u);
    EXPECT_EQ(s.target[0], 0x00);
    // Running on as a bit stream would put the four left-over white pixels of the first line in
    // front and give 0x0F here.
    EXPECT_EQ(s.target[1], 0xFF);
}

}  // namespace
