// Document-area detection on small exact fixtures: the background estimate
// and its band reference, the two content tests, the strip edges, and the
// position search with its one-inch rule.
#include <gtest/gtest.h>

#include <vector>

#include "crop/area_detection.h"

namespace {

using Lines = std::vector<std::vector<uint8_t>>;

// One grey strip of equal-length lines.
struct Strip {
    long width;
    std::vector<uint8_t> pixels;
    explicit Strip(const Lines& lines) : width(static_cast<long>(lines[0].size())) {
        for (const auto& l : lines) pixels.insert(pixels.end(), l.begin(), l.end());
    }
    long lines() const { return static_cast<long>(pixels.size()) / width; }
};

struct Page {
    long width, height;
    DetectionCounters counters;
    Page(long w, long h) : width(w), height(h) { EXPECT_TRUE(counters.allocate(w, h)); }
    std::vector<int32_t> columns() { return {counters.columns(), counters.columns() + width}; }
    std::vector<int32_t> rows() { return {counters.rows(), counters.rows() + height}; }
    std::vector<int32_t> background() { return {counters.background(), counters.background() + width}; }
    int count(const Strip& s, long y0, long t, long xRes, long yRes, bool withBackground = true) {
        return jpgPositionHistogram(s.pixels.data(), 8, 1, 0, width, height, s.width, xRes, yRes, y0, s.lines(), t,
                                    counters.columns(), counters.rows(),
                                    withBackground ? counters.background() : nullptr);
    }
};

std::vector<uint8_t> repeat(std::initializer_list<uint8_t> pattern, size_t n) {
    std::vector<uint8_t> v;
    while (v.size() < n)
        for (uint8_t p : pattern)
            if (v.size() < n) v.push_back(p);
    return v;
}

// Sixteen columns at 1 dpi: the bands are columns 1-6 and 9-14 (margin 1,
// half gap 1), so four columns lie outside both. One background line at 20 dpi.
struct BandCase {
    const char* name;
    std::vector<uint8_t> top;      // grey of the first line, per column
    std::vector<int> unusable;     // columns marked -1
};

std::vector<uint8_t> columns16(uint8_t c0, std::vector<uint8_t> left, uint8_t c7, uint8_t c8,
                               std::vector<uint8_t> right, uint8_t c15) {
    std::vector<uint8_t> v{c0};
    v.insert(v.end(), left.begin(), left.end());
    v.push_back(c7);
    v.push_back(c8);
    v.insert(v.end(), right.begin(), right.end());
    v.push_back(c15);
    return v;
}

const std::vector<uint8_t> kFlat100(6, 100), kFlat110(6, 110), kFlat200(6, 200), kFlat150(6, 150);
const std::vector<uint8_t> kNoisy = {40, 250, 40, 250, 40, 250};
// Variance 139 (flat) and 140 (not flat) around their means.
const std::vector<uint8_t> kVar139At150 = {164, 136, 161, 139, 160, 140};
const std::vector<uint8_t> kVar140At100 = {114, 86, 112, 88, 109, 91};

class BackgroundReference : public ::testing::TestWithParam<BandCase> {};

TEST_P(BackgroundReference, MarksTheColumnsFarFromIt) {
    const BandCase& c = GetParam();
    ASSERT_EQ(c.top.size(), 16u);
    Page page(16, 100);
    const Strip s({c.top, c.top});
    ASSERT_EQ(page.count(s, 0, 1, 1, 20), 1);
    std::vector<int32_t> want(c.top.begin(), c.top.end());
    for (int x : c.unusable) want[x] = -1;
    EXPECT_EQ(page.background(), want);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BackgroundReference,
    ::testing::Values(
        // Means 100 and 110 agree: the reference is 105; 134 is 29 away, 128 only 23.
        BandCase{"bandsAgree", columns16(200, kFlat100, 100, 128, kFlat110, 134), {0, 15}},
        // Means 100 and 200 disagree: the left band's mean is the reference.
        BandCase{"bandsDisagree", columns16(100, kFlat100, 100, 200, kFlat200, 200), {8, 9, 10, 11, 12, 13, 14, 15}},
        BandCase{"onlyLeftFlat", columns16(100, kFlat100, 100, 123, kNoisy, 124), {9, 10, 11, 12, 13, 14, 15}},
        BandCase{"onlyRightFlat", columns16(150, kNoisy, 150, 150, kFlat150, 150), {1, 2, 3, 4, 5, 6}},
        BandCase{"neitherFlat", columns16(0, kNoisy, 255, 0, kNoisy, 255), {}},
        // Variance 140 is not flat: the right band (139) is the reference.
        BandCase{"varianceLimit", columns16(150, kVar140At100, 150, 150, kVar139At150, 150), {1, 2, 3, 4, 5, 6}}),
    [](const ::testing::TestParamInfo<BandCase>& i) { return std::string(i.param.name); });

TEST(BackgroundEstimate, NarrowPageMarksNothing) {
    // Six columns at 1 dpi: 4 * 1 + 2 * 1 is not below the width, no bands.
    Page page(6, 50);
    const std::vector<uint8_t> top = {0, 255, 0, 255, 100, 50};
    ASSERT_EQ(page.count(Strip({top, top}), 0, 1, 1, 20), 1);
    EXPECT_EQ(page.background(), std::vector<int32_t>(top.begin(), top.end()));
}

TEST(BackgroundEstimate, FirstStripShorterThanTheBackgroundLines) {
    // 60 dpi asks for 3 background lines; the strip has 2: their rounded mean.
    Page page(6, 50);
    ASSERT_EQ(page.count(Strip({{100, 10, 0, 0, 0, 0}, {103, 11, 1, 0, 0, 0}}), 0, 1, 1, 60), 1);
    EXPECT_EQ(page.background(), (std::vector<int32_t>{102, 11, 1, 0, 0, 0}));
}

TEST(BackgroundEstimate, OnlyTheFirstStripSetsIt) {
    Page page(6, 300);
    ASSERT_EQ(page.count(Strip({Lines::value_type(6, 200), Lines::value_type(6, 200)}), 0, 1, 1, 20), 1);
    ASSERT_EQ(page.count(Strip({Lines::value_type(6, 90), Lines::value_type(6, 90)}), 128, 1, 1, 20), 1);
    EXPECT_EQ(page.background(), std::vector<int32_t>(6, 200));
    // Line 129 (the strip's last) is far from the background: counted at its page line.
    EXPECT_EQ(page.rows()[129], 6);
    EXPECT_EQ(page.rows()[128], 6);
}

// Background 200 from line 0; t = 1 and four lines, so line 3 has no line
// below it in the strip.
const Lines kRuleLines = {
    {200, 200, 200, 200, 200, 200},
    {160, 161, 200, 200, 200, 200},  // 40 from the background counts, 39 does not
    {200, 161, 181, 200, 200, 200},  // 19 from the line below does not count
    {200, 200, 200, 180, 200, 150},  // 20 from the line above counts
};

TEST(ContentPixels, BackgroundAndVerticalTests) {
    Page page(6, 100);
    ASSERT_EQ(page.count(Strip(kRuleLines), 0, 1, 1, 20), 1);
    EXPECT_EQ(page.columns(), (std::vector<int32_t>{2, 2, 0, 1, 0, 2}));
    // Line 3 gets the background test alone.
    const std::vector<int32_t> rows = page.rows();
    EXPECT_EQ(std::vector<int32_t>(rows.begin(), rows.begin() + 5), (std::vector<int32_t>{2, 1, 3, 1, 0}));
}

TEST(ContentPixels, WithoutBackgroundTheLastLinesAreSkipped) {
    Page page(6, 100);
    ASSERT_EQ(page.count(Strip(kRuleLines), 0, 1, 1, 20, false), 1);
    EXPECT_EQ(page.columns(), (std::vector<int32_t>{2, 2, 0, 1, 0, 1}));
    const std::vector<int32_t> rows = page.rows();
    EXPECT_EQ(std::vector<int32_t>(rows.begin(), rows.begin() + 5), (std::vector<int32_t>{2, 1, 3, 0, 0}));
    // Under 10 dpi no background line is taken (0.05 * 9 rounds to 0).
    Page low(6, 100);
    ASSERT_EQ(low.count(Strip(kRuleLines), 0, 1, 1, 9), 1);
    EXPECT_EQ(low.columns(), page.columns());
}

TEST(ContentPixels, UnusableColumnsTakeTheVerticalTestOnly) {
    // Column 0 (200 on the first line) is far from the reference 105.
    const std::vector<uint8_t> top = columns16(200, kFlat100, 100, 128, kFlat110, 134);
    std::vector<uint8_t> below = top;
    below[0] = 100;  // 100 from its own top, which is not usable
    below[4] = 40;   // 60 from its background
    Page page(16, 100);
    ASSERT_EQ(page.count(Strip({top, below, below}), 0, 1, 1, 20), 1);
    EXPECT_EQ(page.columns()[0], 1);  // only the line above the change
    EXPECT_EQ(page.columns()[4], 3);
}

TEST(StripEdges, AStripInTheLastLinesCountsNothing) {
    const Lines dark(16, std::vector<uint8_t>(6, 0));
    const Lines light(16, std::vector<uint8_t>(6, 255));
    Lines mixed;
    for (int i = 0; i < 16; ++i) mixed.push_back(i % 2 ? dark[0] : light[0]);
    Page page(6, 130);
    // t = 3: a strip from line 127 lies within the last three lines.
    EXPECT_EQ(page.count(Strip(mixed), 127, 3, 1, 20), 1);
    EXPECT_EQ(page.columns(), std::vector<int32_t>(6, 0));
    EXPECT_EQ(jpgPositionHistogram(nullptr, 0, 0, 0, 0, 130, 0, 0, 0, 127, 0, 3, nullptr, nullptr, nullptr), 1);
    // One line earlier it counts, and only the page's lines: 126 to 129.
    EXPECT_EQ(page.count(Strip(mixed), 126, 3, 1, 20, false), 1);
    const std::vector<int32_t> rows = page.rows();
    EXPECT_EQ(std::vector<int32_t>(rows.begin() + 126, rows.end()), (std::vector<int32_t>{6, 0, 0, 0}));
    EXPECT_EQ(page.counters.rows()[130], 0);  // the guard after the last line
}

TEST(StripEdges, StripPastThePageEndReadsOnlyThePageLines) {
    // Sixteen lines handed over, two of them on the page; the others would count.
    Lines lines = {std::vector<uint8_t>(6, 200), std::vector<uint8_t>(6, 100)};
    for (int i = 2; i < 16; ++i) lines.push_back(std::vector<uint8_t>(6, i % 2 ? 0 : 255));
    Page page(6, 130);
    ASSERT_EQ(page.count(Strip({std::vector<uint8_t>(6, 200), std::vector<uint8_t>(6, 200)}), 0, 1, 1, 20), 1);
    ASSERT_EQ(page.count(Strip(lines), 128, 1, 1, 20), 1);
    const std::vector<int32_t> rows = page.rows();
    EXPECT_EQ(rows[128], 6);  // the vertical test with line 129
    EXPECT_EQ(rows[129], 6);  // the background test alone
    for (int i = 130; i < 130 + 32; ++i) EXPECT_EQ(page.counters.rows()[i], 0) << i;
}

TEST(PositionHistogram, RefusedArguments) {
    Page page(6, 100);
    const Strip s(kRuleLines);
    const uint8_t* d = s.pixels.data();
    int32_t* c = page.counters.columns();
    int32_t* r = page.counters.rows();
    EXPECT_EQ(jpgPositionHistogram(nullptr, 8, 1, 0, 6, 100, 6, 1, 20, 0, 4, 1, c, r, nullptr), -2);
    EXPECT_EQ(jpgPositionHistogram(d, 16, 1, 0, 6, 100, 6, 1, 20, 0, 4, 1, c, r, nullptr), -2);
    EXPECT_EQ(jpgPositionHistogram(d, 8, 2, 0, 3, 100, 6, 1, 20, 0, 4, 1, c, r, nullptr), -2);
    EXPECT_EQ(jpgPositionHistogram(d, 8, 1, 0, 0, 100, 6, 1, 20, 0, 4, 1, c, r, nullptr), -2);
    EXPECT_EQ(jpgPositionHistogram(d, 8, 3, 0, 6, 100, 6, 1, 20, 0, 4, 1, c, r, nullptr), -2);  // short lines
    EXPECT_EQ(jpgPositionHistogram(d, 8, 1, 0, 6, 100, 6, 0, 20, 0, 4, 1, c, r, nullptr), -2);
    EXPECT_EQ(jpgPositionHistogram(d, 8, 1, 0, 6, 100, 6, 1, 0, 0, 4, 1, c, r, nullptr), -2);
    EXPECT_EQ(jpgPositionHistogram(d, 8, 1, 0, 6, 100, 6, 1, 20, -1, 4, 1, c, r, nullptr), -2);
    EXPECT_EQ(jpgPositionHistogram(d, 8, 1, 0, 6, 100, 6, 1, 20, 0, 4, 0, c, r, nullptr), -2);
    EXPECT_EQ(jpgPositionHistogram(d, 8, 1, 0, 6, 100, 6, 1, 20, 0, 4, 4, c, r, nullptr), -2);  // t not below L
    EXPECT_EQ(jpgPositionHistogram(d, 8, 1, 0, 6, 100, 6, 1, 20, 0, 4, 1, nullptr, r, nullptr), -2);
    EXPECT_EQ(jpgPositionHistogram(d, 8, 1, 0, 6, 100, 6, 1, 20, 0, 4, 1, c, nullptr, nullptr), -2);
    EXPECT_EQ(page.columns(), std::vector<int32_t>(6, 0));
}

TEST(DetectionConstants, ByVerticalResolution) {
    const struct {
        long yRes, t;
        double u;
    } cases[] = {{75, 1, 0.8}, {150, 1, 0.8}, {151, 3, 2.4}, {400, 3, 2.4}, {401, 5, 4.0}, {1200, 5, 4.0}};
    for (const auto& c : cases) {
        long t = 0;
        double u = 0;
        detectionConstants(c.yRes, &t, &u);
        EXPECT_EQ(t, c.t) << c.yRes;
        EXPECT_DOUBLE_EQ(u, c.u) << c.yRes;
    }
}

// Counters with 16 zero guards on either side, as in the counter block.
struct Guarded {
    std::vector<int32_t> block;
    long n;
    explicit Guarded(std::vector<int32_t> c) : block(16, 0), n(static_cast<long>(c.size())) {
        block.insert(block.end(), c.begin(), c.end());
        block.resize(block.size() + 16, 0);
    }
    const int32_t* data() const { return block.data() + 16; }
};

struct PositionCase {
    const char* name;
    std::vector<int32_t> counters;
    long t, threshold, minSpan, first, end;
};

class Position : public ::testing::TestWithParam<PositionCase> {};

TEST_P(Position, FirstAndEnd) {
    const PositionCase& c = GetParam();
    const Guarded g(c.counters);
    long first = -1, end = -1;
    ASSERT_EQ(jpgGetPosition(g.data(), g.n, c.t, c.threshold, c.minSpan, &first, &end), 1);
    EXPECT_EQ(first, c.first);
    EXPECT_EQ(end, c.end);
}

const std::vector<int32_t> kSpread = {0, 0, 3, 0, 2, 0, 0, 0, 4, 1, 0, 0};

INSTANTIATE_TEST_SUITE_P(
    Cases, Position,
    ::testing::Values(
        // Windows of three: index 3 (3+0+2) and 8, 9 (0+4+1, 4+1+0) reach 5.
        PositionCase{"windowSums", kSpread, 1, 5, 3, 3, 10},
        PositionCase{"spanOfExactlyTheMinimum", kSpread, 1, 5, 7, 3, 10},
        PositionCase{"spanUnderTheMinimumKeepsAll", kSpread, 1, 5, 8, 0, 12},
        PositionCase{"nothingReachesTheThreshold", kSpread, 1, 6, 1, 0, 12},
        PositionCase{"windowOfOne", kSpread, 0, 3, 1, 2, 9},
        PositionCase{"zeroThresholdTakesAll", std::vector<int32_t>(5, 0), 2, 0, 1, 0, 5},
        // The guards beyond both ends count as zero.
        PositionCase{"edgesReadTheGuards", {5, 0, 0, 0, 0, 0, 0, 5}, 2, 5, 1, 0, 8}),
    [](const ::testing::TestParamInfo<PositionCase>& i) { return std::string(i.param.name); });

TEST(Position, RefusedArgumentsKeepTheWholeExtent) {
    const Guarded g(kSpread);
    long first = -1, end = -1;
    EXPECT_EQ(jpgGetPosition(nullptr, 12, 1, 5, 3, &first, &end), -2);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(end, 12);
    first = end = -1;
    EXPECT_EQ(jpgGetPosition(g.data(), 12, 1, 5, 0, &first, &end), -2);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(end, 12);
    EXPECT_EQ(jpgGetPosition(g.data(), 12, -1, 5, 3, &first, &end), -2);
    EXPECT_EQ(jpgGetPosition(g.data(), 12, 1, -1, 3, &first, &end), -2);
    EXPECT_EQ(jpgGetPosition(g.data(), 0, 1, 5, 3, &first, &end), -2);
    EXPECT_EQ(jpgGetPosition(g.data(), 12, 1, 5, 3, nullptr, &end), -2);
    first = -1;
    EXPECT_EQ(jpgGetPosition(g.data(), 12, 1, 5, 3, &first, nullptr), -2);
    EXPECT_EQ(first, 0);
}

}  // namespace
