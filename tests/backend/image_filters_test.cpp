// Blur, sharpening and colour registration on small images.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "imageops/filters.h"

namespace {

using Bytes = std::vector<BYTE>;

// Builds small images in memory, runs the filters on them and compares the bytes with values
// worked out independently. Blur writes to a separate destination and is checked against a slow
// reference that sums its window pixel by pixel. Sharpening and colour registration change the
// image in place, so those tests keep a copy or use values known beforehand. Lines carry no
// padding beyond whole bytes, which lets the tests index them directly.
Image_Info Info(DWORD w, DWORD h, WORD bits) {
  return Image_Info{w, h, bits == 1 ? (w + 7) / 8 : w * bits / 8, bits, 300};
}

// Source column of virtual column i for the blur: -1 -> 0, W -> W - 2,
// W + 1 -> W - 1, clamped into the row.
long BlurColumn(long i, long w) {
  if (i < 0) return 0;
  // Columns run up to x + 2, so the last pixel asks for W and W + 1. In a row one pixel wide W - 2
  // would be -1, and the maximum holds it at column 0.
  if (i == w) return std::max(w - 2, 0L);
  if (i > w) return w - 1;
  return i;
}

// Weights are stored row by row, and the divisor equals their sum, so an even area keeps its
// value.
struct Kernel {
  int rows, cols;
  std::vector<int> weights;
  int divisor;
};
const Kernel kKernels[7] = {
    {1, 3, {1, 1, 1}, 3},
    {2, 2, {1, 1, 1, 1}, 4},
    {3, 3, {1, 1, 1, 2, 6, 2, 1, 1, 1}, 16},
    {3, 3, {1, 1, 1, 1, 3, 1, 1, 1, 1}, 11},
    {3, 3, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 9},
    {4, 4, {1, 1, 1, 1, 1, 4, 4, 1, 1, 4, 4, 1, 1, 1, 1, 1}, 28},
    {4, 4, std::vector<int>(16, 1), 16},
};

// The blur of one output byte straight from its definition.
int BlurAt(const Bytes& src, const Image_Info& info, int intensity, long x, long y, int c) {
  // Intensity 1 takes the first kernel, and 7 and above share the last one. The intensity must be
  // at least 1 here, as 0 would index before the table.
  const Kernel& k = kKernels[std::min(intensity, 7) - 1];
  const int n = info.BitsPerPixel / 8;
  int sum = 0;
  for (int r = 0; r < k.rows; ++r)
    for (int j = 0; j < k.cols; ++j) {
      // The window ends at row y and reaches only upwards. With three rows and y = 1 it asks for
      // rows -1, 0 and 1, and -1 is read as row 0.
      const long sy = std::max(y - (k.rows - 1) + r, 0L);
      // The window starts one column left of x, so four columns cover x - 1 to x + 2.
      const long sx = BlurColumn(x - 1 + j, info.Width);
      sum += k.weights[r * k.cols + j] * src[sy * info.BytesPerLine + sx * n + c];
    }
  return sum / k.divisor;
}

Bytes Ramp(const Image_Info& info) {
  Bytes img(size_t{info.Height} * info.BytesPerLine);
  // The i / 5 term breaks the even step of 37, so neighbouring windows do not simply differ by a
  // constant. Byte 7 is 259 + 11 = 270, stored as 14.
  for (size_t i = 0; i < img.size(); ++i) img[i] = static_cast<BYTE>((i * 37 + i / 5 * 11) % 256);
  return img;
}

TEST(Blur, EveryIntensityMatchesItsWindow) {
  // Several sizes are smaller than the largest window in one or both directions, which makes the
  // edge rules decide most of their pixels.
  const Image_Info sizes[] = {Info(6, 5, 8), Info(1, 3, 8), Info(2, 2, 8), Info(4, 4, 24), Info(1, 1, 24), Info(9, 1, 8)};
  for (const Image_Info& info : sizes)
    for (int intensity = 1; intensity <= 9; ++intensity) {
      const Bytes src = Ramp(info);
      Bytes dst(src.size(), 0xEE);
      ASSERT_EQ(DoBlur(dst.data(), src.data(), static_cast<BYTE>(intensity), &info), 0);
      const int n = info.BitsPerPixel / 8;
      for (DWORD y = 0; y < info.Height; ++y)
        for (DWORD x = 0; x < info.Width; ++x)
          for (int c = 0; c < n; ++c)
            ASSERT_EQ(dst[y * info.BytesPerLine + x * n + c], BlurAt(src, info, intensity, x, y, c))
                << info.Width << "x" << info.Height << " i" << intensity << " at " << x << "," << y;
    }
}

TEST(Blur, UniformImageStaysUniform) {
  const Image_Info info = Info(5, 4, 24);
  const Bytes src(60, 77);
  // These are the two plain box kernels, 3x3 and 4x4, where a wrong divisor or a missed cell would
  // shift the value 77.
  for (int intensity : {5, 7}) {
    Bytes dst(60, 0);
    DoBlur(dst.data(), src.data(), static_cast<BYTE>(intensity), &info);
    EXPECT_EQ(dst, src) << intensity;
  }
}

TEST(Blur, BilevelAndZeroIntensityLeaveTheDestination) {
  const Bytes src(8, 0x55);
  Bytes dst(8, 0xEE);
  // Both descriptions, 16x4 at one bit and 2x4 at eight, cover exactly the same 8 bytes.
  const Image_Info bits = Info(16, 4, 1);
  DoBlur(dst.data(), src.data(), 3, &bits);
  EXPECT_EQ(dst, Bytes(8, 0xEE));
  const Image_Info grey = Info(2, 4, 8);
  DoBlur(dst.data(), src.data(), 0, &grey);
  EXPECT_EQ(dst, Bytes(8, 0xEE));
}

TEST(Sharpen, CentreAgainstItsNeighbours) {
  struct Case {
    BYTE centre, around, power;
    // At power 4 the result is (15 * centre - sum of the 8 neighbours) / 7, so 100 among 90s gives
    // 780 / 7 = 111. Results outside 0 to 255 are clamped, and power 12 gives the same 140 as
    // power 9.
    int expected;
  } cases[] = {{100, 90, 4, 111}, {0, 255, 4, 0}, {255, 0, 4, 255}, {100, 90, 12, (10 * 100 - 8 * 90) / 2},
               {100, 90, 9, (10 * 100 - 8 * 90) / 2}, {100, 95, 1, (18 * 100 - 8 * 95) / 10}};
  for (const Case& c : cases) {
    const Image_Info info = Info(3, 4, 8);
    Bytes img(12, c.around);
    img[4] = c.centre;  // row 1, column 1
    EXPECT_EQ(DoImageSharpen(img.data(), c.power, &info), 1);
    EXPECT_EQ(img[4], c.expected) << int(c.centre) << " " << int(c.power);
  }
}

// Edge rows and columns repeat their own pixels; rows use the unfiltered
// values; the last row is left as it was.
TEST(Sharpen, EdgesAndLastRow) {
  const Image_Info info = Info(2, 3, 8);
  Bytes img = {10, 20, 30, 40, 50, 60};
  // The filter overwrites img, so the expected values need this copy of the unfiltered pixels.
  const Bytes src = img;
  ASSERT_EQ(DoImageSharpen(img.data(), 4, &info), 1);
  auto at = [&](long x, long y) {
    return int{src[std::clamp(y, 0L, 2L) * 2 + std::clamp(x, 0L, 1L)]};
  };
  for (long y = 0; y < 2; ++y)
    for (long x = 0; x < 2; ++x) {
      int around = 0;
      for (long dy = -1; dy <= 1; ++dy)
        for (long dx = -1; dx <= 1; ++dx)
          if (dx || dy) around += at(x + dx, y + dy);
      // The pixel 40 at (1, 1) has neighbours summing to 290, so it becomes (600 - 290) / 7 = 44.
      // The pixel 10 at (0, 0) has 170 around it, goes negative and is clamped to 0.
      const int v = std::clamp((15 * at(x, y) - around) / 7, 0, 255);
      EXPECT_EQ(img[y * 2 + x], v) << x << "," << y;
    }
  EXPECT_EQ(img[4], 50);
  EXPECT_EQ(img[5], 60);
}

TEST(Sharpen, ColourChannelsAreSeparate) {
  const Image_Info info = Info(3, 3, 24);
  Bytes img(27);
  for (int p = 0; p < 9; ++p) {
    img[p * 3] = 90;
    img[p * 3 + 1] = 10;
    img[p * 3 + 2] = 200;
  }
  img[12] = 100;  // red of the centre
  DoImageSharpen(img.data(), 4, &info);
  EXPECT_EQ(img[12], 111);
  // Green and blue are even across the image, so they keep their values; mixing in the raised red
  // would change them.
  EXPECT_EQ(img[13], 10);
  EXPECT_EQ(img[14], 200);
}

TEST(Sharpen, NothingForPowerZeroOrBilevel) {
  Bytes img = {1, 2, 3, 4};
  const Image_Info grey = Info(2, 2, 8), bits = Info(8, 4, 1);
  // A return of 0 tells the caller that nothing was filtered, where a filtered image returns 1.
  EXPECT_EQ(DoImageSharpen(img.data(), 0, &grey), 0);
  EXPECT_EQ(DoImageSharpen(img.data(), 4, &bits), 0);
  EXPECT_EQ(img, (Bytes{1, 2, 3, 4}));
}

Bytes Colour(DWORD w, DWORD h, BYTE r, BYTE g, BYTE b) {
  Bytes img;
  for (DWORD i = 0; i < w * h; ++i) img.insert(img.end(), {r, g, b});
  return img;
}

TEST(Registration, GreyishPixelsBecomeGrey) {
  Bytes img = Colour(6, 6, 100, 90, 80);
  const Bytes before = img;
  ASSERT_EQ(RegistrationProcess(img.data(), 6, 6, 18), 0);
  for (DWORD y = 0; y < 6; ++y)
    for (DWORD x = 0; x < 6; ++x) {
      // A border two pixels wide is not processed, which leaves a 2x2 core in a 6x6 image.
      const bool inner = x >= 2 && x < 4 && y >= 2 && y < 4;
      const BYTE* p = &img[y * 18 + x * 3];
      if (inner) {
        // The grey is the mean of the three channels, (100 + 90 + 80) / 3 = 90.
        EXPECT_EQ(p[0], 90);
        EXPECT_EQ(p[1], 90);
        EXPECT_EQ(p[2], 90);
      } else {
        EXPECT_EQ(p[0], before[y * 18 + x * 3]);
      }
    }
}

TEST(Registration, RedAreaKeepsItsColourAndAnIsolatedFringeDoesNot) {
  Bytes area = Colour(7, 7, 200, 50, 40);
  // Each pixel here has the same red around it, and that tells a real red area from a fringe one
  // pixel wide.
  ASSERT_EQ(RegistrationProcess(area.data(), 7, 7, 21), 0);
  EXPECT_EQ(area, Colour(7, 7, 200, 50, 40));

  Bytes fringe = Colour(7, 7, 60, 60, 60);
  BYTE* centre = &fringe[3 * 21 + 3 * 3];
  centre[0] = 120;  // red above the others by more than 25
  ASSERT_EQ(RegistrationProcess(fringe.data(), 7, 7, 21), 0);
  // The lone red pixel falls to the mean, (120 + 60 + 60) / 3 = 80.
  EXPECT_EQ(centre[0], 80);
  EXPECT_EQ(centre[1], 80);
  EXPECT_EQ(centre[2], 80);
}

TEST(Registration, SmallImagesAreLeftAlone) {
  Bytes img = Colour(4, 9, 120, 60, 60);
  const Bytes before = img;
  // Height comes before width in the arguments: 9 lines of 4 pixels, 12 bytes each. With two
  // border columns on both sides, a width of 4 has no core left.
  ASSERT_EQ(RegistrationProcess(img.data(), 9, 4, 12), 0);
  EXPECT_EQ(img, before);
}

}  // namespace
