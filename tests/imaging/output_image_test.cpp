// An unchanged page handed over packed: into a buffer of the library's and
// into the caller's input buffer itself, whose padded lines are packed in
// place.
#include <gtest/gtest.h>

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

}  // namespace
