// BackgroundProcess of the stand-in image library through the backend's
// wrapper: a noisy or tinted paper becomes one even colour (smoothing) or
// the fill colour (removal); the print on it stays.
#include <algorithm>

#include "imaging_cleanup_fixture.h"
#include "pv/pv_wrappers.h"

namespace {

constexpr uint32_t kW = 200, kH = 120;

// Deterministic noise of +-12 levels.
int Noise(uint32_t x, uint32_t y) { return static_cast<int>((x * 7919u + y * 104729u + x * y * 31u) % 25u) - 12; }

BYTE Clamp(int v) { return static_cast<BYTE>(std::clamp(v, 0, 255)); }

// Tinted noisy paper with a block of dark print (x 50..150, y 40..80).
TestPage NoisyPage(int bits) {
  const BYTE tint[3] = {225, 215, 170};
  TestPage page(bits, kW, kH, 0);
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x) {
      const int n = Noise(x, y);
      if (bits == 24)
        page.SetRgb(x, y, Clamp(tint[0] + n), Clamp(tint[1] - n), Clamp(tint[2] + n / 2));
      else
        page.SetLevel(x, y, Clamp(200 + n));
    }
  page.FillRect(50, 40, 150, 80, 30);
  return page;
}

// The level of the print's middle (red channel of a colour page).
int PrintLevel(const Result& r) { return r.bits == 24 ? r.Rgb(100, 60)[0] : r.Level(100, 60); }

struct Spread {
  int lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
  int Width() const { return std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]}); }
};

// The spread of the paper outside the print, per channel.
Spread PaperSpread(const Result& r) {
  Spread s;
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x) {
      if (x >= 45 && x < 155 && y >= 35 && y < 85) continue;
      for (int c = 0; c < (r.bits == 24 ? 3 : 1); ++c) {
        const int v = r.bits == 24 ? r.Rgb(x, y)[c] : r.Level(x, y);
        s.lo[c] = std::min(s.lo[c], v), s.hi[c] = std::max(s.hi[c], v);
      }
    }
  return s;
}

TEST_F(ImagingCleanup, BackgroundSmoothingMakesThePaperEven) {
  for (int bits : {8, 24})
    for (BYTE mode : {0, 1}) {
      SCOPED_TRACE(testing::Message() << bits << " bits, mode " << int(mode));
      TestPage page = NoisyPage(bits);
      ASSERT_GE(PaperSpread(Result{bits, kW, kH, page.bytes.data()}).Width(), 20) << "the page is noisy";
      BYTE* out = nullptr;
      long status = 1;
      ASSERT_EQ(PV_BackgroundProcess(page.bytes.data(), &out, &page.ni, 1, 0, mode, 0, 0, 0, 0, 0, &status), 0);
      EXPECT_EQ(status, 0);
      const Result r = ResultOf(out, page.ni);
      ASSERT_EQ(r.bits, bits);
      EXPECT_LE(PaperSpread(r).Width(), 4);
      EXPECT_LT(PrintLevel(r), 60) << "print stays";
      PV_FreeMemory(out);
    }
}

TEST_F(ImagingCleanup, BackgroundRemovalFillsThePaper) {
  struct Row {
    int bits;
    BYTE fill_mode, grey, r, g, b;
    BYTE want[3];
  };
  const Row rows[] = {{8, 0, 240, 0, 0, 0, {240, 240, 240}},
                      {8, 1, 0, 0, 0, 0, {255, 255, 255}},
                      {24, 0, 0, 250, 240, 200, {250, 240, 200}},
                      {24, 1, 0, 10, 10, 10, {255, 255, 255}}};
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.bits << " bits, fill mode " << int(row.fill_mode));
    TestPage page = NoisyPage(row.bits);
    BYTE* out = page.bytes.data();
    long status = 1;
    ASSERT_EQ(PV_BackgroundProcess(page.bytes.data(), &out, &page.ni, 2, 2, 0, row.fill_mode, row.grey, row.r, row.g,
                                   row.b, &status),
              0);
    const Result r = ResultOf(out, page.ni);
    const Spread s = PaperSpread(r);
    for (int c = 0; c < (row.bits == 24 ? 3 : 1); ++c) {
      EXPECT_EQ(s.lo[c], row.want[c]) << c;
      EXPECT_EQ(s.hi[c], row.want[c]) << c;
    }
    EXPECT_LT(PrintLevel(r), 60) << "print stays";
  }
}

TEST_F(ImagingCleanup, BackgroundRemovalIntoThePaddedInputGivesPackedLines) {
  // The backend may hand its own buffer, which holds the input with padded
  // lines: the result comes back packed in it.
  TestPage page(24, 9, 5, 180, /*padding=*/5);
  page.FillRect(2, 1, 4, 4, 20);
  BYTE* out = page.bytes.data();
  long status = 1;
  ASSERT_EQ(PV_BackgroundProcess(page.bytes.data(), &out, &page.ni, 2, 0, 0, 0, 0, 250, 251, 252, &status), 0);
  const Result r = ResultOf(out, page.ni);
  ASSERT_EQ(r.width, 9u);
  for (uint32_t y = 0; y < 5; ++y)
    for (uint32_t x = 0; x < 9; ++x) {
      const bool print = x >= 2 && x < 4 && y >= 1 && y < 4;
      EXPECT_EQ(r.Rgb(x, y)[0], print ? 20 : 250) << x << "," << y;
      EXPECT_EQ(r.Rgb(x, y)[2], print ? 20 : 252) << x << "," << y;
    }
}

TEST_F(ImagingCleanup, BackgroundProcessRefusesWhatItCannotTakeAndLeavesThePage) {
  TestPage page(1, 64, 8, 255);
  const std::vector<BYTE> before = page.bytes;
  BYTE* out = page.bytes.data();
  long status = 0;
  EXPECT_NE(PV_BackgroundProcess(page.bytes.data(), &out, &page.ni, 1, 0, 0, 0, 0, 0, 0, 0, &status), 0);
  EXPECT_EQ(status, -1014);
  EXPECT_EQ(page.bytes, before);
}

}  // namespace
