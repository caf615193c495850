// AutoOrientation: text pages turned by quarter turns come back upright; a
// page without text stays as it is and says so.
#include <cstring>

#include "imaging_processing_fixture.h"
#include "pv/pv_wrappers.h"
#include "text_page.h"

namespace {

constexpr long kTooLittleText = -1040;

// Whether a result holds exactly the pixels of the upright page.
bool SamePixels(const Result& r, const TestPage& upright) {
  if (r.width != upright.width || r.height != upright.height) return false;
  for (uint32_t y = 0; y < r.height; ++y)
    if (std::memcmp(r.data + y * r.Stride(), upright.bytes.data() + y * upright.stride, r.Stride()) != 0) return false;
  return true;
}

TEST_F(ImagingProcessing, AutoOrientationSetsTurnedTextPagesUpright) {
  struct Row {
    int bits, font;
    uint32_t width, height;
    BYTE mode;
  };
  const Row rows[] = {{8, 10, 1200, 1500, 0}, {24, 12, 1100, 1400, 1}, {1, 10, 1201, 1500, 6}, {8, 8, 900, 1200, 1}};
  for (const Row& row : rows)
    for (int quarters = 0; quarters < 4; ++quarters) {
      SCOPED_TRACE(testing::Message() << row.bits << " bits, font " << row.font << ", turned " << quarters * 90);
      const TestPage upright = TextPage(row.bits, row.width, row.height, row.font, 0, quarters);
      TestPage page = TextPage(row.bits, row.width, row.height, row.font, quarters, quarters);
      BYTE* out = nullptr;
      long status = 1;
      ASSERT_EQ(PV_AutoOrientation(page.bytes.data(), &out, &page.ni, row.mode, &status), 0);
      EXPECT_EQ(status, 0);
      const Result r = ResultOf(out, page.ni);
      EXPECT_TRUE(SamePixels(r, upright)) << r.width << "x" << r.height;
      PV_FreeMemory(out);
    }
}

TEST_F(ImagingProcessing, AutoOrientationGetsAtLeast97Of100MixedPagesRight) {
  // Sizes of type, depths, resolutions and turns vary from page to page.
  const int fonts[] = {6, 8, 10, 12, 14, 16, 20};
  const WORD dpis[] = {150, 200, 300, 400, 600};
  int right = 0;
  for (int i = 0; i < 100; ++i) {
    const int bits = i % 3 == 0 ? 24 : 8;
    const WORD dpi = dpis[i % 5];
    const int font = fonts[(i / 5) % 7];
    const int quarters = (i * 7 / 3) % 4;
    // About 3 by 3.5 inches of page at the resolution.
    const uint32_t width = dpi * 3 + static_cast<uint32_t>(i % 4), height = dpi * 7 / 2;
    const TestPage upright = TextPage(bits, width, height, font, 0, i);
    TestPage page = TextPage(bits, width, height, font, quarters, i);
    page.ni.InImage.XRes = page.ni.InImage.YRes = dpi;
    BYTE* out = nullptr;
    long status = 1;
    ASSERT_EQ(PV_AutoOrientation(page.bytes.data(), &out, &page.ni, static_cast<BYTE>(i % 2), &status), 0);
    const bool ok = SamePixels(ResultOf(out, page.ni), upright);
    right += ok;
    if (!ok) ADD_FAILURE() << "page " << i << ": " << bits << " bits, " << dpi << " dpi, font " << font << ", turned "
                           << quarters * 90 << ", detail " << status;
    PV_FreeMemory(out);
    if (i - right > 3) break;  // the aim is missed already
  }
  EXPECT_GE(right, 97);
}

TEST_F(ImagingProcessing, AutoOrientationLeavesAPageWithoutTextAlone) {
  TestPage blank(8, 600, 800, 250);
  TestPage photo(24, 600, 800, 0);
  for (uint32_t y = 0; y < 800; ++y)
    for (uint32_t x = 0; x < 600; ++x)
      photo.SetRgb(x, y, static_cast<BYTE>(x * 255 / 600), static_cast<BYTE>(y * 255 / 800),
                   static_cast<BYTE>((x * y) % 251));
  for (TestPage* page : {&blank, &photo}) {
    const std::vector<BYTE> before = page->bytes;
    BYTE* out = nullptr;
    long status = 0;
    ASSERT_EQ(PV_AutoOrientation(page->bytes.data(), &out, &page->ni, 0, &status), 0);
    EXPECT_EQ(status, kTooLittleText);
    EXPECT_TRUE(SamePixels(ResultOf(out, page->ni), *page));
    EXPECT_EQ(page->bytes, before);
    PV_FreeMemory(out);
  }
}

TEST_F(ImagingProcessing, DeskewCropOrientsWhenTheRequestAsksForIt) {
  // A text sheet upside down on a black backing; Rotate 2 with "Full text"
  // crops it and sets it upright.
  const TestPage upright = TextPage(8, 1000, 1300, 10, 0, 7);
  const TestPage turned = TextPage(8, 1000, 1300, 10, 2, 7);
  TestPage page(8, 1100, 1400, 0);
  for (uint32_t y = 0; y < turned.height; ++y)
    std::memcpy(page.bytes.data() + (y + 50) * page.stride + 50, turned.bytes.data() + y * turned.stride, turned.width);
  BYTE* out = nullptr;
  long status = 1;
  ASSERT_EQ(PV_DeskewCrop(page.bytes.data(), &out, &page.ni, 2, 1, AdjCrop{0, 0, 0, 0}, 0, 0, 3, &status), 0);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(SamePixels(ResultOf(out, page.ni), upright));
  PV_FreeMemory(out);
}

}  // namespace
