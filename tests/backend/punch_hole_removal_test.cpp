// PunchHoleRemoval of the stand-in image library through the backend's
// wrapper: round and square holes near an edge, showing the backing, are
// filled with the paper around them; other dark shapes stay.
#include <algorithm>

#include "imaging_cleanup_fixture.h"
#include "pv/pv_wrappers.h"

namespace {

constexpr uint32_t kW = 1200, kH = 1500;  // 4 by 5 inches at 300 dpi
constexpr BYTE kPaper = 230, kBacking = 40;

void Disc(TestPage* page, int cx, int cy, int radius, BYTE level) {
  for (int y = std::max(0, cy - radius); y <= cy + radius; ++y)
    for (int x = std::max(0, cx - radius); x <= cx + radius; ++x)
      if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius)
        page->SetLevel(static_cast<uint32_t>(x), static_cast<uint32_t>(y), level);
}

// Grey paper with two round holes and a square one along the left edge, a
// bar of print near the edge and a dark disc in the middle of the page.
TestPage HoledPage(int bits) {
  TestPage page(bits, kW, kH, bits == 1 ? 255 : kPaper);
  const BYTE hole = bits == 1 ? 0 : kBacking;
  Disc(&page, 70, 200, 36, hole);
  Disc(&page, 70, 700, 36, hole);
  page.FillRect(40, 420, 100, 480, hole);
  page.FillRect(150, 300, 156, 600, 0);  // a rule of print, too thin for a hole
  Disc(&page, 600, 750, 36, 0);         // far from every edge
  page.ni.InImage.BackgroundColor = bits == 1 ? 0 : kBacking;
  return page;
}

TEST_F(ImagingCleanup, PunchHolesAreFilledWithThePaperAroundThem) {
  for (int bits : {8, 1, 24}) {
    SCOPED_TRACE(testing::Message() << bits << " bits");
    TestPage page = HoledPage(bits);
    BYTE* out = nullptr;
    long status = 1;
    ASSERT_EQ(PV_PunchHoleRemoval(page.bytes.data(), &out, &page.ni, &status), 0);
    EXPECT_EQ(status, 0);
    const Result r = ResultOf(out, page.ni);
    ASSERT_EQ(r.bits, bits == 24 ? 24 : bits);
    ASSERT_EQ(r.width, kW);
    ASSERT_EQ(r.height, kH);
    if (bits == 24) {
      PV_FreeMemory(out);
      continue;
    }
    EXPECT_EQ(DarkIn(r, 0, 150, 140, 250), 0u) << "upper hole";
    EXPECT_EQ(DarkIn(r, 0, 650, 140, 750), 0u) << "lower hole";
    EXPECT_EQ(DarkIn(r, 0, 400, 140, 500), 0u) << "square hole";
    if (bits == 8) EXPECT_NEAR(r.Level(70, 200), kPaper, 2);
    EXPECT_EQ(DarkIn(r, 150, 300, 156, 600), 1800u) << "print";
    EXPECT_GT(DarkIn(r, 560, 710, 640, 790), 3000u) << "disc in the middle";
    PV_FreeMemory(out);
  }
}

TEST_F(ImagingCleanup, PunchHolesInColourTakeThePapersColour) {
  TestPage page(24, kW, kH, 0);
  page.FillRectRgb(0, 0, kW, kH, 240, 225, 190);
  for (int y = 164; y <= 236; ++y)
    for (int x = 34; x <= 106; ++x)
      if ((x - 70) * (x - 70) + (y - 200) * (y - 200) <= 36 * 36) page.SetRgb(x, y, 30, 30, 30);
  page.ni.InImage.BackgroundColor = 30;
  BYTE* out = page.bytes.data();
  long status = 1;
  ASSERT_EQ(PV_PunchHoleRemoval(page.bytes.data(), &out, &page.ni, &status), 0);
  const Result r = ResultOf(out, page.ni);
  const BYTE* centre = r.Rgb(70, 200);
  EXPECT_NEAR(centre[0], 240, 2);
  EXPECT_NEAR(centre[1], 225, 2);
  EXPECT_NEAR(centre[2], 190, 2);
}

TEST_F(ImagingCleanup, PunchHolesAreLeftWhenTheyCannotBeTold) {
  struct Row {
    const char* what;
    int cx, cy, radius;
    BYTE backing;
  };
  const Row rows[] = {{"backing like the paper", 70, 200, 36, 220},
                      {"cut by the page edge", 20, 200, 36, kBacking},
                      {"too small for a punch", 70, 200, 10, kBacking},
                      {"too large for a punch", 200, 200, 90, kBacking}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TestPage page(8, kW, kH, kPaper);
    Disc(&page, row.cx, row.cy, row.radius, kBacking);
    page.ni.InImage.BackgroundColor = row.backing;
    const std::vector<BYTE> before = page.bytes;
    BYTE* out = page.bytes.data();
    long status = 1;
    ASSERT_EQ(PV_PunchHoleRemoval(page.bytes.data(), &out, &page.ni, &status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(page.bytes, before);
  }
}

TEST_F(ImagingCleanup, PunchHoleRemovalRefusesAJpegPage) {
  TestPage page(8, 16, 16, 200);
  page.ni.InImage.ScanMode |= NI_SCANMODE_JPEG;
  BYTE* out = page.bytes.data();
  long status = 0;
  EXPECT_NE(PV_PunchHoleRemoval(page.bytes.data(), &out, &page.ni, &status), 0);
  EXPECT_EQ(status, -1014);
}

}  // namespace
