// lThreshold of the stand-in image library: a dynamic threshold to 1 bit,
// a set bit white, as the backend inverts it afterwards.
#include "imaging_processing_fixture.h"
#include "pv/pv_wrappers.h"

namespace {

Result Threshold(TestPage& page, BYTE sensitivity, BYTE** out) {
  long status = 1;
  EXPECT_EQ(PV_lThreshold(page.bytes.data(), out, &page.ni, sensitivity, &status), 0);
  EXPECT_EQ(status, 0);
  return ResultOf(*out, page.ni);
}

TEST_F(ImagingProcessing, ThresholdKeepsStrokesAndDarkAreasBlackAndPaperWhite) {
  // 61 pixels wide: the last byte of a line holds five pixels.
  TestPage page(8, 61, 40, 235);
  page.FillRect(5, 5, 7, 35, 90);      // a thin stroke
  page.FillRect(25, 2, 58, 38, 40);    // a dark area much wider than the neighbourhood
  page.FillRect(10, 30, 20, 40, 200);  // a light grey patch
  BYTE* out = nullptr;
  const Result r = Threshold(page, 20, &out);
  ASSERT_EQ(r.bits, 1);
  ASSERT_EQ(r.width, 61u);
  ASSERT_EQ(r.height, 40u);
  EXPECT_EQ(r.Level(6, 20), 0) << "stroke";
  EXPECT_EQ(r.Level(40, 20), 0) << "inside the dark area";
  EXPECT_EQ(r.Level(15, 35), 255) << "inside the light patch";
  EXPECT_EQ(r.Level(1, 1), 255) << "paper";
  EXPECT_EQ(r.Level(60, 39), 255) << "paper, last pixel";
  PV_FreeMemory(out);
}

TEST_F(ImagingProcessing, ThresholdSensitivityDecidesAboutFaintText) {
  struct Row {
    BYTE sensitivity;
    BYTE want;  // the faint text
  };
  // Text 30 levels darker than its paper: seen at the default and above,
  // lost at the lowest sensitivity; 0 and values above 30 are the default.
  const Row rows[] = {{20, 0}, {30, 0}, {1, 255}, {0, 0}, {31, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(int(row.sensitivity));
    TestPage page(8, 32, 32, 190);
    page.FillRect(15, 4, 17, 28, 160);
    BYTE* out = nullptr;
    const Result r = Threshold(page, row.sensitivity, &out);
    EXPECT_EQ(r.Level(16, 16), row.want);
    EXPECT_EQ(r.Level(4, 16), 255);
    PV_FreeMemory(out);
  }
}

TEST_F(ImagingProcessing, ThresholdReadsColourPagesByTheirLuma) {
  TestPage page(24, 16, 16, 0);
  page.FillRectRgb(0, 0, 16, 16, 240, 240, 220);
  page.FillRectRgb(7, 2, 9, 14, 200, 20, 20);  // a red stroke
  BYTE* out = page.bytes.data();               // written over the input
  const Result r = Threshold(page, 20, &out);
  EXPECT_EQ(out, page.bytes.data());
  ASSERT_EQ(r.width, 16u);
  for (uint32_t y = 3; y < 13; ++y) EXPECT_EQ(r.Level(8, y), 0) << y;
  EXPECT_EQ(r.Level(2, 8), 255);
  EXPECT_EQ(r.Level(13, 8), 255);
}

TEST_F(ImagingProcessing, ThresholdRefusesAOneBitPage) {
  TestPage page(1, 16, 4, 255);
  BYTE* out = nullptr;
  long status = 0;
  EXPECT_LT(PV_lThreshold(page.bytes.data(), &out, &page.ni, 20, &status), 0);
  EXPECT_EQ(out, nullptr);
}

TEST_F(ImagingProcessing, ThresholdKeepsAMidDarkAreaSolidOnAPaperThatDarkens) {
  // The paper darkens from 250 at the left to 110 at the right; a solid
  // area of level 85 (a red title's luma), far wider than the
  // neighbourhood, lies on the bright side and one of level 40 on the dark side.
  constexpr uint32_t kW = 600, kH = 200;
  TestPage page(8, kW, kH, 255);
  page.ni.InImage.XRes = page.ni.InImage.YRes = 300;
  for (uint32_t x = 0; x < kW; ++x) page.FillRect(x, 0, x + 1, kH, BYTE(250 - 140 * x / (kW - 1)));
  page.FillRect(40, 50, 240, 150, 85);
  page.FillRect(420, 50, 560, 150, 40);
  BYTE* out = nullptr;
  const Result r = Threshold(page, 20, &out);
  uint32_t white_in_blocks = 0, black_on_paper = 0;
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x) {
      const bool block = y >= 50 && y < 150 && ((x >= 40 && x < 240) || (x >= 420 && x < 560));
      const bool near_block = y >= 45 && y < 155 && ((x >= 35 && x < 245) || (x >= 415 && x < 565));
      if (block) white_in_blocks += r.Level(x, y) == 255;
      if (!near_block) black_on_paper += r.Level(x, y) == 0;
    }
  EXPECT_EQ(white_in_blocks, 0u) << "solid areas stay solid";
  EXPECT_EQ(black_on_paper, 0u) << "the darkening paper stays white";
  PV_FreeMemory(out);
}

// Strokes of every darkness, thin and bold, on bright paper: the higher the
// sensitivity, the more of them come out black, over the whole range.
TEST_F(ImagingProcessing, ThresholdSensitivityMovesTheBlackShareOverItsWholeRange) {
  constexpr uint32_t kW = 600, kH = 300;
  TestPage page(8, kW, kH, 235);
  page.ni.InImage.XRes = page.ni.InImage.YRes = 300;
  uint32_t x = 20;
  for (BYTE level : {30, 70, 110, 150, 180, 200, 215})
    for (uint32_t width : {2u, 4u, 8u}) {
      page.FillRect(x, 20, x + width, 280, level);
      x += width + 24;
    }
  auto black_share = [&](BYTE sensitivity) {
    BYTE* out = nullptr;
    const Result r = Threshold(page, sensitivity, &out);
    uint64_t black = 0;
    for (uint32_t y = 0; y < kH; ++y)
      for (uint32_t i = 0; i < kW; ++i) black += r.Level(i, y) == 0;
    PV_FreeMemory(out);
    return 100.0 * black / (kW * kH);
  };
  const double s1 = black_share(1), s10 = black_share(10), s20 = black_share(20), s30 = black_share(30);
  EXPECT_LT(s1, s10);
  EXPECT_LT(s10, s20);
  EXPECT_LT(s20, s30);
  // The strokes cover about 16 % of the page; the range moves half of it.
  EXPECT_GT(s30 - s1, 6.5) << s1 << " " << s10 << " " << s20 << " " << s30;
}

}  // namespace
