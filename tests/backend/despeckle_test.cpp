// DoDespeckle of the stand-in image library through the backend's wrapper:
// isolated dots up to the size the ratio and the dot count allow go; larger
// ink and dots close to text stay.
#include "imaging_cleanup_fixture.h"
#include "pv/pv_wrappers.h"

namespace {

struct Blot {
  uint32_t x, y, w, h;
};

// A white 1-bit page with black blots; the levels follow the scanning
// path's 1-bit images (a set bit is white).
TestPage PageWith(const std::vector<Blot>& blots) {
  TestPage page(1, 120, 60, 255, /*padding=*/1);
  for (const Blot& b : blots) page.FillRect(b.x, b.y, b.x + b.w, b.y + b.h, 0);
  return page;
}

TEST_F(ImagingCleanup, DespeckleRemovesDotsUpToTheRatioAndTheCount) {
  struct Row {
    const char* what;
    BYTE ratio, dots;
    Blot blot;
    bool stays;
  };
  const Row rows[] = {
      {"single dot, default", 1, 0, {50, 30, 1, 1}, false},
      {"two pixels, default count", 1, 0, {50, 30, 2, 1}, true},
      {"2x2 within count 3", 1, 3, {50, 30, 2, 2}, false},
      {"3x3 with count 8", 1, 8, {50, 30, 3, 3}, false},
      {"4x4 wider than radius 1", 1, 15, {50, 30, 4, 4}, true},
      {"4x4 within radius 2", 2, 24, {50, 30, 4, 4}, false},
      {"long thin stroke", 2, 24, {40, 30, 30, 2}, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TestPage page = PageWith({row.blot});
    BYTE* out = nullptr;
    long status = 1;
    ASSERT_EQ(PV_DoDespeckle(page.bytes.data(), &out, &page.ni, row.ratio, row.dots, &status), 0);
    EXPECT_EQ(status, 0);
    const Result r = ResultOf(out, page.ni);
    ASSERT_EQ(r.bits, 1);
    ASSERT_EQ(r.width, 120u);
    ASSERT_EQ(r.height, 60u);
    const uint64_t want = row.stays ? uint64_t{row.blot.w} * row.blot.h : 0;
    EXPECT_EQ(DarkIn(r, 0, 0, 120, 60), want);
    PV_FreeMemory(out);
  }
}

TEST_F(ImagingCleanup, DespeckleKeepsTheDotOfAnIAndAFullStopBesideText) {
  // An i (stem and dot 4 pixels above it), a letter with a full stop 3
  // pixels after it, and a lone dot of the same size far from both.
  TestPage page = PageWith({{20, 20, 3, 14}, {20, 13, 3, 3}, {50, 20, 8, 14}, {61, 31, 3, 3}, {100, 10, 3, 3}});
  BYTE* out = page.bytes.data();  // in place, as the backend calls it
  long status = 1;
  ASSERT_EQ(PV_DoDespeckle(page.bytes.data(), &out, &page.ni, 2, 24, &status), 0);
  const Result r = ResultOf(out, page.ni);
  EXPECT_EQ(DarkIn(r, 20, 13, 23, 16), 9u) << "dot of the i";
  EXPECT_EQ(DarkIn(r, 61, 31, 64, 34), 9u) << "full stop";
  EXPECT_EQ(DarkIn(r, 90, 0, 120, 60), 0u) << "lone dot";
  EXPECT_EQ(DarkIn(r, 0, 0, 120, 60), 42u + 9 + 112 + 9);
}

TEST_F(ImagingCleanup, DespeckleRefusesWhatItCannotTakeAndLeavesThePage) {
  struct Row {
    const char* what;
    int bits;
    BYTE ratio;
    long status;
  };
  const Row rows[] = {{"grey page", 8, 1, -1014}, {"colour page", 24, 1, -1014}, {"ratio 0", 1, 0, -1007}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TestPage page(row.bits, 16, 8, 255);
    page.FillRect(3, 3, 4, 4, 0);
    const std::vector<BYTE> before = page.bytes;
    BYTE* out = page.bytes.data();
    long status = 0;
    EXPECT_NE(PV_DoDespeckle(page.bytes.data(), &out, &page.ni, row.ratio, 0, &status), 0);
    EXPECT_EQ(status, row.status);
    EXPECT_EQ(page.bytes, before);
  }
  long status = 0;
  NIDATA ni = {};
  BYTE* out = nullptr;
  EXPECT_NE(PV_DoDespeckle(nullptr, &out, &ni, 1, 0, &status), 0);
  EXPECT_EQ(status, -1013);
  EXPECT_EQ(out, nullptr);
}

}  // namespace
