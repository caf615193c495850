// DeskewCrop of the stand-in image library: the document found against the
// scanner's background, turned upright and cropped with the margins.
#include <algorithm>
#include <vector>

#include "imaging_processing_fixture.h"
#include "pv/pv_wrappers.h"
#include "skewed_sheet.h"

namespace {

enum : BYTE { kBgWhite = 0, kBgBlack = 1, kBgAutomatic = 2, kBgKeep = 3 };
const AdjCrop kNoMargins = {0, 0, 0, 0};

// A sheet of paper (level 230, with a dark mark at its top left corner) on
// a black feeder background.
TestPage SheetOnBlack(int bits) {
  TestPage page(bits, 100, 80, 0);
  page.ni.InImage.BackgroundColor = 0;
  page.FillRect(20, 10, 60, 50, 230);
  page.FillRect(20, 10, 24, 14, bits == 1 ? 0 : 90);
  return page;
}

Result Crop(TestPage& page, AdjCrop margins, BYTE bg_mode, BYTE** out, int multi_crop = 0) {
  long status = 1;
  EXPECT_EQ(PV_DeskewCrop(page.bytes.data(), out, &page.ni, 1, 0, margins, 0, multi_crop, bg_mode, &status), 0);
  EXPECT_EQ(status, 0) << "no further images";
  return ResultOf(*out, page.ni);
}

TEST_F(ImagingProcessing, DeskewCropKeepsTheSheetAtEveryDepth) {
  for (int bits : {8, 24, 1}) {
    SCOPED_TRACE(bits);
    TestPage page = SheetOnBlack(bits);
    BYTE* out = nullptr;
    const Result r = Crop(page, kNoMargins, kBgKeep, &out);
    ASSERT_EQ(r.bits, bits);
    EXPECT_EQ(page.ni.OutImage.OutMode & NI_MODE_MASK, page.ni.InImage.ScanMode);
    ASSERT_EQ(r.width, 40u);
    ASSERT_EQ(r.height, 40u);
    if (bits == 24) {
      EXPECT_EQ(r.Rgb(0, 0)[0], 90);
      EXPECT_EQ(r.Rgb(39, 39)[2], 230);
    } else {
      EXPECT_EQ(r.Level(0, 0), bits == 1 ? 0 : 90);
      EXPECT_EQ(r.Level(4, 4), bits == 1 ? 255 : 230);
      EXPECT_EQ(r.Level(39, 39), bits == 1 ? 255 : 230);
    }
    PV_FreeMemory(out);
  }
}

TEST_F(ImagingProcessing, DeskewCropMovesTheEdgesByTheMargins) {
  struct Row {
    AdjCrop margins;
    uint32_t width, height;
    BYTE first;  // level of the result's first pixel
  };
  const Row rows[] = {
      {{5, 3, 0, 0}, 45, 43, 0},      // outward on the left and the top: background comes in
      {{-4, -4, 0, 0}, 36, 36, 230},  // inward past the corner mark
      {{0, 0, -10, -20}, 30, 20, 90},
      {{50, 50, 90, 90}, 180, 180, 0},  // beyond the page: the page and fill around it
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.margins.Left << "," << row.margins.Top << "," << row.margins.Right << ","
                                    << row.margins.Bottom);
    TestPage page = SheetOnBlack(8);
    BYTE* out = nullptr;
    const Result r = Crop(page, row.margins, kBgKeep, &out);
    EXPECT_EQ(r.width, row.width);
    EXPECT_EQ(r.height, row.height);
    EXPECT_EQ(r.Level(0, 0), row.first);
    PV_FreeMemory(out);
  }
}

TEST_F(ImagingProcessing, DeskewCropIgnoresDustAndKeepsAPageWithoutDocument) {
  TestPage page(8, 100, 80, 0);
  page.SetLevel(70, 70, 255);  // one bright speck
  BYTE* out = nullptr;
  const Result r = Crop(page, kNoMargins, kBgKeep, &out);
  EXPECT_EQ(r.width, 100u);
  EXPECT_EQ(r.height, 80u);
  PV_FreeMemory(out);
}

TEST_F(ImagingProcessing, DeskewCropAgainstAWhiteBackground) {
  TestPage page(24, 60, 60, 255);
  page.ni.InImage.BackgroundColor = 255;
  page.FillRectRgb(10, 20, 50, 40, 120, 60, 30);
  BYTE* out = nullptr;
  const Result r = Crop(page, kNoMargins, kBgWhite, &out);
  EXPECT_EQ(r.width, 40u);
  EXPECT_EQ(r.height, 20u);
  PV_FreeMemory(out);
}

TEST_F(ImagingProcessing, DeskewCropAutomaticBackgroundFillsATenthOfAnInch) {
  TestPage page = SheetOnBlack(8);
  page.ni.InImage.XRes = 50;  // 5 pixels
  page.ni.InImage.YRes = 30;  // 3 lines
  BYTE* out = nullptr;
  const Result r = Crop(page, kNoMargins, kBgAutomatic, &out);
  ASSERT_EQ(r.width, 40u);
  EXPECT_EQ(r.Level(0, 0), 255) << "the corner mark lies in the filled band";
  EXPECT_EQ(r.Level(4, 20), 255);
  EXPECT_EQ(r.Level(5, 20), 230);
  EXPECT_EQ(r.Level(20, 2), 255);
  EXPECT_EQ(r.Level(20, 3), 230);
  EXPECT_EQ(r.Level(35, 20), 255);
  EXPECT_EQ(r.Level(34, 20), 230);
  EXPECT_EQ(r.Level(20, 37), 255);
  PV_FreeMemory(out);
}

TEST_F(ImagingProcessing, DeskewCropTurnsASkewedSheetUpright) {
  for (int bits : {24, 8, 1}) {
    for (double degrees : {3.0, 7.0, -12.0, 15.0, -15.0, 0.5}) {
      SCOPED_TRACE(testing::Message() << bits << " bits, " << degrees << " degrees");
      TestPage page(bits, 520, 600, 0);
      PaintSheet(page, {260, 300, 320, 420, degrees}, 230);
      BYTE* out = nullptr;
      const Result r = Crop(page, kNoMargins, kBgKeep, &out);
      EXPECT_NEAR(r.width, 320.0, 3.2);
      EXPECT_NEAR(r.height, 420.0, 4.2);
      EXPECT_NEAR(BarSlant(r), 0.0, 0.2);
      PV_FreeMemory(out);
    }
  }
}

TEST_F(ImagingProcessing, DeskewCropFillsTheMarginsAroundTheTurnedSheet) {
  // Outward margins reach past the sheet: they get the fill colour, not
  // the black backing or the corners of the turn.
  for (BYTE mode : {kBgWhite, kBgBlack}) {
    SCOPED_TRACE(int(mode));
    TestPage page(8, 400, 400, 0);
    PaintSheet(page, {200, 200, 200, 150, 10}, 230);
    BYTE* out = nullptr;
    const Result r = Crop(page, {6, 4, 0, 0}, mode, &out);
    EXPECT_NEAR(r.width, 206, 3);
    EXPECT_NEAR(r.height, 154, 3);
    const BYTE fill = mode == kBgWhite ? 255 : 0;
    for (uint32_t y = 0; y < r.height; y += 7) EXPECT_EQ(r.Level(2, y), fill) << y;
    for (uint32_t x = 0; x < r.width; x += 7) EXPECT_EQ(r.Level(x, 1), fill) << x;
    EXPECT_EQ(r.Level(r.width / 2, r.height / 2), 230);
    PV_FreeMemory(out);
  }
}

TEST_F(ImagingProcessing, DeskewCropOfAPageThatIsAllBackingOrAllDocument) {
  struct Row {
    BYTE level;
    uint32_t width, height;
  };
  const Row rows[] = {{0, 50, 40}, {230, 50, 40}, {0, 1, 40}, {230, 1, 40}, {230, 40, 1}, {230, 13, 9}};
  for (int bits : {24, 8, 1})
    for (const Row& row : rows) {
      SCOPED_TRACE(testing::Message() << bits << " bits, level " << int(row.level) << ", " << row.width << "x"
                                      << row.height);
      TestPage page(bits, row.width, row.height, row.level, 3);
      BYTE* out = nullptr;
      const Result r = Crop(page, kNoMargins, kBgKeep, &out);
      // Nothing to cut away: the page as it is.
      EXPECT_EQ(r.width, row.width);
      EXPECT_EQ(r.height, row.height);
      const BYTE want = bits == 1 ? (row.level >= 128 ? 255 : 0) : row.level;
      EXPECT_EQ(bits == 24 ? r.Rgb(0, 0)[0] : r.Level(0, 0), want);
      PV_FreeMemory(out);
    }
}

TEST_F(ImagingProcessing, DeskewCropOfASheetTouchingThePageEdge) {
  for (int bits : {24, 8, 1}) {
    SCOPED_TRACE(bits);
    TestPage page(bits, 203, 150, 0);  // 1-bit lines of 26 bytes, 5 bits unused
    page.FillRect(0, 30, 120, 150, 230);
    BYTE* out = nullptr;
    const Result r = Crop(page, kNoMargins, kBgKeep, &out);
    EXPECT_EQ(r.width, 120u);
    EXPECT_EQ(r.height, 120u);
    PV_FreeMemory(out);
  }
}

TEST_F(ImagingProcessing, DeskewCropRemovesSensorStreaksWhenAsked) {
  for (int bits : {8, 24}) {
    SCOPED_TRACE(bits);
    // A sheet with a rule down half its length; a dark and a light streak
    // run down the whole page, as dirty and dead sensor elements draw them.
    TestPage page(bits, 200, 160, 0);
    page.FillRect(20, 10, 180, 150, 220);
    page.FillRect(100, 20, 102, 80, 30);  // the rule, kept
    page.FillRect(50, 0, 51, 160, 120);   // the streaks
    page.FillRect(140, 0, 142, 160, 255);
    for (int remove : {0, 1}) {
      SCOPED_TRACE(remove);
      TestPage p = page;
      BYTE* out = nullptr;
      long status = 1;
      ASSERT_EQ(PV_DeskewCrop(p.bytes.data(), &out, &p.ni, 1, 0, kNoMargins, remove, 0, kBgKeep, &status), 0);
      const Result r = ResultOf(out, p.ni);
      ASSERT_EQ(r.width, 160u);
      EXPECT_EQ(r.height, 140u) << "the streaks over the backing are no document";
      const auto level = [&](uint32_t x, uint32_t y) { return bits == 24 ? r.Rgb(x, y)[1] : r.Level(x, y); };
      EXPECT_EQ(level(30, 70) == 220, remove == 1) << "the dark streak";
      EXPECT_EQ(level(120, 70) == 220 && level(121, 70) == 220, remove == 1) << "the light streak";
      EXPECT_EQ(level(80, 40), 30) << "the rule stays";
      EXPECT_EQ(level(10, 70), 220);
      PV_FreeMemory(out);
    }
  }
}

// Print on paper that reads as the backing (white on a white lid, or one
// colour channel in which cream paper and a light-grey backing agree): the
// box around the print is no sheet edge, so the page stays whole, edges and
// all, even where the background setting fills a sheet's edges.
TEST_F(ImagingProcessing, DeskewCropKeepsTheWholePageWhenThePaperReadsAsTheBacking) {
  struct Row {
    int bits;
    uint32_t width, height;  // 400 x 300 is searched on a reduced copy
    BYTE paper;
    BYTE scan_type;  // 0 flatbed: the backing is the border's level
  };
  const Row rows[] = {{8, 100, 80, 255, 1}, {8, 400, 300, 255, 1}, {24, 400, 300, 255, 0},
                      {8, 400, 300, 240, 1}, {24, 100, 80, 240, 0}, {1, 400, 300, 255, 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.bits << " bits, " << row.width << "x" << row.height << ", paper "
                                    << int(row.paper) << ", scan type " << int(row.scan_type));
    TestPage page(row.bits, row.width, row.height, row.paper);
    page.ni.InImage.ScanType = row.scan_type;
    page.ni.InImage.BackgroundColor = row.paper;
    // A line of strokes near the top and a block of print below it.
    for (uint32_t x = row.width / 5; x < row.width * 4 / 5; x += 6) page.FillRect(x, 12, x + 3, 24, 20);
    page.FillRect(row.width / 5, row.height / 2, row.width / 2, row.height * 3 / 4, 60);
    const std::vector<BYTE> before = page.bytes;
    BYTE* out = nullptr;
    const Result r = Crop(page, kNoMargins, kBgAutomatic, &out);
    ASSERT_EQ(r.width, row.width);
    ASSERT_EQ(r.height, row.height);
    for (uint32_t y = 0; y < r.height; ++y)
      ASSERT_TRUE(std::equal(r.data + y * r.Stride(), r.data + (y + 1) * r.Stride(), before.data() + y * page.stride))
          << "line " << y;
    PV_FreeMemory(out);
  }
}

// A sheet whose paper differs from the backing is still cut out, also when
// a single colour patch on a white page would look like one: the patch on
// its own is a document.
TEST_F(ImagingProcessing, DeskewCropStillCutsOutPaperThatStandsOut) {
  for (uint32_t size : {100u, 400u}) {
    SCOPED_TRACE(size);
    TestPage page(8, size, size * 4 / 5, 255);
    page.ni.InImage.BackgroundColor = 255;
    const uint32_t x0 = size / 5, y0 = size / 8, x1 = size * 3 / 4, y1 = size * 3 / 5;
    page.FillRect(x0, y0, x1, y1, 225);                       // cream paper on the white backing
    page.FillRect(x0 + 5, y0 + 5, x0 + 20, y0 + 8, 30);       // print on it
    BYTE* out = nullptr;
    const Result r = Crop(page, kNoMargins, kBgKeep, &out);
    EXPECT_EQ(r.width, x1 - x0);
    EXPECT_EQ(r.height, y1 - y0);
    PV_FreeMemory(out);
  }
}

}  // namespace
