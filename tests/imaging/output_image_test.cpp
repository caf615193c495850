// An unchanged page handed over packed: into a buffer of the library's and
// into the caller's input buffer itself, whose padded lines are packed in
// place.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "output_image.h"
#include "runtime/memory.h"

namespace {

struct Case {
  int bits;
  uint32_t width;
  uint64_t stride;
};

// Line y, byte i of the padded page: distinct values, the padding 0xEE.
std::vector<BYTE> PaddedPage(const Case& c, uint32_t lines) {
  const uint64_t packed = PackedLineBytes(c.bits, c.width);
  std::vector<BYTE> page(c.stride * lines, 0xEE);
  for (uint32_t y = 0; y < lines; ++y)
    for (uint64_t i = 0; i < packed; ++i) page[y * c.stride + i] = static_cast<BYTE>(1 + y * 16 + i);
  return page;
}

PageImage View(const Case& c, const std::vector<BYTE>& bytes, uint32_t lines) {
  PageImage page;
  page.data = bytes.data();
  page.bits = c.bits;
  page.width = c.width;
  page.height = lines;
  page.stride = c.stride;
  return page;
}

TEST(DeliverPage, PackedIntoOwnAndIntoInputBuffer) {
  constexpr uint32_t kLines = 4;
  for (const Case& c : {Case{8, 3, 5}, Case{24, 3, 12}, Case{8, 4, 4}}) {
    SCOPED_TRACE(c.bits);
    SCOPED_TRACE(c.stride);
    const uint64_t packed = PackedLineBytes(c.bits, c.width);
    const std::vector<BYTE> source = PaddedPage(c, kLines);
    std::vector<BYTE> want;
    for (uint32_t y = 0; y < kLines; ++y)
      want.insert(want.end(), source.begin() + y * c.stride, source.begin() + y * c.stride + packed);

    NIDATA ni{};
    long status = -1;
    void* own = nullptr;
    ASSERT_EQ(DeliverPage(View(c, source, kLines), &own, &ni, &status), 0);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(std::vector<BYTE>(static_cast<BYTE*>(own), static_cast<BYTE*>(own) + want.size()), want);
    // NIDATA is packed: its fields are read into locals.
    const uint32_t width = ni.OutImage.ImageWidth, height = ni.OutImage.ImageHeight;
    EXPECT_EQ(width, c.width);
    EXPECT_EQ(height, kLines);
    jpgFreeCallerMemory(own);

    std::vector<BYTE> in_place = source;
    void* target = in_place.data();
    ASSERT_EQ(DeliverPage(View(c, in_place, kLines), &target, &ni, &status), 0);
    EXPECT_EQ(target, in_place.data());
    EXPECT_EQ(std::vector<BYTE>(in_place.begin(), in_place.begin() + want.size()), want);
  }
}

// A finished result goes to a caller who asks the library to allocate as
// the very block it was built in; a caller's own buffer gets a copy; the
// result is described either way.
TEST(DeliverImage, HandsTheResultOverOrCopiesIt) {
  OutputImage image;
  ASSERT_TRUE(MakeOutput(&image, 24, 5, 3));
  for (uint64_t i = 0; i < image.bytes.size(); ++i) image.bytes.data()[i] = static_cast<BYTE>(i * 7);
  const std::vector<BYTE> want(image.bytes.data(), image.bytes.data() + image.bytes.size());
  OutputImage copy;
  ASSERT_TRUE(MakeOutput(&copy, 24, 5, 3));
  std::memcpy(copy.bytes.data(), want.data(), want.size());

  NIDATA ni{};
  long status = -1;
  const BYTE* block = image.bytes.data();
  void* own = nullptr;
  ASSERT_EQ(DeliverImage(std::move(image), &own, &ni, &status), 0);
  EXPECT_EQ(own, block);
  EXPECT_EQ(std::vector<BYTE>(static_cast<BYTE*>(own), static_cast<BYTE*>(own) + want.size()), want);
  const uint32_t width = ni.OutImage.ImageWidth, height = ni.OutImage.ImageHeight;
  EXPECT_EQ(width, 5u);
  EXPECT_EQ(height, 3u);
  EXPECT_EQ(ni.OutImage.OutMode & NI_MODE_MASK, NI_MODE_RGB24);
  jpgFreeCallerMemory(own);

  std::vector<BYTE> mine(want.size(), 0);
  void* target = mine.data();
  ASSERT_EQ(DeliverImage(std::move(copy), &target, &ni, &status), 0);
  EXPECT_EQ(target, mine.data());
  EXPECT_EQ(mine, want);
}

// 1-bit results are written by setting bits: their lines start clear.
TEST(MakeOutput, ClearsBitLines) {
  OutputImage image;
  ASSERT_TRUE(MakeOutput(&image, 1, 13, 4));
  EXPECT_EQ(image.stride, 2u);
  EXPECT_EQ(std::vector<BYTE>(image.bytes.data(), image.bytes.data() + image.bytes.size()), std::vector<BYTE>(8, 0));
}

}  // namespace
