// Column sums of lines against a plain loop of the test's own, with the
// plain loop of the library and on every instruction set Highway compiled
// and this processor has: line lengths around the vector widths, bytes at
// 0, 255 and noise, the first line of a band and the lines added to it,
// up to the 257 lines of 255 that a band's 16 bits hold; the sums beyond
// the line stay as they were. Buffers are sized exactly, so that a read or
// write beyond them shows under the sanitizer.
#include <gtest/gtest.h>
#include <hwy/tests/hwy_gtest.h>

#include <random>
#include <vector>

#include "geometry/line_sums.h"

namespace {

const size_t kLengths[] = {1,  2,  3,  5,  7,  8,  9,  15, 16,  17,  31,  32,  33,   34,  35,
                           63, 64, 65, 66, 127, 128, 129, 130, 255, 256, 257, 1001, 7440};

std::vector<BYTE> LineOf(size_t n, int kind, std::mt19937* rng) {
  std::vector<BYTE> line(n);
  for (BYTE& b : line) b = kind == 0 ? 0 : kind == 1 ? 255 : static_cast<BYTE>((*rng)());
  return line;
}

void ExpectTheSumsOfABand() {
  for (size_t n : kLengths) {
    std::mt19937 rng(static_cast<uint32_t>(n));
    // A band of noise, and one of 257 lines of 255, the most it holds.
    for (int kind : {2, 1}) {
      const int lines = kind == 1 ? 257 : 9;
      std::vector<uint16_t> sum(n + 3, 0xBEEF), want(n + 3, 0xBEEF);
      for (int y = 0; y < lines; ++y) {
        const std::vector<BYTE> line = LineOf(n, y == 1 && kind == 2 ? 0 : kind, &rng);
        for (size_t i = 0; i < n; ++i) want[i] = static_cast<uint16_t>((y == 0 ? 0 : want[i]) + line[i]);
        AddLineToSums(line.data(), n, y == 0, sum.data());
      }
      ASSERT_EQ(sum, want) << "length " << n << ", " << lines << " lines";
    }
  }
}

// One case per instruction set, named for it.
class LineSums : public hwy::TestWithParamTarget {};
HWY_TARGET_INSTANTIATE_TEST_SUITE_P(LineSums);

TEST_P(LineSums, GiveTheSumsOfABand) { ExpectTheSumsOfABand(); }

// The vector form switched off, so the library's own loop runs.
class LineSumsPlainLoop : public ::testing::Test {
 protected:
  void SetUp() override { AllowVectorLineSums(false); }
  void TearDown() override { AllowVectorLineSums(true); }
};

TEST_F(LineSumsPlainLoop, GiveTheSumsOfABand) { ExpectTheSumsOfABand(); }

}  // namespace
