// The page blur's 4x4 box, which runs in place a row at a time on its
// column sums, against the 16-term window of the test's own on small pages
// of odd sizes (widths around the vector widths, pages shorter than the
// window, rows with bytes past their pixels), with the plain loop and on
// every instruction set Highway compiled and this processor has.
#include <gtest/gtest.h>
#include <hwy/tests/hwy_gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "imageops/filters.h"
#include "imageops/page_blur.h"

namespace {

using Bytes = std::vector<BYTE>;

// Source column of virtual column i: -1 -> 0, W -> W - 2, W + 1 -> W - 1,
// clamped into the row.
long Column(long i, long w) {
  if (i < 0) return 0;
  if (i == w) return std::max(w - 2, 0L);
  if (i > w) return w - 1;
  return i;
}

// Rows y - 3 to y (above the first: the first), columns x - 1 to x + 2,
// summed and divided by 16.
Bytes BoxOf(const Bytes& src, const Image_Info& info) {
  const int n = info.BitsPerPixel / 8;
  Bytes out(src.size(), 0);
  for (long y = 0; y < long(info.Height); ++y)
    for (long x = 0; x < long(info.Width); ++x)
      for (int c = 0; c < n; ++c) {
        int sum = 0;
        for (long r = y - 3; r <= y; ++r)
          for (long j = x - 1; j <= x + 2; ++j)
            sum += src[std::max(r, 0L) * info.BytesPerLine + Column(j, info.Width) * n + c];
        out[y * info.BytesPerLine + x * n + c] = static_cast<BYTE>(sum / 16);
      }
  return out;
}

Bytes Noise(size_t size, unsigned seed, bool bright) {
  std::mt19937 rng(seed);
  Bytes v(size);
  // Bright pages put every sum near its top (16 x 255).
  for (BYTE& b : v) b = bright ? static_cast<BYTE>(255 - rng() % 3) : static_cast<BYTE>(rng());
  return v;
}

struct Page {
  DWORD width, height;
  WORD bits;
  DWORD extra;  // bytes after a row's pixels
};
const Page kPages[] = {
    {1, 1, 8, 0},   {2, 1, 8, 0},   {3, 2, 8, 0},    {1, 5, 24, 0},  {2, 3, 24, 0},  {5, 4, 8, 3},
    {15, 7, 8, 0},  {16, 5, 24, 0}, {17, 9, 8, 0},   {31, 4, 24, 2}, {33, 6, 8, 0},  {64, 3, 24, 0},
    {65, 8, 8, 1},  {130, 5, 24, 0}, {257, 11, 8, 0}, {300, 6, 24, 4}, {1000, 5, 24, 0},
};

Image_Info InfoOf(const Page& p) {
  return Image_Info{p.width, p.height, p.width * p.bits / 8 + p.extra, p.bits, 600};
}

void ExpectTheWindowOfEveryPage() {
  for (const Page& p : kPages)
    for (bool bright : {false, true}) {
      const Image_Info info = InfoOf(p);
      const Bytes src = Noise(size_t{info.Height} * info.BytesPerLine, p.width * 7 + p.height, bright);
      Bytes page = src;
      ASSERT_EQ(BlurPage(page.data(), info, kPageBlurIntensity), SANE_STATUS_GOOD);
      ASSERT_EQ(page, BoxOf(src, info)) << p.width << "x" << p.height << "x" << p.bits << (bright ? " bright" : "");
    }
}

// The window the page blur had before, which wrote into a copy of the page:
// the same bytes on a page of the size of a few scanned lines.
void ExpectTheBytesOfTheCopyingFilter() {
  const Image_Info info{4961, 12, 4961 * 3, 24, 600};
  const Bytes src = Noise(size_t{info.Height} * info.BytesPerLine, 3, false);
  Bytes copy(src.size(), 0xEE);
  ASSERT_EQ(DoBlur(copy.data(), src.data(), kPageBlurIntensity, &info), 0);
  Bytes page = src;
  ASSERT_EQ(BlurPage(page.data(), info, kPageBlurIntensity), SANE_STATUS_GOOD);
  EXPECT_EQ(page, copy);
}

class BoxBlurAt : public hwy::TestWithParamTarget {};
HWY_TARGET_INSTANTIATE_TEST_SUITE_P(BoxBlurAt);

TEST_P(BoxBlurAt, EveryPageGetsItsWindow) { ExpectTheWindowOfEveryPage(); }
TEST_P(BoxBlurAt, SameBytesAsTheCopyingFilter) { ExpectTheBytesOfTheCopyingFilter(); }

TEST(BoxBlur, BilevelPageStaysAsItIs) {
  const Image_Info info{16, 4, 2, 1, 600};
  Bytes page(8, 0x55);
  EXPECT_EQ(BlurPage(page.data(), info, kPageBlurIntensity), SANE_STATUS_GOOD);
  EXPECT_EQ(page, Bytes(8, 0x55));
}

}  // namespace
