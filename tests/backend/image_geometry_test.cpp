// Rotation, mirroring and border extension on small images.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "imageops/geometry.h"

namespace {

using Bytes = std::vector<BYTE>;

// Turns, mirrors and frames small images and checks where each pixel lands. The operations rewrite
// the Image_Info they are given, so the tests keep the original description to read the source and
// use the updated one to read the result. Turning and mirroring work in place, while border
// extension hands back a new buffer that the test frees. Random images with a fixed seed make a
// misplaced pixel show up and a failure repeatable.
Image_Info Info(DWORD w, DWORD h, WORD bits) {
  return Image_Info{w, h, bits == 1 ? (w + 7) / 8 : w * bits / 8, bits, 300};
}

bool Bit(const Bytes& img, const Image_Info& info, DWORD x, DWORD y) {
  // The leftmost pixel is the highest bit: x = 10 lies in byte 1 and is shifted down by 5.
  return (img[y * info.BytesPerLine + x / 8] >> (7 - x % 8)) & 1;
}

// A random image whose bilevel padding bits are 0.
Bytes Random(const Image_Info& info, unsigned seed) {
  std::mt19937 gen(seed);
  Bytes img(size_t{info.Height} * info.BytesPerLine);
  for (BYTE& b : img) b = static_cast<BYTE>(gen());
  // With the padding cleared, whole buffers can be compared after a round trip. A width of 13 uses
  // 5 bits of the last byte, so the mask is 0xF8.
  if (info.BitsPerPixel == 1 && info.Width % 8)
    for (DWORD y = 0; y < info.Height; ++y) img[(y + 1) * info.BytesPerLine - 1] &= static_cast<BYTE>(0xFF << (8 - info.Width % 8));
  return img;
}

// The pixel bytes (or bit) at (x, y), as an integer for comparison.
unsigned Pixel(const Bytes& img, const Image_Info& info, DWORD x, DWORD y) {
  if (info.BitsPerPixel == 1) return Bit(img, info, x, y);
  const int n = info.BitsPerPixel / 8;
  unsigned v = 0;
  // The channels are packed into one number, so a swapped channel order fails the comparison just
  // as a misplaced pixel does.
  for (int c = 0; c < n; ++c) v = v << 8 | img[y * info.BytesPerLine + x * n + c];
  return v;
}

struct Size {
  DWORD w, h;
  WORD bits;
};
// The one-bit sizes have heights that are multiples of 8, because a quarter turn keeps only whole
// bytes of rows. Their widths may be odd.
const Size kSizes[] = {{5, 3, 8}, {1, 1, 8}, {1, 7, 8}, {7, 1, 24}, {4, 4, 24}, {13, 16, 1}, {8, 8, 1}, {21, 24, 1}};

TEST(Rotation, QuarterTurnsPlacePixels) {
  for (const Size& s : kSizes) {
    const Image_Info info = Info(s.w, s.h, s.bits);
    const Bytes src = Random(info, s.w * 31 + s.h);
    for (bool cw : {true, false}) {
      Bytes img = src;
      // The turn happens in place, so the buffer must hold the larger of the two layouts. At 13x16
      // and one bit that is 32 bytes before against 26 after.
      img.resize(std::max<size_t>(img.size(), size_t{s.w} * ((s.h * s.bits + 7) / 8)));
      Image_Info out = info;
      ASSERT_EQ((cw ? RotateCW90Image : RotateCCW90Image)(img.data(), &out), 0);
      ASSERT_EQ(out.Width, s.h);
      ASSERT_EQ(out.Height, s.w);
      for (DWORD y = 0; y < s.h; ++y)
        for (DWORD x = 0; x < s.w; ++x) {
          // In a 5x3 image the top left pixel goes to row 0, column 2 clockwise, and to row 4,
          // column 0 counterclockwise.
          const DWORD row = cw ? x : s.w - 1 - x, col = cw ? s.h - 1 - y : y;
          ASSERT_EQ(Pixel(img, out, col, row), Pixel(src, info, x, y)) << s.w << "x" << s.h << " " << cw;
        }
    }
  }
}

TEST(Rotation, FourTurnsAndTurnBackRestoreTheImage) {
  for (const Size& s : kSizes) {
    const Image_Info info = Info(s.w, s.h, s.bits);
    // The width becomes the row count after the first turn, so a 13-pixel width would shrink to 8
    // in the second.
    if (s.bits == 1 && s.w % 8) continue;  // a turn drops rows beyond whole bytes
    const Bytes src = Random(info, s.w + s.h * 7);
    Bytes img = src;
    Image_Info out = info;
    for (int i = 0; i < 4; ++i) ASSERT_EQ(RotateCW90Image(img.data(), &out), 0);
    EXPECT_EQ(img, src) << s.w << "x" << s.h;
    ASSERT_EQ(RotateCW90Image(img.data(), &out), 0);
    ASSERT_EQ(RotateCCW90Image(img.data(), &out), 0);
    EXPECT_EQ(img, src) << s.w << "x" << s.h;
    EXPECT_EQ(out.Width, info.Width);
    EXPECT_EQ(out.Height, info.Height);
    EXPECT_EQ(out.BytesPerLine, info.BytesPerLine);
  }
}

// The 1003 rows become columns, and only 1000 of them fill whole bytes, which gives 125 bytes a
// line. The old width of 10 survives in full as the new height.
TEST(Rotation, BilevelDropsRowsBeyondWholeBytes) {
  Image_Info info = Info(10, 1003, 1);
  Bytes img = Random(info, 3);
  ASSERT_EQ(RotateCW90Image(img.data(), &info), 0);
  EXPECT_EQ(info.Width, 1000u);
  EXPECT_EQ(info.Height, 10u);
  EXPECT_EQ(info.BytesPerLine, 125u);
}

TEST(Rotation, UnsupportedDepthIsRefused) {
  Image_Info info = Info(4, 4, 16);
  Bytes img(32, 1);
  EXPECT_NE(RotateCW90Image(img.data(), &info), 0);
  // A refused turn must leave the description as it was, or it would no longer match the unturned
  // pixels.
  EXPECT_EQ(info.Width, 4u);
}

TEST(Mirror, RowsAreReversed) {
  Image_Info grey = Info(3, 2, 8);
  Bytes g = {1, 2, 3, 4, 5, 6};
  MirrorImage(g.data(), &grey);
  EXPECT_EQ(g, (Bytes{3, 2, 1, 6, 5, 4}));

  Image_Info colour = Info(3, 1, 24);
  Bytes c = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  MirrorImage(c.data(), &colour);
  // Pixels change places as units of three bytes; the channel order within each one stays.
  EXPECT_EQ(c, (Bytes{7, 8, 9, 4, 5, 6, 1, 2, 3}));

  Image_Info one = Info(1, 2, 24);
  Bytes o = {1, 2, 3, 4, 5, 6};
  MirrorImage(o.data(), &one);
  EXPECT_EQ(o, (Bytes{1, 2, 3, 4, 5, 6}));
}

// Widths that are not multiples of 8 keep the image at the left, padding
// at the end of the row.
TEST(Mirror, BilevelRowsStayInPlace) {
  // Swapping bytes and bits alone would put the 3 padding bits of a 13-pixel row at its left. The
  // row has to be shifted so that pixel 12 lands on the highest bit of the first byte.
  for (DWORD w : {1u, 8u, 13u, 16u, 17u, 23u}) {
    const Image_Info info = Info(w, 3, 1);
    const Bytes src = Random(info, w);
    Bytes img = src;
    Image_Info out = info;
    MirrorImage(img.data(), &out);
    for (DWORD y = 0; y < 3; ++y)
      for (DWORD x = 0; x < w; ++x) ASSERT_EQ(Bit(img, out, x, y), Bit(src, info, w - 1 - x, y)) << w;
    MirrorImage(img.data(), &out);
    // This compares the padding as well, so the two mirrorings must leave it 0, as Random made it.
    EXPECT_EQ(img, src) << w;
  }
}

TEST(Rotation, HalfTurn) {
  for (const Size& s : kSizes) {
    const Image_Info info = Info(s.w, s.h, s.bits);
    const Bytes src = Random(info, s.w * 3 + s.h);
    Bytes img = src;
    Image_Info out = info;
    // Every pixel is compared here, also for the widths 13 and 21, so a half turn may not drop the
    // odd ones as two quarter turns would.
    ASSERT_EQ(Rotate180Image(img.data(), &out), 0);
    for (DWORD y = 0; y < s.h; ++y)
      for (DWORD x = 0; x < s.w; ++x)
        ASSERT_EQ(Pixel(img, out, x, y), Pixel(src, info, s.w - 1 - x, s.h - 1 - y)) << s.w << "x" << s.h;
    EXPECT_EQ(out.Width, info.Width);
  }
}

TEST(EdgeExtend, GreyAndColourBorders) {
  Image_Info grey = Info(2, 1, 8);
  const Bytes g = {1, 2};
  BYTE* out = nullptr;
  // EdgeExtend allocates the result and the caller releases it with free. A border of 1 makes 2x1
  // into 4x3, and a grey image takes the first of the three border values, 9.
  ASSERT_EQ(EdgeExtend(g.data(), &out, &grey, 9, 8, 7, 1), 0);
  EXPECT_EQ(grey.Width, 4u);
  EXPECT_EQ(grey.Height, 3u);
  EXPECT_EQ(grey.BytesPerLine, 4u);
  EXPECT_EQ(Bytes(out, out + 12), (Bytes{9, 9, 9, 9, 9, 1, 2, 9, 9, 9, 9, 9}));
  std::free(out);

  Image_Info colour = Info(1, 1, 24);
  const Bytes c = {1, 2, 3};
  ASSERT_EQ(EdgeExtend(c.data(), &out, &colour, 200, 100, 50, 1), 0);
  EXPECT_EQ(colour.Width, 3u);
  EXPECT_EQ(colour.BytesPerLine, 9u);
  const Bytes border = {200, 100, 50, 200, 100, 50, 200, 100, 50};
  EXPECT_EQ(Bytes(out, out + 9), border);
  EXPECT_EQ(Bytes(out + 9, out + 18), (Bytes{200, 100, 50, 1, 2, 3, 200, 100, 50}));
  EXPECT_EQ(Bytes(out + 18, out + 27), border);
  std::free(out);
}

TEST(EdgeExtend, BilevelBorderIsWholeBytes) {
  Image_Info info = Info(13, 2, 1);
  const Bytes src = {0x00, 0x00, 0x00, 0x00};  // black page
  BYTE* out = nullptr;
  // The border of 5 is widened to 8 pixels on each side, so the image still starts on a byte
  // boundary. The new width of 29 pixels needs 4 bytes a line.
  ASSERT_EQ(EdgeExtend(src.data(), &out, &info, 255, 255, 255, 5), 0);
  EXPECT_EQ(info.Width, 13u + 16);
  EXPECT_EQ(info.Height, 2u + 16);
  EXPECT_EQ(info.BytesPerLine, 4u);
  for (DWORD y = 0; y < 18; ++y) {
    const BYTE* row = out + y * 4;
    const bool image_row = y >= 8 && y < 10;
    EXPECT_EQ(row[0], 0xFF) << y;
    EXPECT_EQ(row[1], image_row ? 0x00 : 0xFF) << y;
    // The 13th pixel is the last of the image; the padding after it is border.
    EXPECT_EQ(row[2], image_row ? 0x07 : 0xFF) << y;
    // Only 5 bits of this byte are pixels, but the 3 padding bits behind them are set too.
    EXPECT_EQ(row[3], 0xFF) << y;
  }
  std::free(out);
}

}  // namespace
