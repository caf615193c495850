// The crop's output lines are sampled in bands on a few threads for big
// pages; a forced band count (KS_ROW_BANDS) splits small ones too. Every
// split gives the bytes of one band: skewed and unskewed sheets of every
// depth, odd widths and heights that no band count divides, outputs one
// pixel wide or one line high, margins out to the page's edge, streaks
// mended, and a page big enough to be split without forcing.
#include <string>
#include <vector>

#include "imaging_processing_fixture.h"
#include "pv/pv_wrappers.h"
#include "row_bands_env.h"
#include "skewed_sheet.h"

namespace {

enum : BYTE { kBgKeep = 3 };

struct Case {
  const char* name;
  int bits;
  uint32_t width, height;
  SheetPlacement sheet;
  AdjCrop margins;
  BYTE bad_pixel_removal;
};

struct Output {
  int bits = 0;
  uint32_t width = 0, height = 0;
  std::vector<BYTE> bytes;
  bool operator==(const Output& o) const {
    return bits == o.bits && width == o.width && height == o.height && bytes == o.bytes;
  }
};

// A sheet on a dark backing with a few specks and a streak of a dirty
// sensor element down the page.
TestPage PageOf(const Case& c) {
  TestPage page(c.bits, c.width, c.height, 30);
  page.ni.InImage.ScanType = 1;
  page.ni.InImage.BackgroundColor = 30;
  PaintSheet(page, c.sheet, 235);
  for (uint32_t i = 0; i < 9; ++i) page.FillRect(5 + i * 37 % (c.width - 10), 4 + i, 7 + i * 37 % (c.width - 10), 6 + i, 250);
  for (uint32_t y = 0; y < c.height; ++y) page.SetLevel(c.width / 3, y, 250);
  return page;
}

Output Crop(const Case& c, const TestPage& source) {
  TestPage page = source;
  BYTE* out = nullptr;
  long status = -1;
  EXPECT_EQ(PV_DeskewCrop(page.bytes.data(), &out, &page.ni, 1, 0, c.margins, c.bad_pixel_removal, 0, kBgKeep, &status),
            0);
  Output o;
  if (!out) return o;
  const Result r = ResultOf(out, page.ni);
  o.bits = r.bits, o.width = r.width, o.height = r.height;
  o.bytes.assign(r.data, r.data + r.Stride() * r.height);
  PV_FreeMemory(out);
  return o;
}

using CropInBands = ImagingProcessing;

TEST_F(CropInBands, EveryBandCountGivesTheBytesOfOneBand) {
  const AdjCrop none = {0, 0, 0, 0}, out_to_edge = {40, 40, 40, 40};
  // Margins far inward keep one pixel of document across or down.
  const AdjCrop one_column = {-2000, 0, -2000, 0}, one_line = {0, -2000, 0, -2000};
  const Case cases[] = {
      {"colour skewed", 24, 641, 823, {320, 410, 521, 703, 5.0}, none, 0},
      {"colour unskewed", 24, 639, 821, {319, 410, 561, 761, 0.0}, none, 0},
      {"grey skewed to the edge", 8, 643, 817, {321, 408, 521, 701, -4.0}, out_to_edge, 0},
      {"grey unskewed streaks mended", 8, 641, 823, {320, 411, 521, 703, 0.0}, none, 1},
      {"colour skewed streaks mended", 24, 641, 823, {320, 411, 521, 703, 3.0}, none, 1},
      {"bw skewed", 1, 645, 821, {322, 410, 501, 681, -3.0}, none, 0},
      {"bw unskewed", 1, 645, 821, {322, 410, 501, 681, 0.0}, none, 0},
      {"colour one pixel wide", 24, 641, 823, {320, 410, 521, 703, 2.0}, one_column, 0},
      {"grey one pixel wide", 8, 641, 823, {320, 410, 521, 703, 0.0}, one_column, 0},
      {"bw one pixel wide", 1, 645, 821, {322, 410, 501, 681, 0.0}, one_column, 0},
      {"grey one line high", 8, 641, 823, {320, 410, 521, 703, 2.0}, one_line, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TestPage page = PageOf(c);
    Output one;
    {
      ForcedRowBands forced(1);
      one = Crop(c, page);
    }
    ASSERT_FALSE(one.bytes.empty());
    if (std::string(c.name).find("one pixel wide") != std::string::npos) EXPECT_EQ(one.width, 1u);
    if (std::string(c.name).find("one line high") != std::string::npos) EXPECT_EQ(one.height, 1u);
    for (unsigned n : {2u, 3u, 4u, 7u, 16u}) {
      ForcedRowBands forced(n);
      EXPECT_TRUE(Crop(c, page) == one) << n << " bands";
    }
  }
}

// An A4 colour page at 150 dpi (about 6 MB) is split without forcing; its
// streak search reads more lines than one 16-bit sum holds.
TEST_F(CropInBands, BigPageInAutomaticBandsGivesTheBytesOfOneBand) {
  const Case c{"big colour skewed", 24, 1240, 1754, {620, 877, 1100, 1600, 2.5}, {0, 0, 0, 0}, 1};
  const TestPage page = PageOf(c);
  Output one;
  {
    ForcedRowBands forced(1);
    one = Crop(c, page);
  }
  ASSERT_FALSE(one.bytes.empty());
  for (unsigned n : {0u, 2u, 3u}) {
    ForcedRowBands forced(n);
    EXPECT_TRUE(Crop(c, page) == one) << (n ? n : 0) << " bands (0: automatic)";
  }
}

}  // namespace
