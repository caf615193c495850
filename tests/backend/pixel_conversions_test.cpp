// The backend's own pixel conversions on small arrays.
#include <gtest/gtest.h>

#include <vector>

#include "halftone_table.h"
#include "imageops/pixel_conversions.h"

namespace {

using Bytes = std::vector<BYTE>;

// A 1-bit row is rounded up to whole bytes, so 13 pixels take (13 + 7) / 8 = 2; a 24-bit row takes
// three bytes a pixel. Rows get no further padding.
Image_Info Info(DWORD w, DWORD h, WORD bits) {
  return Image_Info{w, h, bits == 1 ? (w + 7) / 8 : w * bits / 8, bits, 300};
}

// Packs 0/1 pixels of one row, first pixel in the top bit.
Bytes Pack(const std::vector<int>& pixels) {
  // Starts from zeroed bytes, so the unused low bits of the last byte stay 0, as the conversions
  // are expected to leave them.
  Bytes out((pixels.size() + 7) / 8, 0);
  for (size_t i = 0; i < pixels.size(); ++i)
    if (pixels[i]) out[i / 8] |= static_cast<BYTE>(0x80 >> (i % 8));
  return out;
}

// The size passed is a count of bytes; the eleventh byte is there to catch a write past it.
TEST(PixelConversions, InvertComplementsEveryByte) {
  Bytes data = {0, 1, 2, 0x80, 0xFF, 0x0F, 7, 8, 9, 10};
  Bytes expected;
  for (BYTE b : data) expected.push_back(static_cast<BYTE>(~b));
  data.push_back(0x55);  // beyond the size: untouched
  InvertImage(data.data(), 10);
  expected.push_back(0x55);
  EXPECT_EQ(data, expected);
}

// A level equal to the threshold counts as white: {127, 128} at 128 gives bits 0 and 1, packed
// from the top as 0x40. The result is written over the grey input, so the array is cut to the
// packed length before comparing.
TEST(PixelConversions, GreyToBilevelAtTheThreshold) {
  struct Case {
    DWORD width, height;
    Bytes grey;
    BYTE threshold;
    Bytes bits;
  } cases[] = {
      {2, 1, {127, 128}, 128, {0x40}},
      {8, 1, {255, 0, 255, 0, 255, 0, 255, 0}, 1, {0xAA}},
      {1, 1, {200}, 200, {0x80}},
      // 13 pixels wide: two bytes a row, padding bits 0, rows packed.
      {13, 2, {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9}, 5,
       {0xFF, 0xF8, 0x00, 0x08}},
  };
  for (const Case& c : cases) {
    Image_Info info = Info(c.width, c.height, 8);
    Bytes data = c.grey;
    GrayToBW(data.data(), &info, c.threshold);
    data.resize(c.bits.size());
    EXPECT_EQ(data, c.bits) << c.width;
    EXPECT_EQ(info.BytesPerLine, (c.width + 7) / 8);
    EXPECT_EQ(info.BitsPerPixel, 1);
  }
}

// Each pure channel of 10 shows its own tenths: 3 for the first byte, 1 for the third. White must
// stay 255, so the weights may not lose anything in rounding.
TEST(PixelConversions, ColourToGreyWeightsThreeSixOne) {
  Image_Info info = Info(3, 1, 24);
  Bytes data = {255, 255, 255, 10, 0, 0, 0, 0, 10};
  ColorToGray(data.data(), &info);
  data.resize(3);
  EXPECT_EQ(data, (Bytes{255, 3, 1}));
  EXPECT_EQ(info.BytesPerLine, 3u);
  EXPECT_EQ(info.BitsPerPixel, 8);
}

// Mode n keeps byte n - 1 of each pixel, so mode 2 gives 20 and 50. Other modes return 0 and
// change neither data nor description, and an 8-bit page passes through unchanged.
TEST(PixelConversions, DropoutKeepsTheDroppedChannel) {
  const Bytes colour = {10, 20, 30, 40, 50, 60};
  for (int mode : {1, 2, 3}) {
    Image_Info info = Info(2, 1, 24);
    Bytes data = colour;
    DropColorToGray(data.data(), &info, mode);
    EXPECT_EQ(data[0], colour[mode - 1]);
    EXPECT_EQ(data[1], colour[3 + mode - 1]);
    EXPECT_EQ(info.BitsPerPixel, 8);
    EXPECT_EQ(info.BytesPerLine, 2u);
  }
  for (int mode : {0, 4, 5}) {
    Image_Info info = Info(2, 1, 24);
    Bytes data = colour;
    EXPECT_EQ(DropColorToGray(data.data(), &info, mode), 0);
    EXPECT_EQ(data, colour);
    EXPECT_EQ(info.BitsPerPixel, 24);
  }
  Image_Info grey = Info(6, 1, 8);
  Bytes data = colour;
  DropColorToGray(data.data(), &grey, 1);
  EXPECT_EQ(data, colour);
}

// The source steps two bytes a row while the destination steps nine, without padding. The trailing
// 7 guards the end, and a width of 0 must write nothing.
TEST(PixelConversions, BilevelToGrey) {
  const Bytes src = {0xA0, 0x80, 0x40, 0x00};  // 9 pixels, two rows
  Bytes dst(18 + 1, 7);
  BWToGray(dst.data(), src.data(), 9, 2);
  EXPECT_EQ(dst, (Bytes{255, 0, 255, 0, 0, 0, 0, 0, 255, 0, 255, 0, 0, 0, 0, 0, 0, 0, 7}));
  Bytes none(1, 7);
  BWToGray(none.data(), src.data(), 0, 2);
  EXPECT_EQ(none[0], 7);
}

// Pattern 16 selects error diffusion. 128 becomes white with error -127, which pulls the next
// pixel to about 73 and so to black; its error lifts the third to white again.
TEST(Halftone, ErrorDiffusionOnOneRow) {
  Image_Info info = Info(4, 1, 8);
  Bytes data = {128, 128, 128, 128};
  EXPECT_EQ(DoHalftone(data.data(), &info, 16), 0);
  EXPECT_EQ(data[0], 0xA0);  // 1, 0, 1, 0
  EXPECT_EQ(info.BitsPerPixel, 1);
}

// Two rows of two: the shares of the first pixel, worked out by hand.
TEST(Halftone, ErrorDiffusionSpreadsDownwards) {
  Image_Info info = Info(2, 2, 8);
  // (0,0) 100 -> 0, e 100: right +43 -> 143, below +31 -> 131, below right +6 -> 106.
  // (1,0) 143 -> 255, e -112: below left -21 -> 110, below -35 -> 71.
  // (0,1) 110 -> 0, e 110: right +48 -> 119 -> 0.
  Bytes data = {100, 100, 100, 100};
  DoHalftone(data.data(), &info, 99);
  EXPECT_EQ(data[0], 0x40);
  EXPECT_EQ(data[1], 0x00);
}

// Each pattern is an 8 by 8 tile of 64 thresholds. Sixteen columns and nine rows make the tile
// repeat both ways, and a negative pattern is expected to act as pattern 0.
TEST(Halftone, OrderedDitherComparesWithThePattern) {
  for (int pattern : {0, 3, 15, -4}) {
    const int p = pattern < 0 ? 0 : pattern;
    Image_Info info = Info(16, 9, 8);
    Bytes data(16 * 9);
    std::vector<int> expected(16 * 9);
    for (DWORD y = 0; y < 9; ++y)
      for (DWORD x = 0; x < 16; ++x) {
        // A level equal to its threshold stays dark. A threshold of 255 has no BYTE value above
        // it, so that cell is left at the threshold.
        const BYTE t = HTTABLE[p * 64 + (y % 8) * 8 + x % 8];
        // Alternate between the threshold itself (dark) and one above.
        const bool above = (x + y) % 2 && t < 255;
        data[y * 16 + x] = above ? t + 1 : t;
        expected[y * 16 + x] = above;
      }
    DoHalftone(data.data(), &info, pattern);
    for (DWORD y = 0; y < 9; ++y) {
      const Bytes row(data.begin() + y * 2, data.begin() + y * 2 + 2);
      EXPECT_EQ(row, Pack(std::vector<int>(expected.begin() + y * 16, expected.begin() + y * 16 + 16)))
          << pattern << " " << y;
    }
  }
}

}  // namespace
