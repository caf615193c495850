// BookScanCorrection and ColorRegistration of the stand-in image library.
#include <cmath>

#include "imaging_processing_fixture.h"
#include "pv/pv_wrappers.h"
#include "text_page.h"

namespace {

constexpr long kTooLittleText = -1040, kUnsupportedBits = -1014;

// Rows of dark bars across a page, each bar pulled down near the page's
// middle by `sag` pixels at most (a book's spine in the middle).
TestPage CurvedLines(int bits, double sag) {
  TestPage page(bits, 600, 400, 240);
  for (uint32_t x = 20; x < 580; ++x) {
    if (x > 280 && x < 320) continue;  // the gutter
    const double d = std::fabs(x - 300.0);
    const double pull = d < 200 ? sag * (1 - d / 200) * (1 - d / 200) : 0;
    for (int line = 0; line < 12; ++line) {
      // Words: gaps of 6 pixels every 30.
      if ((x / 6) % 5 == 4) continue;
      const int top = 30 + line * 28 + static_cast<int>(std::lround(pull));
      for (int y = top; y < top + 8; ++y) page.SetLevel(x, static_cast<uint32_t>(y), 20);
    }
  }
  return page;
}

// The mean row of the dark pixels of a column (first bar only), for the
// test's own measure of how far the lines bend.
double FirstBarRow(const Result& r, uint32_t x) {
  double sum = 0, n = 0;
  for (uint32_t y = 0; y < 58; ++y) {
    const BYTE v = r.bits == 24 ? r.Rgb(x, y)[1] : r.Level(x, y);
    if (v < 128) sum += y, ++n;
  }
  return n ? sum / n : NAN;
}

TEST_F(ImagingProcessing, BookScanCorrectionStraightensCurvedLines) {
  for (int bits : {8, 24}) {
    SCOPED_TRACE(bits);
    TestPage page = CurvedLines(bits, 14);
    page.ni.InImage.ScanType = 0;
    page.ni.InImage.XRes = page.ni.InImage.YRes = 150;
    BYTE* out = nullptr;
    long status = 1;
    ASSERT_EQ(PV_BookScanCorrection(page.bytes.data(), &out, &page.ni, &status), 0);
    EXPECT_EQ(status, 0);
    const Result r = ResultOf(out, page.ni);
    ASSERT_EQ(r.width, 600u);
    ASSERT_EQ(r.height, 400u);
    // Before: 14 pixels lower by the gutter than at the edge (x = 276
    // sits 24 from the spine: pulled by about 10.8).
    const double bend = FirstBarRow(r, 276) - FirstBarRow(r, 40);
    EXPECT_LT(std::fabs(bend), 2.0) << bend;
    PV_FreeMemory(out);
  }
}

TEST_F(ImagingProcessing, BookScanCorrectionLeavesAPageWithoutTextAlone) {
  TestPage page(8, 300, 200, 240);
  const std::vector<BYTE> before = page.bytes;
  BYTE* out = nullptr;
  long status = 0;
  ASSERT_EQ(PV_BookScanCorrection(page.bytes.data(), &out, &page.ni, &status), 0);
  EXPECT_EQ(status, kTooLittleText);
  const Result r = ResultOf(out, page.ni);
  EXPECT_EQ(r.width, 300u);
  EXPECT_EQ(r.Level(10, 10), 240);
  EXPECT_EQ(page.bytes, before);
  PV_FreeMemory(out);
}

// The sum of absolute differences between two channels of a result.
double ChannelDistance(const Result& r, int a, int b) {
  double sum = 0;
  for (uint32_t y = 10; y + 10 < r.height; ++y)
    for (uint32_t x = 10; x + 10 < r.width; ++x) sum += std::abs(r.Rgb(x, y)[a] - r.Rgb(x, y)[b]);
  return sum;
}

TEST_F(ImagingProcessing, ColorRegistrationLaysRedAndBlueOverGreen) {
  // Black text whose red channel lies 2 right and 1 up, blue 1 left and 2 down.
  const TestPage text = TextPage(24, 400, 300, 8, 0, 3);
  TestPage page(24, 400, 300, 255);
  for (uint32_t y = 0; y < 300; ++y)
    for (uint32_t x = 0; x < 400; ++x) {
      const auto at = [&](int sx, int sy) -> BYTE {
        if (sx < 0 || sy < 0 || sx >= 400 || sy >= 300) return 255;
        return text.bytes[static_cast<size_t>(sy) * text.stride + 3u * static_cast<uint32_t>(sx) + 1];
      };
      page.SetRgb(x, y, at(int(x) - 2, int(y) + 1), at(int(x), int(y)), at(int(x) + 1, int(y) - 2));
    }
  const Result before{24, 400, 300, page.bytes.data()};
  const double red_before = ChannelDistance(before, 0, 1), blue_before = ChannelDistance(before, 2, 1);
  BYTE* out = nullptr;
  long status = 1;
  ASSERT_EQ(PV_ColorRegistration(page.bytes.data(), &out, &page.ni, &status), 0);
  EXPECT_EQ(status, 0);
  const Result r = ResultOf(out, page.ni);
  EXPECT_LT(ChannelDistance(r, 0, 1), red_before / 10);
  EXPECT_LT(ChannelDistance(r, 2, 1), blue_before / 10);
  PV_FreeMemory(out);
}

TEST_F(ImagingProcessing, ColorRegistrationRefusesGreyPages) {
  TestPage page(8, 40, 30, 100);
  BYTE* out = nullptr;
  long status = 0;
  EXPECT_NE(PV_ColorRegistration(page.bytes.data(), &out, &page.ni, &status), 0);
  EXPECT_EQ(status, kUnsupportedBits);
  EXPECT_EQ(out, nullptr);
}

}  // namespace
