// EdgeCleanup of the stand-in image library: bands along the edges painted
// in the fill colour, the rest of the page and its geometry kept.
#include "imaging_processing_fixture.h"
#include "pv/pv_wrappers.h"

namespace {

// Adding the band to x and y, not subtracting it from w and h, keeps the unsigned arithmetic from
// wrapping when the band exceeds the page. With w 12 and band 2, columns 0, 1, 10 and 11 are
// inside.
bool InBand(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint32_t band) {
  return x < band || y < band || x + band >= w || y + band >= h;
}

TEST_F(ImagingProcessing, EdgeCleanupPaintsTheEdgesInTheFillColour) {
  TestPage page(24, 12, 9, 100, /*padding=*/2);
  BYTE* out = nullptr;
  // Starts non-zero, so the later check for 0 shows that the call wrote it.
  long status = 1;
  ASSERT_EQ(PV_EdgeCleanup(page.bytes.data(), &out, &page.ni, 10, 20, 30, 2, &status), 0);
  EXPECT_EQ(status, 0);
  const Result r = ResultOf(out, page.ni);
  ASSERT_EQ(r.bits, 24);
  ASSERT_EQ(r.width, 12u);
  ASSERT_EQ(r.height, 9u);
  for (uint32_t y = 0; y < 9; ++y)
    for (uint32_t x = 0; x < 12; ++x) {
      const BYTE* p = r.Rgb(x, y);
      if (InBand(x, y, 12, 9, 2)) {
        // Three different fill values make a swapped channel order fail here.
        EXPECT_TRUE(p[0] == 10 && p[1] == 20 && p[2] == 30) << x << "," << y;
      } else {
        EXPECT_TRUE(p[0] == 100 && p[1] == 100 && p[2] == 100) << x << "," << y;
      }
    }
  PV_FreeMemory(out);
}

TEST_F(ImagingProcessing, EdgeCleanupOfGreyAndOneBitPagesInPlace) {
  struct Row {
    int bits;
    BYTE page_level, fill, band_want, inside_want;
  };
  // Each fill differs from its page level, so a band left unpainted or painted too wide shows up.
  const Row rows[] = {{8, 100, 0, 0, 100}, {8, 100, 255, 255, 100}, {1, 255, 0, 0, 255}, {1, 0, 255, 255, 0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.bits << " bits, fill " << int(row.fill));
    TestPage page(row.bits, 19, 7, row.page_level);
    // The output already points at the page's own bytes, so the result overwrites the source and
    // nothing is freed afterwards.
    BYTE* out = page.bytes.data();
    long status = 1;
    ASSERT_EQ(PV_EdgeCleanup(page.bytes.data(), &out, &page.ni, row.fill, row.fill, row.fill, 3, &status), 0);
    const Result r = ResultOf(out, page.ni);
    ASSERT_EQ(r.width, 19u);
    for (uint32_t y = 0; y < 7; ++y)
      for (uint32_t x = 0; x < 19; ++x)
        EXPECT_EQ(r.Level(x, y), InBand(x, y, 19, 7, 3) ? row.band_want : row.inside_want) << x << "," << y;
  }
}

TEST_F(ImagingProcessing, EdgeCleanupWiderThanThePageCoversIt) {
  TestPage page(8, 5, 4, 100);
  BYTE* out = nullptr;
  long status = 1;
  // A band of 60000 on a 5 by 4 page makes every pixel an edge pixel.
  ASSERT_EQ(PV_EdgeCleanup(page.bytes.data(), &out, &page.ni, 7, 7, 7, 60000, &status), 0);
  const Result r = ResultOf(out, page.ni);
  for (uint32_t i = 0; i < 20; ++i) EXPECT_EQ(r.Level(i % 5, i / 5), 7);
  PV_FreeMemory(out);
}

}  // namespace
