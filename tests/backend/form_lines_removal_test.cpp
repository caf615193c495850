// FormLinesRemoval of the stand-in image library through the backend's
// wrapper: lines of the asked direction and length go, characters that
// cross them keep their strokes, shorter ink stays.
#include "imaging_cleanup_fixture.h"
#include "pv/pv_wrappers.h"

namespace {

constexpr uint32_t kW = 400, kH = 360;

// A 1-bit page at 300 dpi: a horizontal line (y 100..103, x 20..380), a
// vertical line (x 300..303, y 20..340), a stroke of 3 pixels crossing the
// horizontal line (x 100..103, y 80..124), and a short bar of text
// (x 150..200, y 200..204).
TestPage Form() {
  TestPage page(1, kW, kH, 255);
  page.FillRect(20, 100, 380, 103, 0);
  page.FillRect(300, 20, 303, 340, 0);
  page.FillRect(100, 80, 103, 124, 0);
  page.FillRect(150, 200, 200, 204, 0);
  return page;
}

TEST_F(ImagingCleanup, FormLineRemovalTakesTheLinesOfTheAskedDirection) {
  struct Row {
    const char* what;
    BYTE mode;
    int16_t length;
    bool horizontal_goes, vertical_goes;
  };
  const Row rows[] = {{"form", 1, 0, true, true},
                      {"horizontal", 2, 200, true, false},
                      {"vertical", 3, 200, false, true},
                      {"horizontal longer than the line", 2, 390, false, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TestPage page = Form();
    BYTE* out = nullptr;
    long status = 1;
    ASSERT_EQ(PV_FormLineRemoval(page.bytes.data(), &out, &page.ni, row.mode, row.length, &status), 0);
    EXPECT_EQ(status, 0);
    const Result r = ResultOf(out, page.ni);
    ASSERT_EQ(r.bits, 1);
    ASSERT_EQ(r.width, kW);
    // Away from the crossing stroke and the other line.
    EXPECT_EQ(DarkIn(r, 20, 100, 90, 103), row.horizontal_goes ? 0u : 210u);
    EXPECT_EQ(DarkIn(r, 300, 150, 303, 340), row.vertical_goes ? 0u : 570u);
    EXPECT_EQ(DarkIn(r, 100, 80, 103, 124), 132u) << "the crossing stroke keeps every pixel";
    EXPECT_EQ(DarkIn(r, 150, 200, 200, 204), 200u) << "short ink stays";
    PV_FreeMemory(out);
  }
}

TEST_F(ImagingCleanup, FormLineLengthScalesWithTheResolution) {
  // At 150 dpi a length of 200 pixels at 300 dpi is 100 pixels: the 150-pixel
  // line goes; at 300 dpi it would stay.
  for (WORD dpi : {150, 300}) {
    TestPage page(1, 200, 40, 255);
    page.FillRect(20, 20, 170, 22, 0);
    page.ni.InImage.XRes = page.ni.InImage.YRes = dpi;
    BYTE* out = page.bytes.data();
    long status = 1;
    ASSERT_EQ(PV_FormLineRemoval(page.bytes.data(), &out, &page.ni, 2, 200, &status), 0);
    EXPECT_EQ(DarkIn(ResultOf(out, page.ni), 0, 0, 200, 40), dpi == 150 ? 0u : 300u) << dpi;
  }
}

TEST_F(ImagingCleanup, FormLineRemovalRefusesWhatItCannotTakeAndLeavesThePage) {
  struct Row {
    const char* what;
    int bits;
    BYTE mode;
    int16_t length;
    long status;
  };
  const Row rows[] = {{"grey page", 8, 1, 0, -1014},
                      {"mode 0", 1, 0, 0, -1007},
                      {"mode 4", 1, 4, 100, -1007},
                      {"no length", 1, 2, 0, -1007},
                      {"negative length", 1, 3, -5, -1007}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TestPage page(row.bits, 64, 16, 255);
    page.FillRect(0, 8, 64, 9, 0);
    const std::vector<BYTE> before = page.bytes;
    BYTE* out = page.bytes.data();
    long status = 0;
    EXPECT_NE(PV_FormLineRemoval(page.bytes.data(), &out, &page.ni, row.mode, row.length, &status), 0);
    EXPECT_EQ(status, row.status);
    EXPECT_EQ(page.bytes, before);
  }
}

TEST_F(ImagingCleanup, FormLineRemovalDecidesEachPlaceOfALineOnItsOwn) {
  // A horizontal line of 4 rows (y 100..104, x 20..580) with a rough lower
  // edge (a row of specks 2 pixels below it) and, along it: a stroke that
  // crosses it, a stroke that slants across it, a stroke that stands on it
  // from above and one that hangs from it below.
  TestPage page(1, 600, 200, 255);
  page.FillRect(20, 100, 580, 104, 0);
  for (uint32_t x = 20; x < 580; x += 4) page.FillRect(x, 105, x + 2, 106, 0);
  page.FillRect(100, 70, 104, 134, 0);                                   // crossing
  for (uint32_t y = 70; y < 134; ++y) page.FillRect(200 + (y - 70) / 2, y, 204 + (y - 70) / 2, y + 1, 0);  // slanting
  page.FillRect(300, 70, 304, 100, 0);                                   // standing on the line
  page.FillRect(400, 106, 404, 134, 0);                                  // hanging below it, a row apart
  BYTE* out = nullptr;
  long status = 1;
  ASSERT_EQ(PV_FormLineRemoval(page.bytes.data(), &out, &page.ni, 2, 200, &status), 0);
  const Result r = ResultOf(out, page.ni);
  EXPECT_EQ(DarkIn(r, 20, 95, 90, 110), 0u) << "the line goes with its rough edge";
  EXPECT_EQ(DarkIn(r, 500, 95, 580, 110), 0u);
  EXPECT_EQ(DarkIn(r, 100, 70, 104, 134), 4u * 64) << "the crossing stroke stays whole";
  EXPECT_GE(DarkIn(r, 210, 100, 230, 104), 4u * 3) << "the slanting stroke keeps most of its part on the line";
  EXPECT_EQ(DarkIn(r, 300, 70, 304, 100), 4u * 30) << "the standing stroke keeps its pixels";
  EXPECT_EQ(DarkIn(r, 300, 100, 304, 106), 0u) << "but not the line under it";
  EXPECT_EQ(DarkIn(r, 400, 106, 404, 134), 4u * 28) << "the hanging stroke keeps its pixels";
  PV_FreeMemory(out);
}

TEST_F(ImagingCleanup, FormLineRemovalLeavesSolidAreas) {
  // A black box 60 pixels high is no line, however long.
  TestPage page(1, 600, 120, 255);
  page.FillRect(20, 30, 580, 90, 0);
  BYTE* out = nullptr;
  long status = 1;
  ASSERT_EQ(PV_FormLineRemoval(page.bytes.data(), &out, &page.ni, 1, 0, &status), 0);
  EXPECT_EQ(DarkIn(ResultOf(out, page.ni), 20, 30, 580, 90), 560u * 60);
  PV_FreeMemory(out);
}

}  // namespace
