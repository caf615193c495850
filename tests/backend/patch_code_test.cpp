// PatchCode of the stand-in image library through the backend's wrapper:
// each of the six patch types read from its bars, upright or lying, as the
// detail code; pages without a patch give detail 0; the page is not
// changed.
#include "imaging_cleanup_fixture.h"
#include "pv/pv_wrappers.h"

namespace {

// Bars of each type in reading order (1 wide, 0 narrow), types 1 to 6:
// Patch 1, 2, 3, 4, T and 6.
const int kBars[6][4] = {{1, 1, 0, 0}, {1, 0, 0, 1}, {1, 0, 1, 0}, {0, 1, 1, 0}, {0, 1, 0, 1}, {0, 0, 1, 1}};

// At 300 dpi: narrow bars and spaces 24 pixels, wide bars 60.
constexpr uint32_t kNarrow = 24, kWide = 60;

// Draws the bars of a type from (x, y), `length` pixels long, upright
// (read from left to right) or lying (read from top to bottom).
void DrawPatch(TestPage* page, int type, uint32_t x, uint32_t y, uint32_t length, bool upright) {
  uint32_t at = upright ? x : y;
  for (int b = 0; b < 4; ++b) {
    const uint32_t w = kBars[type - 1][b] ? kWide : kNarrow;
    if (upright)
      page->FillRect(at, y, at + w, y + length, 0);
    else
      page->FillRect(x, at, x + length, at + w, 0);
    at += w + kNarrow;
  }
}

long DetailOf(TestPage& page) {
  const std::vector<BYTE> before = page.bytes;
  long status = 1;
  EXPECT_EQ(PV_PatchCode(page.bytes.data(), &page.ni, &status), 0);
  EXPECT_EQ(page.bytes, before) << "the page is not changed";
  return status;
}

TEST_F(ImagingCleanup, PatchCodeTellsEachTypeUprightAndLying) {
  for (int type = 1; type <= 6; ++type)
    for (bool upright : {true, false})
      for (int bits : {1, 8, 24}) {
        SCOPED_TRACE(testing::Message() << "type " << type << (upright ? " upright, " : " lying, ") << bits << " bits");
        TestPage page(bits, 600, 700, 255);
        DrawPatch(&page, type, 150, 120, 400, upright);
        EXPECT_EQ(DetailOf(page), -1024 - type);
      }
}

TEST_F(ImagingCleanup, PatchCodeIsFoundAtOtherResolutions) {
  // At 150 dpi every width halves.
  TestPage page(8, 300, 350, 255);
  for (int b = 0, at = 50; b < 4; ++b) {
    const int w = kBars[4][b] ? 30 : 12;
    page.FillRect(at, 60, at + w, 260, 0);
    at += w + 12;
  }
  page.ni.InImage.XRes = page.ni.InImage.YRes = 150;
  EXPECT_EQ(DetailOf(page), -1029);
}

TEST_F(ImagingCleanup, PagesWithoutAPatchGiveDetailZero) {
  struct Row {
    const char* what;
    void (*draw)(TestPage*);
  };
  const Row rows[] = {
      {"blank page", [](TestPage*) {}},
      {"bars too short", [](TestPage* p) { DrawPatch(p, 2, 150, 120, 60, true); }},
      {"three wide bars",
       [](TestPage* p) {
         for (uint32_t x : {150u, 234u, 318u}) p->FillRect(x, 100, x + kWide, 500, 0);
         p->FillRect(402, 100, 402 + kNarrow, 500, 0);
       }},
      {"text-like strokes",
       [](TestPage* p) {
         for (uint32_t y = 100; y < 600; y += 40)
           for (uint32_t x = 50; x < 550; x += 9) p->FillRect(x, y, x + 3, y + 25, 0);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TestPage page(8, 600, 700, 255);
    row.draw(&page);
    EXPECT_EQ(DetailOf(page), 0);
  }
}

TEST_F(ImagingCleanup, PatchCodeRefusesAPageItCannotRead) {
  NIDATA ni = {};
  long status = 0;
  EXPECT_NE(PV_PatchCode(nullptr, &ni, &status), 0);
  EXPECT_EQ(status, -1013);
  TestPage page(8, 16, 16, 255);
  page.ni.InImage.BytesPerLine = 4;  // shorter than a line
  EXPECT_NE(PV_PatchCode(page.bytes.data(), &page.ni, &status), 0);
  EXPECT_EQ(status, -1007);
}

}  // namespace
