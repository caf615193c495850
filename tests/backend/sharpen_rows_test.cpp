// The sharpening on its column sums, with the plain loop and on every
// instruction set Highway compiled and this processor has, against the
// nine-term window of the test's own: odd widths around the vector widths,
// noise with the extremes that take the result below 0 and above 255, and
// every level (only the backend's has a vector form).
#include <gtest/gtest.h>
#include <hwy/tests/hwy_gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "imageops/filters.h"

namespace {

using Bytes = std::vector<BYTE>;

// Rows and columns past the edges repeat the edge; the last row is left.
Bytes SharpenedOf(const Bytes& src, const Image_Info& info, int power) {
  const int n = info.BitsPerPixel / 8;
  const long w = info.Width, h = info.Height;
  auto at = [&](long x, long y, int c) {
    return int{src[std::clamp(y, 0L, h - 1) * info.BytesPerLine + std::clamp(x, 0L, w - 1) * n + c]};
  };
  Bytes out = src;
  for (long y = 0; y + 1 < h; ++y)
    for (long x = 0; x < w; ++x)
      for (int c = 0; c < n; ++c) {
        int around = 0;
        for (long dy = -1; dy <= 1; ++dy)
          for (long dx = -1; dx <= 1; ++dx)
            if (dx || dy) around += at(x + dx, y + dy, c);
        const int v = ((19 - power) * at(x, y, c) - around) / (11 - power);
        out[y * info.BytesPerLine + x * n + c] = static_cast<BYTE>(std::clamp(v, 0, 255));
      }
  return out;
}

// Noise, and pixels of 0 and 255 side by side.
Bytes Pattern(size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes v(size);
  for (size_t i = 0; i < size; ++i) v[i] = rng() % 3 == 0 ? static_cast<BYTE>(rng() % 2 ? 255 : 0) : static_cast<BYTE>(rng());
  return v;
}

struct Page {
  DWORD width, height;
  WORD bits;
};
const Page kPages[] = {{1, 2, 8},   {2, 3, 8},   {3, 4, 24},  {15, 5, 8},   {16, 3, 24},  {17, 6, 8},
                       {31, 4, 24}, {33, 5, 8},  {64, 3, 24}, {65, 7, 8},   {130, 4, 24}, {257, 5, 8},
                       {1000, 3, 24}};

void ExpectEveryPageAtEveryLevel() {
  for (const Page& p : kPages)
    for (int power = 1; power <= 9; ++power) {
      const Image_Info info{p.width, p.height, p.width * p.bits / 8, p.bits, 300};
      const Bytes src = Pattern(size_t{info.Height} * info.BytesPerLine, p.width + 31 * power);
      Bytes page = src;
      ASSERT_EQ(DoImageSharpen(page.data(), static_cast<BYTE>(power), &info), 1);
      ASSERT_EQ(page, SharpenedOf(src, info, power)) << p.width << "x" << p.height << "x" << p.bits << " level " << power;
    }
}

class SharpenRowsAt : public hwy::TestWithParamTarget {};
HWY_TARGET_INSTANTIATE_TEST_SUITE_P(SharpenRowsAt);

TEST_P(SharpenRowsAt, EveryPageAtEveryLevel) { ExpectEveryPageAtEveryLevel(); }

}  // namespace
