// The grey levels of a page made in one pass equal the level of every
// pixel read on its own.
#include <gtest/gtest.h>

#include "luma_plane.h"

namespace {

TEST(LumaPlane, LevelsOfEveryDepth) {
  // Two lines of three colour pixels with two bytes of padding.
  const BYTE colour[] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9,  //
                         10, 20, 30, 200, 200, 200, 1, 2, 3, 9, 9};
  const BYTE grey[] = {7, 8, 9, 0, 10, 11, 12, 0};
  const BYTE bits[] = {0xA0, 0xFF, 0x40, 0x00};  // two lines of 9 pixels
  struct Row {
    const BYTE* data;
    int bits;
    uint32_t width;
    uint64_t stride;
    BYTE want[2][9];
  };
  const Row rows[] = {
      {colour, 24, 3, 11, {{76, 150, 29}, {18, 200, 2}}},
      {grey, 8, 3, 4, {{7, 8, 9}, {10, 11, 12}}},
      {bits, 1, 9, 2, {{255, 0, 255, 0, 0, 0, 0, 0, 255}, {0, 255, 0, 0, 0, 0, 0, 0, 0}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.bits);
    PageImage page;
    page.data = r.data;
    page.bits = r.bits;
    page.width = r.width;
    page.height = 2;
    page.stride = r.stride;
    LumaPlane plane;
    ASSERT_TRUE(MakeLumaPlane(page, &plane));
    for (uint32_t y = 0; y < 2; ++y)
      for (uint32_t x = 0; x < r.width; ++x) EXPECT_EQ(plane.At(x, y), r.want[y][x]) << x << "," << y;
  }
}

}  // namespace
