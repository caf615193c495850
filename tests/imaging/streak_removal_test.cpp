// A streak down a page tall enough that the 16-bit column sums of every
// fourth line are moved on to the totals several times: its level is one
// that, summed on past those 16 bits, would wrap to about the paper's own
// mean and go unseen. Grey and colour; the streak takes the paper's level
// and every other byte stays as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "output_image.h"
#include "streak_removal.h"

namespace {

TEST(StreakRemoval, FindsAStreakDownATallPage) {
  constexpr uint32_t kWidth = 40, kHeight = 4000, kStreak = 20;
  // 1000 lines of 125 wrap once in 16 bits to a mean of 59.5, the paper's 60.
  constexpr BYTE kPaper = 60, kStreakLevel = 125;
  for (int bits : {8, 24}) {
    SCOPED_TRACE(bits);
    const uint32_t channels = bits / 8;
    OutputImage image;
    ASSERT_TRUE(MakeOutput(&image, bits, kWidth, kHeight));
    for (uint32_t y = 0; y < kHeight; ++y) {
      BYTE* line = image.Line(y);
      std::memset(line, kPaper, image.stride);
      std::memset(line + kStreak * channels, kStreakLevel, channels);
    }
    EXPECT_EQ(RemoveStreaks(&image), 1);
    const std::vector<BYTE> paper(kWidth * channels, kPaper);
    for (uint32_t y = 0; y < kHeight; ++y)
      ASSERT_EQ(std::memcmp(image.Line(y), paper.data(), paper.size()), 0) << "line " << y;
  }
}

}  // namespace
