// The band's line operations against Leptonica's whole-image operations
// they stand in for: random masks of widths around word edges, runs that
// touch both ends of the line.
#include <gtest/gtest.h>

#include <leptonica/allheaders.h>

#include <cstdint>
#include <memory>

#include "band_lines.h"

namespace {

struct PixFree {
  void operator()(PIX* p) const { pixDestroy(&p); }
};
using Pix = std::unique_ptr<PIX, PixFree>;

// Random 1-bpp mask, dense enough for runs of every short length.
Pix RandomMask(int w, int h, uint32_t seed) {
  Pix pix(pixCreate(w, h, 1));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      seed = seed * 1103515245u + 12345u;
      if ((seed >> 16) % 3 != 0) pixSetPixel(pix.get(), x, y, 1);
    }
  return pix;
}

TEST(BandLines, OpeningByThreeMatchesLeptonica) {
  for (int w : {1, 2, 3, 31, 32, 33, 64, 95}) {
    SCOPED_TRACE(w);
    Pix mask = RandomMask(w, 40, 7u + static_cast<uint32_t>(w));
    Pix want(pixOpenBrick(nullptr, mask.get(), 3, 1));
    ASSERT_TRUE(want);
    const l_int32 wpl = pixGetWpl(mask.get());
    for (int y = 0; y < 40; ++y) OpenLineByThree(pixGetData(mask.get()) + y * wpl, wpl);
    l_int32 same = 0;
    pixEqual(mask.get(), want.get(), &same);
    EXPECT_TRUE(same);
  }
}

TEST(BandLines, ReplicatedLineMatchesLeptonicasExpansion) {
  for (int factor : {2, 4, 5}) {
    for (int shift : {0, 3, 7}) {
      SCOPED_TRACE(factor * 100 + shift);
      Pix coarse = RandomMask(23, 3, 99u + static_cast<uint32_t>(factor));
      Pix full(pixExpandReplicate(coarse.get(), factor));
      ASSERT_TRUE(full);
      const int width = 23 * factor - shift - 1;
      Pix got(pixCreate(width, 3 * factor, 1));
      const l_int32 wpl = pixGetWpl(got.get());
      for (int y = 0; y < 3 * factor; ++y)
        ReplicatedLine(coarse.get(), y / factor, factor, shift, width, pixGetData(got.get()) + y * wpl, wpl);
      Pix want(pixCreate(width, 3 * factor, 1));
      pixRasterop(want.get(), 0, 0, width, 3 * factor, PIX_SRC, full.get(), shift, 0);
      l_int32 same = 0;
      pixEqual(got.get(), want.get(), &same);
      EXPECT_TRUE(same);
    }
  }
}

}  // namespace
