// The samples of a turned line equal a plain bilinear blend written here
// from its definition (6-bit weights down, 7-bit across, the edge pixel
// repeated one step beyond the page, the fill further out), on the vector
// path of every instruction set Highway compiled and this processor has,
// and with it switched off. Pages and results are sized
// exactly, so that a read or write beyond them shows under the sanitizer.
#include <gtest/gtest.h>
#include <hwy/tests/hwy_gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "geometry/bilinear_sampler.h"

namespace {

struct TestPage {
  std::vector<BYTE> bytes;
  PageImage view;
};

TestPage RandomPage(int bits, uint32_t w, uint32_t h, uint32_t padding, std::mt19937* rng) {
  TestPage p;
  const uint64_t packed = uint64_t{w} * (bits / 8);
  const uint64_t stride = packed + padding;
  p.bytes.resize(stride * (h - 1) + packed);  // no padding after the last line
  for (BYTE& b : p.bytes) b = static_cast<BYTE>((*rng)());
  p.view.data = p.bytes.data();
  p.view.width = w;
  p.view.height = h;
  p.view.stride = stride;
  p.view.bits = bits;
  return p;
}

// One channel of the sample at (sx, sy) in 1/65536 pixel.
int Reference(const PageImage& page, int64_t sx, int64_t sy, int c, const Fill& fill) {
  const int channels = page.bits / 8;
  const int64_t x0 = static_cast<int64_t>(std::floor(sx / 65536.0)), y0 = static_cast<int64_t>(std::floor(sy / 65536.0));
  if (x0 < -1 || y0 < -1 || x0 >= page.width || y0 >= page.height) return channels == 3 ? fill.rgb[c] : fill.grey;
  const auto at = [&](int64_t x, int64_t y) {
    x = std::min<int64_t>(std::max<int64_t>(x, 0), page.width - 1);
    y = std::min<int64_t>(std::max<int64_t>(y, 0), page.height - 1);
    return int{page.data[y * page.stride + x * channels + c]};
  };
  const int64_t fx = (sx - x0 * 65536) * 128 / 65536, fy = (sy - y0 * 65536) * 64 / 65536;
  const int64_t left = at(x0, y0) * (64 - fy) + at(x0, y0 + 1) * fy;
  const int64_t right = at(x0 + 1, y0) * (64 - fy) + at(x0 + 1, y0 + 1) * fy;
  return static_cast<int>((left * (128 - fx) + right * fx + 4096) / 8192);
}

struct Line {
  int64_t sx, sy, dx, dy;
  uint32_t count;
};

// Lines at many turns through and around the page, from outside it.
std::vector<Line> LinesOver(const PageImage& page, std::mt19937* rng) {
  std::vector<Line> lines;
  std::uniform_real_distribution<double> angle(-0.3, 0.3), start_x(-3, page.width + 2), start_y(-3, page.height + 2);
  for (int i = 0; i < 60; ++i) {
    // Every quarter turn of the line, and steps of a reduced copy (2 or 3 pixels).
    const double a = (i == 0 ? 0 : angle(*rng)) + (i % 4) * M_PI / 2;
    const double step = (i % 7 == 0 ? 1.0 : 0.9 + 0.1 * std::cos(a)) * (i % 5 == 4 ? 2 + i % 2 : 1);
    Line l;
    l.sx = std::llround(start_x(*rng) * 65536);
    l.sy = std::llround(start_y(*rng) * 65536);
    if (i % 12 == 0) l.sx = std::llround(-2.5 * 65536);  // across the whole page
    if (i % 12 == 1) l.sy = std::llround(-2.5 * 65536);  // down the whole page
    l.dx = std::llround(step * std::cos(a) * 65536);
    l.dy = std::llround(step * std::sin(a) * 65536);
    l.count = static_cast<uint32_t>(page.width + 6 + i % 9);
    lines.push_back(l);
  }
  // A half-size copy of a slightly turned page: steps of just under two pixels.
  for (double a : {0.0, 0.004, -0.03}) {
    const double step = 1.999;
    lines.push_back({std::llround(-1.2 * 65536), std::llround(page.height / 3.0 * 65536), std::llround(step * std::cos(a) * 65536),
                     std::llround(step * std::sin(a) * 65536), page.width / 2 + 3});
  }
  return lines;
}

void ExpectThePlainBlend() {
  std::mt19937 rng(20);
  const Fill fill{{11, 22, 33}, 44};
  struct Size {
    uint32_t w, h, padding;
  };
  const Size sizes[] = {{1, 1, 0}, {2, 2, 1}, {3, 5, 0}, {4, 3, 3}, {9, 2, 0}, {37, 11, 2}, {301, 97, 0}, {256, 40, 5}};
  for (int bits : {8, 24})
    for (const Size& size : sizes) {
      SCOPED_TRACE(testing::Message() << bits << " bits " << size.w << " x " << size.h);
      TestPage page = RandomPage(bits, size.w, size.h, size.padding, &rng);
      const int channels = bits / 8;
      for (const Line& l : LinesOver(page.view, &rng)) {
        std::vector<BYTE> want(size_t{l.count} * channels);
        for (uint32_t i = 0; i < l.count; ++i)
          for (int c = 0; c < channels; ++c)
            want[size_t{i} * channels + c] = static_cast<BYTE>(Reference(page.view, l.sx + i * l.dx, l.sy + i * l.dy, c, fill));
        std::vector<BYTE> got(want.size());
        SampleLine(page.view, l.sx, l.sy, l.dx, l.dy, l.count, fill, got.data());
        ASSERT_EQ(got, want) << "from " << l.sx << "," << l.sy << " step " << l.dx << "," << l.dy;
      }
    }
}

// One case per instruction set, named for it.
class BilinearSampler : public hwy::TestWithParamTarget {};
HWY_TARGET_INSTANTIATE_TEST_SUITE_P(BilinearSampler);

TEST_P(BilinearSampler, MatchesThePlainBlend) { ExpectThePlainBlend(); }

// The vector path switched off: one sample at a time.
class BilinearSamplerPlainLoop : public ::testing::Test {
 protected:
  void SetUp() override { AllowWideSampling(false); }
  void TearDown() override { AllowWideSampling(true); }
};

TEST_F(BilinearSamplerPlainLoop, MatchesThePlainBlend) { ExpectThePlainBlend(); }

}  // namespace
