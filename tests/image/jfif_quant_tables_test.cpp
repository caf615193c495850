// Quantisation tables: the standard tables scaled by size level and quality,
// against values worked out by hand.
#include <gtest/gtest.h>

#include <cstring>

#include "jfif_tables.h"
#include "jfif_writer.h"

namespace {

TEST(JfifTables, HuffmanSegmentsAreWellFormed) {
    size_t pos = 0;
    const BYTE ids[4] = {0x00, 0x10, 0x01, 0x11};
    for (BYTE id : ids) {
        ASSERT_EQ(HuffmanStuff[pos], 0xFF);
        ASSERT_EQ(HuffmanStuff[pos + 1], 0xC4);
        const size_t length = (size_t(HuffmanStuff[pos + 2]) << 8) | HuffmanStuff[pos + 3];
        EXPECT_EQ(HuffmanStuff[pos + 4], id);
        size_t values = 0;
        for (int i = 0; i < 16; ++i) {
            values += HuffmanStuff[pos + 5 + i];
        }
        EXPECT_EQ(length, 2 + 1 + 16 + values);
        EXPECT_EQ(values, (id & 0x10) ? 162u : 12u);
        pos += 2 + length;
    }
    EXPECT_EQ(pos, sizeof(HuffmanStuff));
}

TEST(JfifTables, ZigzagVisitsEveryPositionOnce) {
    bool seen[64] = {};
    for (BYTE i : ZzToOrg) {
        ASSERT_LT(i, 64);
        EXPECT_FALSE(seen[i]);
        seen[i] = true;
    }
    EXPECT_EQ(ZzToOrg[2], 8);
    EXPECT_EQ(ZzToOrg[63], 63);
}

TEST(KSJFIFGetQuantTb, SizeLevelsScaleTheStandardTables) {
    BYTE luma[64], chroma[64];
    // 2550 x 3300 at level 1: 131747 blocks, f = 1215000 / 131747 / 6 = 1.537, r = 0.
    ASSERT_EQ(KSJFIFGetQuantTb(1, 1, 0, 2550, 3300, luma, chroma), 1);
    EXPECT_EQ(luma[0], 10);    // 16 / 1.537
    EXPECT_EQ(luma[1], 7);     // 11 / 1.537
    EXPECT_EQ(luma[2], 6);     // 10 / 1.537 = 6.5
    EXPECT_EQ(luma[53], 78);   // 121 / 1.537 = 78.7
    EXPECT_EQ(chroma[0], 11);  // 17 / 1.537
    EXPECT_EQ(chroma[63], 64); // 99 / 1.537 = 64.4
    // A small page counts as 40000 blocks: level 2 gives f = 10.125, r = 9.
    ASSERT_EQ(KSJFIFGetQuantTb(2, 1, 3, 100, 100, luma, chroma), 1);
    EXPECT_EQ(luma[0], 4);     // 25 / 10.125 = 2.5, raised to 4
    EXPECT_EQ(luma[53], 12);   // 130 / 10.125 = 12.8
    EXPECT_EQ(chroma[63], 10); // 108 / 10.125 = 10.7
    // Colour H2V2 has the base 3645000: f = 30.375, r = 29.
    ASSERT_EQ(KSJFIFGetQuantTb(2, 3, 3, 100, 100, luma, chroma), 1);
    EXPECT_EQ(luma[53], 4);    // 150 / 30.375 = 4.9
    EXPECT_EQ(chroma[63], 4);  // 128 / 30.375 = 4.2
    // Sampling 1 and 2 share the base 1944000.125: f = 16.2, r = 15.
    ASSERT_EQ(KSJFIFGetQuantTb(2, 3, 1, 100, 100, luma, chroma), 1);
    EXPECT_EQ(luma[53], 8);    // 136 / 16.2 = 8.4
    EXPECT_EQ(chroma[63], 7);  // 114 / 16.2 = 7.04
}

TEST(KSJFIFGetQuantTb, BadArgumentsAreRefused) {
    BYTE luma[64], chroma[64];
    EXPECT_EQ(KSJFIFGetQuantTb(1, 2, 0, 100, 100, luma, chroma), -1);
    EXPECT_EQ(KSJFIFGetQuantTb(1, 3, 4, 100, 100, luma, chroma), -1);
    EXPECT_EQ(KSJFIFGetQuantTb(1, 1, 0, 100, 100, nullptr, chroma), -1);
    // A level below 1 counts as 1.
    BYTE other[64];
    ASSERT_EQ(KSJFIFGetQuantTb(0, 1, 0, 2550, 3300, luma, chroma), 1);
    ASSERT_EQ(KSJFIFGetQuantTb(1, 1, 0, 2550, 3300, other, chroma), 1);
    EXPECT_EQ(std::memcmp(luma, other, 64), 0);
}

struct QualityCase {
    int quality, sampling, channels;
    int luma0, luma53, chroma0, chroma63;
};

TEST(KSJFIFGetQuantTbQuality, TheQualityLimitsAndTheBackendsQuality) {
    const QualityCase cases[] = {
        // quality 0: S = 9.8; colour 1x1: f = 2.45, r = 1
        {0, 0, 3, 6, 49, 7, 40},
        // quality 100: S = 37; colour 1x1: f = 9.25, r = 8
        {100, 0, 3, 4, 13, 4, 11},
        // quality 50: S = 20; colour H2V2: f = 16, r = 15
        {50, 3, 3, 4, 8, 4, 7},
        // quality 50, grey: f = 12, r = 11
        {50, 0, 1, 4, 11, 4, 9},
        // quality 50, colour H2V1: f = 8.6, r = 7
        {50, 1, 3, 4, 14, 4, 12},
    };
    for (const QualityCase& c : cases) {
        BYTE luma[64], chroma[64];
        ASSERT_EQ(KSJFIFGetQuantTbQuality(c.quality, c.sampling, c.channels, luma, chroma), 1) << c.quality;
        EXPECT_EQ(luma[0], c.luma0) << c.quality;
        EXPECT_EQ(luma[53], c.luma53) << c.quality;
        EXPECT_EQ(chroma[0], c.chroma0) << c.quality;
        EXPECT_EQ(chroma[63], c.chroma63) << c.quality;
        for (int i = 0; i < 64; ++i) {
            EXPECT_GE(luma[i], 4);
            EXPECT_GE(chroma[i], 4);
        }
    }
}

TEST(KSJFIFGetQuantTbQuality, QualitiesOutsideTheRangeAreRefused) {
    BYTE luma[64], chroma[64];
    EXPECT_EQ(KSJFIFGetQuantTbQuality(101, 0, 3, luma, chroma), -1);
    EXPECT_EQ(KSJFIFGetQuantTbQuality(-1, 0, 3, luma, chroma), -1);
    EXPECT_EQ(KSJFIFGetQuantTbQuality(50, 0, 3, luma, nullptr), -1);
}

TEST(KSJFIFGetQuantTbPV, ScalesTheBaseTables) {
    BYTE luma[64], chroma[64];
    // quality 8: q = 624 / 15 = 41, x = 62: S = (12 x 0.045 / 25) x 32 + 1 = 1.6912, r = 0.
    // Position 0 (zigzag 0) is scaled by 0.9: luma 16 -> trunc(9.46) = 9 -> trunc(8.6) = 8;
    // chroma 17 -> 10 -> trunc(9.5) = 9. Position 63 keeps its value: 99 -> trunc(58.54) = 58.
    ASSERT_EQ(KSJFIFGetQuantTbPV(8, luma, chroma), 1);
    EXPECT_EQ(luma[0], 8);
    EXPECT_EQ(chroma[0], 9);
    EXPECT_EQ(luma[63], 58);
    EXPECT_EQ(chroma[63], 58);
    // quality 0: S = (21 x 0.025 / 50 x 64)^2 = 0.4516: luma 121 (position 53)
    // -> trunc(267.9) stops at 255 instead of wrapping to 11.
    ASSERT_EQ(KSJFIFGetQuantTbPV(0, luma, chroma), 1);
    EXPECT_EQ(luma[53], 255);
    EXPECT_EQ(chroma[63], 219) << "99 / 0.4516 = 219.2";
    // quality 15: S = 96.24, r = 95: the smallest entries would be 1 or
    // less; luma 121 -> trunc(216 / 96.24) = 2.
    ASSERT_EQ(KSJFIFGetQuantTbPV(15, luma, chroma), 1);
    EXPECT_EQ(luma[53], 2);
    for (int i = 0; i < 64; ++i) {
        EXPECT_GE(luma[i], 1);
        EXPECT_GE(chroma[i], 1);
    }
    EXPECT_EQ(KSJFIFGetQuantTbPV(16, luma, chroma), -1);
}

}  // namespace
