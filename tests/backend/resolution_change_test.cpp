// Rescaling a page between resolutions: geometry and pixel values.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "scan/resolution/resolution_change.h"

namespace {

Image_Info Info(DWORD w, DWORD h, WORD bits, WORD res) {
  const DWORD bpl = bits == 1 ? (w + 7) / 8 : w * bits / 8;
  return Image_Info{w, h, bpl, bits, res};
}

// Runs a change into a buffer of exactly the size the result may use, so
// that the address checker catches any write beyond it.
std::vector<BYTE> Change(const std::vector<BYTE>& src, Image_Info* info, WORD target) {
  const DWORD w = static_cast<DWORD>(uint64_t{target} * info->Width / info->Resolution);
  const DWORD h = static_cast<DWORD>(uint64_t{target} * info->Height / info->Resolution);
  const DWORD line = std::max(ResizedBytesPerLine(w, info->BitsPerPixel), info->BytesPerLine);
  std::vector<BYTE> dst(std::max<size_t>(size_t{h} * line, 1), 0xAB);
  AlterImageResolution(src.data(), dst.data(), info, target);
  dst.resize(size_t{info->Height} * info->BytesPerLine);
  return dst;
}

struct GeometryCase {
  DWORD w, h;
  WORD bits, from, to;
  DWORD new_w, new_h, new_bpl;
};

TEST(ResolutionChange, Geometry) {
  const GeometryCase cases[] = {
      {1000, 1000, 8, 600, 1200, 2000, 2000, 2000}, {1000, 1000, 8, 600, 300, 500, 500, 500},
      {1001, 2, 1, 600, 1200, 2002, 4, 251},        {300, 30, 24, 300, 200, 200, 20, 600},
      {13, 9, 1, 300, 200, 8, 6, 1},                {10, 10, 8, 300, 300, 10, 10, 10},
  };
  for (const GeometryCase& c : cases) {
    Image_Info info = Info(c.w, c.h, c.bits, c.from);
    std::vector<BYTE> src(size_t{info.Height} * info.BytesPerLine, 0x5A);
    Change(src, &info, c.to);
    EXPECT_EQ(info.Width, c.new_w) << c.w << " " << c.to;
    EXPECT_EQ(info.Height, c.new_h) << c.w << " " << c.to;
    EXPECT_EQ(info.BytesPerLine, c.new_bpl) << c.w << " " << c.to;
    EXPECT_EQ(info.Resolution, c.to);
    EXPECT_EQ(info.BitsPerPixel, c.bits);
  }
}

TEST(ResolutionChange, EnlargedGreyInterpolatesBetweenPixels) {
  Image_Info info = Info(3, 1, 8, 300);
  const std::vector<BYTE> out = Change({0, 100, 200}, &info, 500);
  EXPECT_EQ(out, (std::vector<BYTE>{0, 50, 100, 150, 200}));
}

TEST(ResolutionChange, EnlargementRoundsNearTheEnds) {
  // Half-way sums: 254.5 rounds up to 255, 0.5 down to 0, 127.5 truncates.
  Image_Info info = Info(3, 1, 8, 300);
  EXPECT_EQ(Change({254, 255, 0}, &info, 500), (std::vector<BYTE>{254, 255, 255, 127, 0}));
  info = Info(3, 1, 8, 300);
  EXPECT_EQ(Change({0, 1, 0}, &info, 500), (std::vector<BYTE>{0, 0, 1, 0, 0}));
}

TEST(ResolutionChange, EnlargedColourKeepsChannelsApart) {
  Image_Info info = Info(3, 1, 24, 300);
  const std::vector<BYTE> out = Change({0, 200, 10, 100, 100, 10, 200, 0, 10}, &info, 500);
  EXPECT_EQ(out, (std::vector<BYTE>{0, 200, 10, 50, 150, 10, 100, 100, 10, 150, 50, 10, 200, 0, 10}));
}

TEST(ResolutionChange, OnePixelPageEnlarges) {
  Image_Info info = Info(1, 1, 8, 300);
  EXPECT_EQ(Change({77}, &info, 600), (std::vector<BYTE>(4, 77)));
  EXPECT_EQ(info.Width, 2u);
  EXPECT_EQ(info.Height, 2u);
}

TEST(ResolutionChange, EnlargedBilevelKeepsItsPattern) {
  // Left half black, right half white; every output row the same.
  Image_Info info = Info(16, 2, 1, 300);
  const std::vector<BYTE> out = Change({0x00, 0xFF, 0x00, 0xFF}, &info, 600);
  ASSERT_EQ(info.BytesPerLine, 4u);
  for (DWORD y = 0; y < 4; ++y) {
    EXPECT_EQ(out[y * 4 + 0], 0x00) << y;
    EXPECT_EQ(out[y * 4 + 3], 0xFF) << y;
  }
}

TEST(ResolutionChange, ReducedGreyBlendsRowsAndColumns) {
  // 3 x 3 at 300 to 200 dpi: rows 0 and 2 survive; columns step by 2/3.
  Image_Info info = Info(3, 3, 8, 300);
  const std::vector<BYTE> src = {0, 30, 60, 9, 9, 9, 100, 130, 160};
  const std::vector<BYTE> out = Change(src, &info, 200);
  const int k = static_cast<int>(2 * 1000000.0f / 3);  // the column step
  const int e = 2 * k - 1000000;
  auto blend = [&](int prev, int cur) { return static_cast<BYTE>((int64_t{e} * prev + int64_t{1000000 - e} * cur) / 1000000); };
  EXPECT_EQ(out, (std::vector<BYTE>{0, blend(30, 60), 100, blend(130, 160)}));
  EXPECT_EQ(out[1], 50);
}

TEST(ResolutionChange, ReducedBilevelPicksSourcePixels) {
  // 16 pixels to 10: output i takes source i * 16 / 10.
  Image_Info info = Info(16, 3, 1, 300);
  const std::vector<BYTE> row = {0xA5, 0x3C};
  std::vector<BYTE> src;
  for (int y = 0; y < 3; ++y) src.insert(src.end(), row.begin(), row.end());
  const std::vector<BYTE> out = Change(src, &info, 200);
  ASSERT_EQ(info.BytesPerLine, 2u);
  ASSERT_EQ(info.Height, 2u);
  BYTE expected[2] = {0, 0};
  for (int i = 0; i < 10; ++i) {
    const int sx = i * 16 / 10;
    if (row[sx / 8] & (0x80 >> (sx % 8))) expected[i / 8] |= 0x80 >> (i % 8);
  }
  for (DWORD y = 0; y < 2; ++y) {
    EXPECT_EQ(out[y * 2], expected[0]);
    EXPECT_EQ(out[y * 2 + 1], expected[1]);
  }
}

TEST(ResolutionChange, ReducedColourPageIsUniformWhereTheSourceIs) {
  Image_Info info = Info(30, 30, 24, 300);
  std::vector<BYTE> src;
  for (int i = 0; i < 900; ++i) src.insert(src.end(), {10, 120, 250});
  const std::vector<BYTE> out = Change(src, &info, 200);
  ASSERT_EQ(out.size(), 20u * 60u);
  for (size_t i = 0; i < out.size(); i += 3) {
    ASSERT_EQ(out[i], 10) << i;
    ASSERT_EQ(out[i + 1], 120) << i;
    ASSERT_EQ(out[i + 2], 250) << i;
  }
}

// A reduction to a single line must not write every source line.
TEST(ResolutionChange, ReductionToOneLineWritesOneLine) {
  Image_Info info = Info(8, 4, 8, 300);
  const std::vector<BYTE> out = Change(std::vector<BYTE>(32, 40), &info, 100);
  EXPECT_EQ(info.Height, 1u);
  EXPECT_EQ(out, (std::vector<BYTE>(2, 40)));
}

// Where the weights fall one line short the page still has every line it
// announces, none of them stale.
TEST(ResolutionChange, ReductionFillsEveryAnnouncedLine) {
  Image_Info info = Info(8, 4200, 8, 600);
  const std::vector<BYTE> out = Change(std::vector<BYTE>(8 * 4200, 7), &info, 599);
  EXPECT_EQ(info.Height, 4193u);
  EXPECT_EQ(std::count(out.begin(), out.end(), 7), static_cast<long>(out.size()));
}

TEST(ResolutionChange, TinyPagesReduceToNothing) {
  for (DWORD h : {1u, 2u}) {
    Image_Info info = Info(4, h, 8, 600);
    Change(std::vector<BYTE>(4 * h, 1), &info, 150);
    EXPECT_EQ(info.Height, 0u) << h;
  }
}

// Pages of different sizes one after another: nothing of the first page's
// state is taken over by the second.
TEST(ResolutionChange, ConsecutivePagesAreIndependent) {
  Image_Info first = Info(8, 4200, 8, 600);
  Change(std::vector<BYTE>(8 * 4200, 3), &first, 599);
  Image_Info second = Info(40, 30, 8, 300);
  const std::vector<BYTE> out = Change(std::vector<BYTE>(40 * 30, 200), &second, 200);
  EXPECT_EQ(second.Height, 20u);
  EXPECT_EQ(second.Width, 26u);
  EXPECT_EQ(std::count(out.begin(), out.end(), 200), static_cast<long>(out.size()));
}

// The page's own buffer as source and destination (how the output step
// reduces a page): the bytes of a reduction into a buffer apart, on noise
// that blends every pair of values.
TEST(ResolutionChange, ReductionInPlaceGivesTheBytesOfACopy) {
  const struct {
    DWORD w, h;
    WORD bits, from, to;
  } cases[] = {{301, 97, 24, 600, 300}, {257, 64, 8, 600, 300}, {130, 41, 24, 600, 200}, {99, 50, 8, 400, 300}};
  for (const auto& c : cases) {
    Image_Info apart = Info(c.w, c.h, c.bits, c.from);
    std::vector<BYTE> src(size_t{apart.Height} * apart.BytesPerLine);
    for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<BYTE>((i * 2654435761u) >> 13);
    const std::vector<BYTE> want = Change(src, &apart, c.to);
    Image_Info inPlace = Info(c.w, c.h, c.bits, c.from);
    std::vector<BYTE> page = src;
    AlterImageResolution(page.data(), page.data(), &inPlace, c.to);
    page.resize(size_t{inPlace.Height} * inPlace.BytesPerLine);
    EXPECT_EQ(inPlace.BytesPerLine, apart.BytesPerLine);
    EXPECT_EQ(page, want) << c.w << "x" << c.h << "x" << c.bits << " " << c.from << " to " << c.to;
  }
}

TEST(ResolutionChange, EqualResolutionLeavesTheDestinationAlone) {
  Image_Info info = Info(4, 2, 8, 300);
  std::vector<BYTE> dst(8, 0xAB);
  const std::vector<BYTE> src(8, 1);
  AlterImageResolution(src.data(), dst.data(), &info, 300);
  EXPECT_EQ(dst, std::vector<BYTE>(8, 0xAB));
  EXPECT_EQ(info.Width, 4u);
}

}  // namespace
