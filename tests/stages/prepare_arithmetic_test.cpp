// The pure arithmetic of the preparation steps: the trimmed mean and gain
// of the calibration, the colour-matrix word, and the de-interleaving of
// background lines.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "prepare/background_read_plan.h"
#include "prepare/calibration_mean.h"
#include "prepare/colour_matrix.h"

namespace {

TEST(TrimmedMean, SevenSamplesDropOneSmallestAndOneLargestOfTheFirstSix)
{
    // The first six hold 1 (smallest) and 900 (largest); the last sample
    // 500 always counts even though it is not the extreme.
    uint16_t v[7] = {300, 1, 900, 200, 400, 100, 500};
    EXPECT_EQ(BubbleSort(v, 7), (300 + 200 + 400 + 100 + 500) / 5);
}

TEST(TrimmedMean, LastSampleIsNeverDropped)
{
    uint16_t v[7] = {10, 10, 10, 10, 10, 10, 60000};
    EXPECT_EQ(BubbleSort(v, 7), (4 * 10 + 60000) / 5);
}

TEST(TrimmedMean, ThreeOrFewerSamplesAreAPlainMean)
{
    uint16_t three[3] = {100, 200, 600};
    EXPECT_EQ(BubbleSort(three, 3), 300);
    uint16_t one[1] = {777};
    EXPECT_EQ(BubbleSort(one, 1), 777);
}

TEST(TrimmedMean, NoSamplesGiveZeroWithoutTouchingMemory)
{
    uint16_t guard[4] = {1, 2, 3, 4};
    EXPECT_EQ(BubbleSort(guard, 0), 0);
    EXPECT_EQ(guard[0], 1);
    EXPECT_EQ(guard[3], 4);
}

TEST(TrimmedMean, LargeSumsDoNotWrap)
{
    std::vector<uint16_t> v(255, 65000);
    EXPECT_EQ(BubbleSort(v.data(), 255), 65000);
}

struct GainCase {
    uint16_t target, level, gain;
};

class CalibrationGains : public ::testing::TestWithParam<GainCase> {};

TEST_P(CalibrationGains, GainForLevelAndTarget)
{
    EXPECT_EQ(CalibrationGain(GetParam().target, GetParam().level), GetParam().gain);
}

INSTANTIATE_TEST_SUITE_P(Cases, CalibrationGains,
                         ::testing::Values(GainCase{240, 200 * 256, 0x4CCC},  // 8-bit sample 200
                                           GainCase{200, 60000, 0x4000},      // brighter than the target
                                           GainCase{200, 100, 0xFFFF},        // very dark
                                           GainCase{200, 0, 0xFFFF},          // level 0 counts as 1
                                           GainCase{256, 65535, 0x4000},      // 2^30 / 65535 below 1.0
                                           GainCase{1024, 1, 0x4000}));       // product truncated to 0

struct WordCase {
    double x;
    uint16_t word;
};

class MatrixWords : public ::testing::TestWithParam<WordCase> {};

TEST_P(MatrixWords, WordInDeviceByteOrder)
{
    const uint16_t w = ConvertDoubleToColorMatrixWord(GetParam().x);
    uint8_t bytes[2];
    std::memcpy(bytes, &w, 2);
    EXPECT_EQ((bytes[0] << 8) | bytes[1], GetParam().word);
}

INSTANTIATE_TEST_SUITE_P(Cases, MatrixWords,
                         ::testing::Values(WordCase{1.0, 0x0400}, WordCase{-1.5, 0x15F4}, WordCase{4.25, 0x00FA},
                                           WordCase{0.0, 0x0000}, WordCase{-0.114 / 1.402, 0x1051},
                                           WordCase{(1 - 0.299) / 1.402, 0x01F4}));

TEST(BackgroundDeinterleave, AlternatingBlocksFrontFirst)
{
    // T = 4 per side, blocks of 2: F F R R F F R R.
    const uint8_t both[8] = {1, 2, 11, 12, 3, 4, 13, 14};
    uint8_t out[8] = {};
    ASSERT_TRUE(DeinterleaveBackground(both, 4, 2, out));
    const uint8_t expected[8] = {1, 2, 3, 4, 11, 12, 13, 14};
    EXPECT_EQ(0, std::memcmp(out, expected, 8));
}

TEST(BackgroundDeinterleave, LastBlockIsShortenedToWhatRemains)
{
    // T = 5, blocks of 3: F F F R R R F F R R (the last pair shortened).
    const uint8_t both[10] = {1, 2, 3, 11, 12, 13, 4, 5, 14, 15};
    uint8_t out[10] = {};
    ASSERT_TRUE(DeinterleaveBackground(both, 5, 3, out));
    // The third block takes 3 bytes of which the front has room for 2.
    const uint8_t expected[10] = {1, 2, 3, 4, 5, 11, 12, 13, 15, 0};
    EXPECT_EQ(0, std::memcmp(out, expected, 10));
}

TEST(BackgroundDeinterleave, OneSidePerBlock)
{
    const uint8_t both[6] = {1, 2, 3, 7, 8, 9};
    uint8_t out[6] = {};
    ASSERT_TRUE(DeinterleaveBackground(both, 3, 3, out));
    const uint8_t expected[6] = {1, 2, 3, 7, 8, 9};
    EXPECT_EQ(0, std::memcmp(out, expected, 6));
}

TEST(BackgroundDeinterleave, BlockOfZeroIsRefusedInsteadOfLooping)
{
    const uint8_t both[4] = {1, 2, 3, 4};
    uint8_t out[4] = {};
    EXPECT_FALSE(DeinterleaveBackground(both, 2, 0, out));
}

TEST(BackgroundDeinterleave, BlocksLargerThanASideNeverOverrunIt)
{
    // A block of 4 against sides of 3: the excess of each block is dropped.
    std::vector<uint8_t> both = {1, 2, 3, 4, 11, 12};
    std::vector<uint8_t> out(6 + 8, 0xEE);
    ASSERT_TRUE(DeinterleaveBackground(both.data(), 3, 4, out.data()));
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 6), (std::vector<uint8_t>{1, 2, 3, 11, 12, 0xEE}));
    EXPECT_EQ(out[6], 0xEE);
}

}  // namespace
