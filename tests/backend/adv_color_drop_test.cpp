// AdvColorDrop and AdvColorDrop2 of the stand-in image library through the
// backend's wrappers: the form's colour goes to the paper, the ink written
// on it stays, in grey and in black-and-white output.
#include "imaging_cleanup_fixture.h"
#include "pv/pv_wrappers.h"

namespace {

constexpr uint32_t kW = 60, kH = 20;
enum { kRed = 1, kGreen = 2, kBlue = 3, kCustom = 4, kAuto = 5 };

// White paper; a ruled line of the form's colour (x 0..60, y 4..7), its
// light fill (y 10..20) and dark ink (x 20..30, y 0..20) across both.
TestPage FormPage(const BYTE line[3], const BYTE fill[3]) {
  TestPage page(24, kW, kH, 255);
  page.FillRectRgb(0, 4, kW, 7, line[0], line[1], line[2]);
  page.FillRectRgb(0, 10, kW, kH, fill[0], fill[1], fill[2]);
  page.FillRectRgb(20, 0, 30, kH, 25, 25, 30);
  return page;
}

struct Colour {
  const char* name;
  BYTE line[3], fill[3];
  BYTE mode;
};
const Colour kForms[] = {{"red", {210, 40, 40}, {250, 200, 195}, kRed},
                         {"green", {40, 170, 60}, {205, 245, 210}, kGreen},
                         {"blue", {40, 60, 200}, {200, 210, 250}, kBlue}};

TEST_F(ImagingCleanup, DropoutKeepsTheInkAndDropsTheFormInGreyAndBlackAndWhite) {
  for (const Colour& c : kForms)
    for (BYTE mode : {c.mode, BYTE{kAuto}, BYTE{kCustom}})
      for (BYTE bpp : {8, 1}) {
        SCOPED_TRACE(testing::Message() << c.name << " form, mode " << int(mode) << ", " << int(bpp) << " bits");
        TestPage page = FormPage(c.line, c.fill);
        BYTE* out = nullptr;
        long status = 1;
        ASSERT_EQ(PV_AdvColorDrop2(page.bytes.data(), &out, &page.ni, bpp, mode, 0, 10, c.line[0], c.line[1],
                                   c.line[2], &status),
                  0);
        EXPECT_EQ(status, 0);
        const Result r = ResultOf(out, page.ni);
        ASSERT_EQ(r.bits, bpp);
        ASSERT_EQ(r.width, kW);
        EXPECT_EQ(DarkIn(r, 20, 0, 30, kH), 200u) << "ink";
        EXPECT_EQ(DarkIn(r, 0, 0, kW, kH), 200u) << "nothing but the ink";
        if (bpp == 8) EXPECT_EQ(r.Level(5, 5), 255) << "the line became paper";
        PV_FreeMemory(out);
      }
}

TEST_F(ImagingCleanup, DropoutOfAnotherColourKeepsTheForm) {
  const Colour& red = kForms[0];
  TestPage page = FormPage(red.line, red.fill);
  BYTE* out = nullptr;
  long status = 1;
  ASSERT_EQ(PV_AdvColorDrop2(page.bytes.data(), &out, &page.ni, 1, kBlue, 0, 10, 0, 0, 0, &status), 0);
  const Result r = ResultOf(out, page.ni);
  EXPECT_EQ(DarkIn(r, 0, 4, 20, 7), 60u) << "the red line stays black";
  PV_FreeMemory(out);
}

TEST_F(ImagingCleanup, QualityDropoutKeepsDarkInkOfTheFormsHue) {
  // Dark red where ink crosses a red line: the normal method drops it, the
  // quality method keeps it.
  TestPage page(24, 10, 4, 255);
  page.FillRectRgb(0, 0, 5, 4, 90, 15, 15);
  page.FillRectRgb(5, 0, 10, 4, 210, 40, 40);
  for (BYTE method : {0, 1}) {
    TestPage p = page;
    BYTE* out = nullptr;
    long status = 1;
    ASSERT_EQ(PV_AdvColorDrop2(p.bytes.data(), &out, &p.ni, 1, kRed, method, 10, 0, 0, 0, &status), 0);
    const Result r = ResultOf(out, p.ni);
    EXPECT_EQ(DarkIn(r, 0, 0, 5, 4), method == 1 ? 20u : 0u) << "method " << int(method);
    EXPECT_EQ(DarkIn(r, 5, 0, 10, 4), 0u) << "method " << int(method);
    PV_FreeMemory(out);
  }
}

TEST_F(ImagingCleanup, FirstDropoutTakesThePrimaryColours) {
  const Colour& green = kForms[1];
  TestPage page = FormPage(green.line, green.fill);
  BYTE* out = nullptr;
  long status = 1;
  ASSERT_EQ(PV_AdvColorDrop(page.bytes.data(), &out, &page.ni, 8, kGreen, &status), 0);
  const Result r = ResultOf(out, page.ni);
  ASSERT_EQ(r.bits, 8);
  EXPECT_EQ(DarkIn(r, 0, 0, kW, kH), 200u);
  PV_FreeMemory(out);
}

TEST_F(ImagingCleanup, DropoutWithNothingToDropOnlyConverts) {
  // A grey page, and a colour page without coloured pixels under the
  // automatic colour: the levels are the page's own.
  for (int bits : {8, 24}) {
    SCOPED_TRACE(testing::Message() << bits << " bits");
    TestPage page(bits, 20, 4, 200);
    page.FillRect(0, 0, 10, 4, 60);
    BYTE* out = nullptr;
    long status = 1;
    ASSERT_EQ(PV_AdvColorDrop2(page.bytes.data(), &out, &page.ni, 8, kAuto, 0, 10, 0, 0, 0, &status), 0);
    const Result r = ResultOf(out, page.ni);
    ASSERT_EQ(r.bits, 8);
    EXPECT_EQ(r.Level(3, 2), 60);
    EXPECT_EQ(r.Level(15, 2), 200);
    PV_FreeMemory(out);
  }
}

TEST_F(ImagingCleanup, DropoutRefusesWhatItCannotTakeAndLeavesThePage) {
  struct Row {
    const char* what;
    int bits;
    BYTE bpp;
    long status;
  };
  const Row rows[] = {{"1-bit page", 1, 8, -1014}, {"output depth 24", 24, 24, -1007}, {"output depth 0", 24, 0, -1007}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TestPage page(row.bits, 16, 4, 200);
    const std::vector<BYTE> before = page.bytes;
    BYTE* out = page.bytes.data();
    long status = 0;
    EXPECT_NE(PV_AdvColorDrop2(page.bytes.data(), &out, &page.ni, row.bpp, kRed, 0, 10, 0, 0, 0, &status), 0);
    EXPECT_EQ(status, row.status);
    EXPECT_EQ(page.bytes, before);
  }
}

}  // namespace
