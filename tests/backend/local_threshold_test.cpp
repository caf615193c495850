// lThreshold of the stand-in image library: a dynamic threshold to 1 bit,
// a set bit white, as the backend inverts it afterwards.
#include <cstdio>
#include <vector>

#include "imaging_processing_fixture.h"
#include "pv/pv_wrappers.h"
#include "text_page.h"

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

// Print on paper of one dark level all over the page (a grey or coloured
// sheet), on its own or inside a white band along the edges as the crop's
// edge fill paints: the strokes black, the paper white, no line along the
// band. A page of one level below an eighth of the range is a black sheet
// or print and stays black.
TEST_F(ImagingProcessing, ThresholdPutsPrintOnDarkPaperOnWhite) {
  constexpr uint32_t kW = 240, kH = 180;
  struct Row {
    BYTE paper;
    uint32_t band;  // pixels
    bool paper_white;
  };
  const Row rows[] = {{40, 0, true},  {64, 0, true},  {88, 0, true},  {40, 30, true},
                      {64, 30, true}, {88, 30, true}, {112, 30, true}, {88, 7, true},
                      {16, 0, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "paper " << int(row.paper) << ", band " << row.band);
    TestPage page(8, kW, kH, 255);
    page.FillRect(row.band, row.band, kW - row.band, kH - row.band, row.paper);
    // Strokes of ink, a few pixels wide, up to the band.
    const auto stroke = [&](uint32_t x, uint32_t y) { return (x >= 60 && x < 63) || (y >= 90 && y < 93 && x >= 100); };
    for (uint32_t y = row.band; y < kH - row.band; ++y)
      for (uint32_t x = row.band; x < kW - row.band; ++x)
        if (stroke(x, y)) page.SetLevel(x, y, 0);
    BYTE* out = nullptr;
    const Result r = Threshold(page, 20, &out);
    uint32_t ink = 0, black_ink = 0, paper = 0, black_paper = 0, black_band = 0;
    for (uint32_t y = 0; y < kH; ++y)
      for (uint32_t x = 0; x < kW; ++x) {
        const bool black = r.Level(x, y) == 0;
        const bool in_band = x < row.band || y < row.band || x >= kW - row.band || y >= kH - row.band;
        if (in_band) {
          black_band += black;
        } else if (stroke(x, y)) {
          ++ink, black_ink += black;
        } else {
          ++paper, black_paper += black;
        }
      }
    EXPECT_EQ(black_band, 0u);
    if (row.paper_white) {
      EXPECT_EQ(black_ink, ink) << "the strokes are black";
      EXPECT_EQ(black_paper, 0u) << "the paper is white, also along the band";
    } else {
      EXPECT_EQ(black_paper, paper);
    }
    PV_FreeMemory(out);
  }
}

// Fine print over the whole width of a page whose paper darkens from full
// brightness at the left edge to `darkest` at the right, as under an
// uneven lamp: the page's levels times the paper's brightness. A white
// band of `frame` pixels runs round it, as the crop's edge fill paints.
TestPage DarkeningTextPage(const TestPage& text, BYTE darkest, uint32_t frame) {
  const uint32_t width = text.width, height = text.height;
  TestPage page(8, width, height, 255);
  for (uint32_t y = frame; y + frame < height; ++y)
    for (uint32_t x = frame; x + frame < width; ++x) {
      const uint32_t light = 255 - (255u - darkest) * x / (width - 1);
      page.SetLevel(x, y, static_cast<BYTE>(text.bytes[y * text.stride + x] * light / 255));
    }
  return page;
}

// Whether the text page has ink within `reach` pixels of (x, y).
bool InkNear(const TestPage& text, uint32_t x, uint32_t y, uint32_t reach) {
  for (uint32_t v = y > reach ? y - reach : 0; v <= y + reach && v < text.height; ++v)
    for (uint32_t u = x > reach ? x - reach : 0; u <= x + reach && u < text.width; ++u)
      if (text.bytes[v * text.stride + u] < 255) return true;
  return false;
}

TEST_F(ImagingProcessing, ThresholdFollowsPaperThatDarkensBelowMidGreyAndKeepsItsText) {
  // As wide as a letter sheet at 300 dpi; the last inch of paper reads
  // below 110, the last half inch below 100.
  constexpr uint32_t kW = 2550, kH = 360, kMargin = 50, kInch = 300;
  const TestPage text = TextPage(8, kW, kH, 10, 0, 3, kMargin);
  std::vector<bool> near_ink(size_t{kW} * kH);
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x) near_ink[size_t{y} * kW + x] = InkNear(text, x, y, 3);
  struct Row {
    BYTE darkest;
    uint32_t frame;  // a tenth of an inch, or none; or a band that cuts tiles
  };
  for (const Row row : {Row{120, 30}, Row{90, 30}, Row{90, 0}, Row{90, 23}, Row{75, 30}}) {
    SCOPED_TRACE(testing::Message() << "darkest " << int(row.darkest) << ", frame " << row.frame);
    TestPage page = DarkeningTextPage(text, row.darkest, row.frame);
    BYTE* out = nullptr;
    const Result r = Threshold(page, 20, &out);
    // Paper with no print within 3 pixels, and ink of the text (black in the
    // text page, a set pixel of the output) by the inch at the bright and
    // the dark edge, inside the frame and off the neighbourhood of its
    // edge (where the step from the white band to the paper is an edge of
    // its own).
    const uint32_t off = row.frame ? row.frame + 10 : 0;
    uint64_t black_paper = 0, paper = 0, ink[2] = {0, 0}, black_ink[2] = {0, 0}, black_side[2] = {0, 0};
    for (uint32_t y = off; y + off < kH; ++y)
      for (uint32_t x = off; x + off < kW; ++x) {
        const bool black = r.Level(x, y) == 0;
        if (!near_ink[size_t{y} * kW + x]) {
          ++paper;
          black_paper += black;
        }
        const int side = x < kInch ? 0 : (x >= kW - kInch ? 1 : -1);
        if (side >= 0) black_side[side] += black;
        if (side >= 0 && text.bytes[y * text.stride + x] < 128) {
          ++ink[side];
          black_ink[side] += black;
        }
      }
    ASSERT_GT(paper, uint64_t{kW} * kH / 3);
    ASSERT_GT(ink[0], 1000u);
    ASSERT_GT(ink[1], 1000u);
    EXPECT_LE(black_paper, paper / 5000) << "the darkening paper stays white";
    const double light = double(black_ink[0]) / ink[0], dark = double(black_ink[1]) / ink[1];
    std::printf("darkest %d, frame %u: %llu of %llu paper pixels black; text kept %.3f bright, %.3f dark\n",
                row.darkest, row.frame,
                static_cast<unsigned long long>(black_paper), static_cast<unsigned long long>(paper), light, dark);
    EXPECT_GE(light, 0.95);
    EXPECT_GE(dark, light * 0.95) << "the text on the dark paper is kept as on the bright";
    // The black of each inch is its text's, no more.
    for (int side : {0, 1}) EXPECT_LE(black_side[side], ink[side] * 5 / 4) << side;
    PV_FreeMemory(out);
  }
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
