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

}  // namespace
