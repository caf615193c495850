// The conversion between the image library's page descriptions and
// Leptonica images: every depth, odd widths, 1-bit widths that are not a
// multiple of 8, and padded lines whose padding holds garbage.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "pix_image.h"

namespace {

// A page of pseudo-random pixels whose line padding is 0xA5 garbage.
struct PaddedPage {
  // The page below points into this buffer, so it can be read only as long as this object lives.
  std::vector<BYTE> bytes;
  PageImage page;
  // Each line is its packed bytes followed by `padding` bytes: 9 pixels of 1 bit with padding 3
  // make 2 + 3 = 5 bytes a line. Only the packed part is overwritten with noise.
  PaddedPage(int bits, uint32_t width, uint32_t height, uint32_t padding) {
    const uint64_t packed = PackedLineBytes(bits, width);
    const uint64_t stride = packed + padding;
    bytes.assign(stride * height, 0xA5);
    // The seed follows from the shape alone, so a failing shape fails again with the same bytes.
    uint32_t seed = 12345u + width * 7u + static_cast<uint32_t>(bits);
    for (uint32_t y = 0; y < height; ++y)
      for (uint64_t i = 0; i < packed; ++i) {
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after a few steps, so the byte is taken from
        // higher up.
        bytes[y * stride + i] = static_cast<BYTE>(seed >> 16);
      }
    page.data = bytes.data();
    page.width = width;
    page.height = height;
    page.stride = stride;
    page.bits = bits;
  }
  // The leftmost pixel is the highest bit: x = 9 reads byte 1, shifted right by 6.
  bool WhiteBit(uint32_t x, uint32_t y) const { return (page.Line(y)[x / 8] >> (7 - x % 8)) & 1; }
};

struct Shape {
  int bits;
  uint32_t width, height, padding;
};
// The 1-bit widths matter to Leptonica's 32-bit words: 33 spills a single pixel into a second
// word, 64 fills two words and leaves no padding.
const Shape kShapes[] = {
    {1, 1, 1, 0},  {1, 7, 3, 0},  {1, 9, 4, 3},  {1, 13, 5, 1}, {1, 33, 2, 0}, {1, 64, 2, 2},
    {8, 1, 1, 0},  {8, 3, 3, 1},  {8, 5, 2, 3},  {8, 17, 4, 0},
    {24, 1, 1, 0}, {24, 3, 2, 1}, {24, 7, 3, 2}, {24, 11, 2, 0},
};

TEST(PixImage, PixelsLandWhereLeptonicaReadsThem) {
  for (const Shape& s : kShapes) {
    SCOPED_TRACE(testing::Message() << s.bits << " bits, " << s.width << "x" << s.height << " pad " << s.padding);
    PaddedPage p(s.bits, s.width, s.height, s.padding);
    // The two resolutions differ so that an exchange of x and y would show.
    PixPtr pix = PixFromPage(p.page, 300, 200);
    ASSERT_TRUE(pix);
    EXPECT_EQ(pixGetWidth(pix.get()), static_cast<l_int32>(s.width));
    EXPECT_EQ(pixGetHeight(pix.get()), static_cast<l_int32>(s.height));
    EXPECT_EQ(pixGetDepth(pix.get()), s.bits == 24 ? 32 : s.bits);
    EXPECT_EQ(pixGetXRes(pix.get()), 300);
    EXPECT_EQ(pixGetYRes(pix.get()), 200);
    for (uint32_t y = 0; y < s.height; ++y)
      for (uint32_t x = 0; x < s.width; ++x) {
        const BYTE* line = p.page.Line(y);
        if (s.bits == 24) {
          l_int32 r, g, b;
          pixGetRGBPixel(pix.get(), x, y, &r, &g, &b);
          ASSERT_EQ(r, line[3 * x]);
          ASSERT_EQ(g, line[3 * x + 1]);
          ASSERT_EQ(b, line[3 * x + 2]);
        } else {
          l_uint32 v = 0;
          pixGetPixel(pix.get(), x, y, &v);
          // Leptonica's set bit is ink: a white NIDATA bit reads 0.
          ASSERT_EQ(v, s.bits == 1 ? (p.WhiteBit(x, y) ? 0u : 1u) : line[x]);
        }
      }
    if (s.bits == 1 && s.width % 32) {
      // The padding of the source is not ink in Leptonica's lines.
      const l_uint32* data = pixGetData(pix.get());
      const l_int32 wpl = pixGetWpl(pix.get());
      // The leftmost pixel is a word's highest bit, so the unused bits are the low ones: width 9
      // gives 0x007FFFFF, the last 23. At a multiple of 32 the mask would cover real pixels, hence
      // the condition above.
      const l_uint32 pad_mask = 0xFFFFFFFFu >> (s.width % 32);
      for (uint32_t y = 0; y < s.height; ++y) EXPECT_EQ(data[y * wpl + wpl - 1] & pad_mask, 0u);
    }
  }
}

// The source padding must vanish on the way: the result's stride is the packed length, whatever
// the page's own stride was.
TEST(PixImage, RoundTripGivesThePackedPageBack) {
  for (const Shape& s : kShapes) {
    SCOPED_TRACE(testing::Message() << s.bits << " bits, " << s.width << "x" << s.height << " pad " << s.padding);
    PaddedPage p(s.bits, s.width, s.height, s.padding);
    PixPtr pix = PixFromPage(p.page);
    ASSERT_TRUE(pix);
    OutputImage out;
    ASSERT_TRUE(OutputFromPix(pix.get(), &out));
    ASSERT_EQ(out.bits, s.bits);
    ASSERT_EQ(out.width, s.width);
    ASSERT_EQ(out.height, s.height);
    const uint64_t packed = PackedLineBytes(s.bits, s.width);
    ASSERT_EQ(out.stride, packed);
    for (uint32_t y = 0; y < s.height; ++y)
      for (uint64_t i = 0; i < packed; ++i) {
        // For width 13 the last byte holds 5 pixels: 0xFF00 >> 5 is 0x07F8, whose low byte 0xF8
        // keeps the top five bits.
        BYTE want = p.page.Line(y)[i];
        // Bits beyond the width come back clear.
        if (s.bits == 1 && i == packed - 1 && s.width % 8) want &= static_cast<BYTE>(0xFF00u >> (s.width % 8));
        ASSERT_EQ(out.Line(y)[i], want) << "line " << y << " byte " << i;
      }
  }
}

TEST(PixImage, GreyPixHoldsTheLumaOfEveryDepth) {
  for (const Shape& s : kShapes) {
    SCOPED_TRACE(testing::Message() << s.bits << " bits, " << s.width << "x" << s.height);
    PaddedPage p(s.bits, s.width, s.height, s.padding);
    PixPtr grey = GreyPixFromPage(p.page);
    ASSERT_TRUE(grey);
    ASSERT_EQ(pixGetDepth(grey.get()), 8);
    for (uint32_t y = 0; y < s.height; ++y)
      for (uint32_t x = 0; x < s.width; ++x) {
        const BYTE* line = p.page.Line(y);
        unsigned want = 0;
        if (s.bits == 8) want = line[x];
        // The weights add up to 1000 and the 500 rounds to the nearest level, so white stays 255
        // and pure red gives 76745 / 1000 = 76.
        if (s.bits == 24) want = (299u * line[3 * x] + 587u * line[3 * x + 1] + 114u * line[3 * x + 2] + 500u) / 1000u;
        if (s.bits == 1) want = p.WhiteBit(x, y) ? 255 : 0;
        l_uint32 v = 0;
        pixGetPixel(grey.get(), x, y, &v);
        ASSERT_EQ(v, want) << x << "," << y;
      }
  }
}

TEST(PixImage, RefusesWhatItCannotCarry) {
  PageImage empty;
  empty.bits = 8;
  EXPECT_FALSE(PixFromPage(empty));
  EXPECT_FALSE(GreyPixFromPage(empty));
  OutputImage out;
  EXPECT_FALSE(OutputFromPix(nullptr, &out));
  // Leptonica allows 2 bits a pixel, but none of the page depths tested here matches it.
  PixPtr two_bits(pixCreate(4, 4, 2));
  EXPECT_FALSE(OutputFromPix(two_bits.get(), &out));
  PixPtr mapped(pixCreate(4, 4, 8));
  // The image takes ownership of the colour map, so it is freed with the image. The depth of 8
  // alone would be accepted; the map is what makes the conversion refuse.
  pixSetColormap(mapped.get(), pixcmapCreateLinear(8, 256));
  EXPECT_FALSE(OutputFromPix(mapped.get(), &out));
}

TEST(PixImage, PageOfAResultReadsTheSamePixels) {
  PaddedPage p(24, 5, 3, 2);
  OutputImage out;
  PixPtr pix = PixFromPage(p.page);
  ASSERT_TRUE(OutputFromPix(pix.get(), &out));
  const PageImage view = PageOf(out);
  EXPECT_EQ(view.width, 5u);
  EXPECT_EQ(view.stride, 15u);
  // Byte 14 is the blue of the last pixel. It lies at 2 * 15 + 14 = 44 in the packed result but at
  // 2 * 17 + 14 = 48 in the source, so a wrong stride would read another byte.
  EXPECT_EQ(view.Line(2)[14], p.page.Line(2)[14]);
}

}  // namespace
