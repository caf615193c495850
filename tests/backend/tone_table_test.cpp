// Tone tables: brightness, contrast, gamma and the frontend's vectors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "options/device_actions.h"
#include "scan/request/gamma_table.h"

namespace {

// Gamma is given in hundredths: 100 is neutral and 180 means 1.8.
std::vector<int> Table(int brightness, int contrast, int gamma) {
  BYTE t[256];
  BuildGammaTable(t, brightness, contrast, gamma);
  return std::vector<int>(t, t + 256);
}

// Sets the two globals that tell BuildAPIGammaTable which vectors the frontend supplied, and
// clears both at the end of the scope so the next block or test starts without them.
struct FrontendFlags {
  FrontendFlags(int grey, int rgb) {
    g_bAPSetGamma = grey;
    g_bAPSetRGBGamma = rgb;
  }
  ~FrontendFlags() { g_bAPSetGamma = g_bAPSetRGBGamma = 0; }
};

TEST(ToneTable, NeutralSettingsGiveTheIdentity) {
  const std::vector<int> t = Table(0, 0, 100);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(t[i], i) << i;
}

TEST(ToneTable, GammaZeroGivesAllZero) {
  for (int v : Table(0, 0, 0)) EXPECT_EQ(v, 0);
}

// A contrast of 50 cuts 50 levels off each end and spreads the remaining 155 steps over the full
// range. Level 51 becomes 255 * 1 / 155 = 1, level 204 becomes 255 * 154 / 155 = 253, and from 205
// on the result is 255.
TEST(ToneTable, PositiveContrastStretchesTheMiddle) {
  const std::vector<int> t = Table(0, 50, 100);
  for (int i = 0; i <= 50; ++i) EXPECT_EQ(t[i], 0) << i;
  for (int k = 0; k <= 154; ++k) EXPECT_EQ(t[50 + k], 255 * k / 155) << k;
  EXPECT_EQ(t[51], 1);
  for (int i = 205; i < 256; ++i) EXPECT_EQ(t[i], 255) << i;
}

// From 128 on no middle is left to stretch, so the contrast itself is the threshold: at 128, level
// 127 gives 0 and 128 gives 255. At 300 no level reaches it and the whole table is 0.
TEST(ToneTable, ContrastOfHalfTheRangeOrMoreThresholds) {
  for (int c : {128, 200, 255, 300}) {
    const std::vector<int> t = Table(0, c, 100);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(t[i], i < c ? 0 : 255) << c << " " << i;
  }
}

// The range shrinks to 50..205, with integer division before the offset: level 128 becomes 128 *
// 155 / 255 = 77, plus 50 is 127.
TEST(ToneTable, NegativeContrastCompressesTheRange) {
  const std::vector<int> t = Table(0, -50, 100);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(t[i], i * 155 / 255 + 50) << i;
  EXPECT_EQ(t[0], 50);
  EXPECT_EQ(t[255], 205);
}

// Sums outside 0..255 stop at the ends instead of wrapping in a byte: 250 + 20 gives 255 and 10 -
// 30 gives 0.
TEST(ToneTable, BrightnessAddsAndClamps) {
  struct Case {
    int brightness, index, expected;
  } cases[] = {{300, 0, 255}, {300, 255, 255}, {20, 100, 120}, {20, 250, 255}, {-30, 10, 0}, {-30, 100, 70},
               {-300, 255, 0}};
  for (const Case& c : cases) EXPECT_EQ(Table(c.brightness, 0, 100)[c.index], c.expected) << c.brightness;
}

TEST(ToneTable, GammaRaisesToTheInversePower) {
  const std::vector<int> t = Table(0, 0, 180);
  EXPECT_EQ(t[0], 0);
  EXPECT_EQ(t[128], 174);
  EXPECT_EQ(t[255], 255);
  // Adding 0.5 before the cut to an integer rounds to nearest; level 128 comes to about 173.9 and
  // so to 174.
  EXPECT_EQ(t[64], static_cast<int>(std::pow(64 / 255.0f, 1 / 1.8f) * 255.0 + 0.5));
}

// The second argument switches on a gamma of 1.8. With both flags clear the vectors are not needed
// and may be null.
TEST(FrontendToneTable, DefaultGammaWithoutVectors) {
  FrontendFlags flags(0, 0);
  BYTE out[256];
  BuildAPIGammaTable(out, 1, nullptr, nullptr, 0, 0);
  const std::vector<int> gamma = Table(0, 0, 180);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(out[i], gamma[i]) << i;
  EXPECT_EQ(out[128], 174);
}

// With the grey flag alone the channel vector is ignored although it is passed; with both flags it
// replaces the grey one. Its entries may lie outside a byte: -100 at index 0 becomes 0 and 410 at
// index 255 becomes 255.
TEST(FrontendToneTable, VectorsAreClampedAndTheChannelWins) {
  std::vector<SANE_Int> grey(256), channel(256);
  for (int i = 0; i < 256; ++i) {
    grey[i] = 255 - i;
    channel[i] = i * 2 - 100;  // -100 .. 410
  }
  BYTE out[256];
  {
    FrontendFlags flags(1, 0);
    BuildAPIGammaTable(out, 0, grey.data(), channel.data(), 0, 0);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(out[i], 255 - i) << i;
  }
  {
    FrontendFlags flags(1, 1);
    BuildAPIGammaTable(out, 0, grey.data(), channel.data(), 0, 0);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(out[i], std::clamp(i * 2 - 100, 0, 255)) << i;
  }
}

// Fixes the order of the three steps. Level 100 is brightened to 120, gamma lifts that to 168, and
// the inverting vector gives 255 - 168 = 87.
TEST(FrontendToneTable, VectorIsAppliedAfterBrightnessAndGamma) {
  std::vector<SANE_Int> grey(256);
  for (int i = 0; i < 256; ++i) grey[i] = 255 - i;
  FrontendFlags flags(1, 0);
  BYTE out[256];
  BuildAPIGammaTable(out, 1, grey.data(), nullptr, 20, 0);
  const std::vector<int> gamma = Table(0, 0, 180), tone = Table(20, 0, 100);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(out[i], 255 - gamma[tone[i]]) << i;
}

}  // namespace
