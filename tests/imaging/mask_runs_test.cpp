// The speck check from a mask's runs against Leptonica's 8-connected
// components: random masks sparse and dense, parts that touch only at a
// corner, masks with and without small parts.
#include <gtest/gtest.h>

#include <leptonica/allheaders.h>

#include <cstdint>

#include "mask_runs.h"

namespace {

// Whether Leptonica finds a part under `speck` pixels both ways.
bool LeptonicaHasSpeck(PIX* mask, int speck) {
  BOXA* boxes = pixConnCompBB(mask, 8);
  bool found = false;
  for (l_int32 i = 0; i < boxaGetCount(boxes); ++i) {
    l_int32 x, y, w, h;
    boxaGetBoxGeometry(boxes, i, &x, &y, &w, &h);
    found = found || (w < speck && h < speck);
  }
  boxaDestroy(&boxes);
  return found;
}

TEST(MaskRuns, SpeckCheckAgreesWithLeptonica) {
  int with = 0, without = 0;
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    const int w = 20 + static_cast<int>(seed % 50), h = 10 + static_cast<int>(seed % 23);
    PIX* mask = pixCreate(w, h, 1);
    uint32_t r = seed * 2654435761u;
    // One pixel in `density` set at random; every fourth mask has none.
    const uint32_t density = 2 + seed % 7;
    for (int y = 0; y < h && seed % 4; ++y)
      for (int x = 0; x < w; ++x) {
        r = r * 1103515245u + 12345u;
        if ((r >> 16) % density == 0) pixSetPixel(mask, x, y, 1);
      }
    // A long diagonal chain joined only at corners, and a frame.
    for (int i = 0; i < std::min(w, h); ++i) pixSetPixel(mask, i, i, 1);
    if (seed % 3 == 0) pixRenderBox(mask, nullptr, 1, L_SET_PIXELS);
    for (int speck : {2, 3, 5, 9}) {
      SCOPED_TRACE(seed * 100 + static_cast<uint32_t>(speck));
      const bool want = LeptonicaHasSpeck(mask, speck);
      EXPECT_EQ(HasSpeck(mask, speck), want);
      (want ? with : without)++;
    }
    pixDestroy(&mask);
  }
  // Both answers were asked for.
  EXPECT_GT(with, 20);
  EXPECT_GT(without, 20);
}

}  // namespace
