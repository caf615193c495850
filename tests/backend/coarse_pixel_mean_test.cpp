// The mean over the asked resolution's coarser pixels, on pages small
// enough to work out by hand: a 2x2 checkerboard of dots becomes its mean
// everywhere the block lies inside the page, the last row and column repeat
// themselves, colour channels stay apart, and bytes past a row's pixels are
// left alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "imageops/coarse_pixel_mean.h"

namespace {

using Bytes = std::vector<BYTE>;

Image_Info Info(DWORD w, DWORD h, WORD bpp, DWORD stride) { return Image_Info{w, h, stride, bpp, 600}; }

TEST(CoarsePixelMean, ACheckerboardOfDotsBecomesItsMean) {
  // 0 and 200 alternate along rows and columns: every 2x2 block holds two
  // of each.
  const Bytes page = {0, 200, 0, 200, 200, 0, 200, 0, 0, 200, 0, 200, 200, 0, 200, 0};
  Bytes out = page;
  ASSERT_TRUE(CoarsePixelMeanInPlace(out.data(), Info(4, 4, 8, 4), 2));
  // The last column's blocks repeat it (200 over 0, or 0 over 200: 100 too),
  // the last row's likewise; only the corner's block is the corner four
  // times.
  const Bytes want = {100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 100, 0};
  EXPECT_EQ(out, want);
}

TEST(CoarsePixelMean, EdgesRepeatAndSumsRoundToNearest) {
  // 3x2 grey, n = 2: pixel (x, y) averages x..x+1, y..y+1 with the last
  // column and row standing in past the page.
  Bytes out = {10, 11, 50, 13, 14, 90};
  ASSERT_TRUE(CoarsePixelMeanInPlace(out.data(), Info(3, 2, 8, 3), 2));
  // (10+11+13+14)/4 = 12; (11+50+14+90)/4 = 41.25 -> 41; (50+50+90+90)/4 = 70;
  // row 1 repeats itself: (13+14+13+14)/4 = 13.5 -> 14; (14+90)*2/4 = 52; 90.
  EXPECT_EQ(out, (Bytes{12, 41, 70, 14, 52, 90}));
}

TEST(CoarsePixelMean, ColourChannelsStayApartAndPaddingIsKept) {
  // 2x1 colour with two padding bytes, n = 3: one row and two pixels, each
  // block repeats them; the padding is no pixel.
  Bytes out = {30, 0, 255, 60, 100, 0, 7, 7};
  ASSERT_TRUE(CoarsePixelMeanInPlace(out.data(), Info(2, 1, 24, 8), 3));
  // Pixel 0: columns 0, 1, 1 -> (30+60+60)/3 = 50, (0+100+100)/3 = 66.7 -> 67,
  // (255+0+0)/3 = 85; pixel 1: itself three times.
  EXPECT_EQ(out, (Bytes{50, 67, 85, 60, 100, 0, 7, 7}));
}

TEST(CoarsePixelMean, OneOrLessAndOtherDepthsLeaveThePage) {
  const Bytes page = {1, 2, 3, 4};
  for (int n : {0, 1}) {
    Bytes out = page;
    ASSERT_TRUE(CoarsePixelMeanInPlace(out.data(), Info(2, 2, 8, 2), n));
    EXPECT_EQ(out, page);
  }
  Bytes bits = page;
  ASSERT_TRUE(CoarsePixelMeanInPlace(bits.data(), Info(16, 2, 1, 2), 2));
  EXPECT_EQ(bits, page);
}

// The block mean worked out the slow way: every pixel's n x n block, the
// last row and column standing in past the page.
Bytes Reference(const Bytes& page, const Image_Info& info, int n) {
  const int ch = info.BitsPerPixel / 8;
  Bytes out = page;
  for (long y = 0; y < long(info.Height); ++y)
    for (long x = 0; x < long(info.Width); ++x)
      for (int c = 0; c < ch; ++c) {
        int sum = 0;
        for (long r = y; r < y + n; ++r)
          for (long k = x; k < x + n; ++k)
            sum += page[std::min(r, long(info.Height) - 1) * info.BytesPerLine +
                        std::min(k, long(info.Width) - 1) * ch + c];
        out[y * info.BytesPerLine + x * ch + c] = BYTE((sum + n * n / 2) / (n * n));
      }
  return out;
}

TEST(CoarsePixelMean, RowsOfEveryWidthMatchTheSlowWay) {
  // Widths around the vector lengths, with bytes past the pixels, for the
  // usual factor of 2 and for 3 and 4.
  std::mt19937 random(7);
  for (int n : {2, 3, 4})
    for (WORD bpp : {8, 24})
      for (DWORD width : {1u, 2u, 3u, 15u, 16u, 17u, 31u, 33u, 64u, 65u, 130u})
        for (DWORD height : {1u, 2u, 5u}) {
          SCOPED_TRACE(testing::Message() << n << " " << bpp << " " << width << "x" << height);
          const DWORD stride = width * (bpp / 8) + 3;
          Bytes page(size_t(stride) * height);
          for (BYTE& b : page) b = BYTE(random());
          const Image_Info info = Info(width, height, bpp, stride);
          Bytes out = page;
          ASSERT_TRUE(CoarsePixelMeanInPlace(out.data(), info, n));
          EXPECT_EQ(out, Reference(page, info, n));
        }
}

}  // namespace
