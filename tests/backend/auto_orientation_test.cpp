// AutoOrientation: text pages turned by quarter turns come back upright; a
// page without text stays as it is and says so.
#include <leptonica/allheaders.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "imaging_processing_fixture.h"
#include "mfp/mfp_test_page.h"
#include "pv/pv_wrappers.h"
#include "text_page.h"

namespace {

constexpr long kTooLittleText = -1040;

// Whether a result holds exactly the pixels of the upright page.
bool SamePixels(const Result& r, const TestPage& upright) {
  if (r.width != upright.width || r.height != upright.height) return false;
  for (uint32_t y = 0; y < r.height; ++y)
    if (std::memcmp(r.data + y * r.Stride(), upright.bytes.data() + y * upright.stride, r.Stride()) != 0) return false;
  return true;
}

TEST_F(ImagingProcessing, AutoOrientationSetsTurnedTextPagesUpright) {
  struct Row {
    int bits, font;
    uint32_t width, height;
    BYTE mode;
  };
  const Row rows[] = {{8, 10, 1200, 1500, 0}, {24, 12, 1100, 1400, 1}, {1, 10, 1201, 1500, 6}, {8, 8, 900, 1200, 1}};
  for (const Row& row : rows)
    for (int quarters = 0; quarters < 4; ++quarters) {
      SCOPED_TRACE(testing::Message() << row.bits << " bits, font " << row.font << ", turned " << quarters * 90);
      const TestPage upright = TextPage(row.bits, row.width, row.height, row.font, 0, quarters);
      TestPage page = TextPage(row.bits, row.width, row.height, row.font, quarters, quarters);
      BYTE* out = nullptr;
      long status = 1;
      ASSERT_EQ(PV_AutoOrientation(page.bytes.data(), &out, &page.ni, row.mode, &status), 0);
      EXPECT_EQ(status, 0);
      const Result r = ResultOf(out, page.ni);
      EXPECT_TRUE(SamePixels(r, upright)) << r.width << "x" << r.height;
      PV_FreeMemory(out);
    }
}

TEST_F(ImagingProcessing, AutoOrientationGetsAtLeast97Of100MixedPagesRight) {
  // Sizes of type, depths, resolutions and turns vary from page to page.
  const int fonts[] = {6, 8, 10, 12, 14, 16, 20};
  const WORD dpis[] = {150, 200, 300, 400, 600};
  int right = 0;
  for (int i = 0; i < 100; ++i) {
    const int bits = i % 3 == 0 ? 24 : 8;
    const WORD dpi = dpis[i % 5];
    const int font = fonts[(i / 5) % 7];
    const int quarters = (i * 7 / 3) % 4;
    // About 3 by 3.5 inches of page at the resolution.
    const uint32_t width = dpi * 3 + static_cast<uint32_t>(i % 4), height = dpi * 7 / 2;
    const TestPage upright = TextPage(bits, width, height, font, 0, i);
    TestPage page = TextPage(bits, width, height, font, quarters, i);
    page.ni.InImage.XRes = page.ni.InImage.YRes = dpi;
    BYTE* out = nullptr;
    long status = 1;
    ASSERT_EQ(PV_AutoOrientation(page.bytes.data(), &out, &page.ni, static_cast<BYTE>(i % 2), &status), 0);
    const bool ok = SamePixels(ResultOf(out, page.ni), upright);
    right += ok;
    if (!ok) ADD_FAILURE() << "page " << i << ": " << bits << " bits, " << dpi << " dpi, font " << font << ", turned "
                           << quarters * 90 << ", detail " << status;
    PV_FreeMemory(out);
    if (i - right > 3) break;  // the aim is missed already
  }
  EXPECT_GE(right, 97);
}

TEST_F(ImagingProcessing, AutoOrientationLeavesAPageWithoutTextAlone) {
  TestPage blank(8, 600, 800, 250);
  TestPage photo(24, 600, 800, 0);
  for (uint32_t y = 0; y < 800; ++y)
    for (uint32_t x = 0; x < 600; ++x)
      photo.SetRgb(x, y, static_cast<BYTE>(x * 255 / 600), static_cast<BYTE>(y * 255 / 800),
                   static_cast<BYTE>((x * y) % 251));
  for (TestPage* page : {&blank, &photo}) {
    const std::vector<BYTE> before = page->bytes;
    BYTE* out = nullptr;
    long status = 0;
    ASSERT_EQ(PV_AutoOrientation(page->bytes.data(), &out, &page->ni, 0, &status), 0);
    EXPECT_EQ(status, kTooLittleText);
    EXPECT_TRUE(SamePixels(ResultOf(out, page->ni), *page));
    EXPECT_EQ(page->bytes, before);
    PV_FreeMemory(out);
  }
}

// Pages with little text, drawn with Leptonica's bitmap fonts, upright
// and then turned clockwise by quarter turns.
enum class Sparse { kSheetLabel, kOneLine, kHeadingAndPicture, kFewWordForm };

// The multifunction model's flatbed sheet as its emulator prints it (one
// line in a 5 x 7 dot font and three colour squares), A4 at `dpi`.
PIX* FlatbedSheet(WORD dpi) {
  const emu::mfp::TestPage sheet(1, 0, dpi, dpi);
  const uint32_t width = dpi * 827 / 100, height = dpi * 1169 / 100;
  PIX* pix = pixCreate(static_cast<l_int32>(width), static_cast<l_int32>(height), 32);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const emu::mfp::Rgb c = sheet.pixel(x, y);
      pixSetRGBPixel(pix, static_cast<l_int32>(x), static_cast<l_int32>(y), c.r, c.g, c.b);
    }
  return pix;
}

// A pseudo-random level for a cell of a picture.
BYTE CellLevel(uint32_t x, uint32_t y) {
  uint32_t h = x * 73856093u ^ y * 19349663u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  h ^= h >> 15;
  return static_cast<BYTE>(20 + h % 220);
}

TestPage SparsePage(Sparse kind, int bits, WORD dpi, int clockwise_quarters) {
  const uint32_t width = dpi * 5, height = dpi * 5;
  PIX* pix = kind == Sparse::kSheetLabel
                 ? FlatbedSheet(dpi)
                 : pixCreate(static_cast<l_int32>(width), static_cast<l_int32>(height), 32);
  if (kind != Sparse::kSheetLabel) pixSetAllArbitrary(pix, 0xffffff00);
  const auto text = [&](const char* line, int size, uint32_t x, uint32_t y) {
    L_BMF* font = bmfCreate(nullptr, size);
    l_int32 w = 0, overflow = 0;
    pixSetTextline(pix, font, line, 0, static_cast<l_int32>(x), static_cast<l_int32>(y), &w, &overflow);
    bmfDestroy(&font);
  };
  const auto rect = [&](uint32_t x, uint32_t y, uint32_t w, uint32_t h, l_uint32 rgb) {
    BOX* box = boxCreate(static_cast<l_int32>(x), static_cast<l_int32>(y), static_cast<l_int32>(w),
                         static_cast<l_int32>(h));
    pixSetInRectArbitrary(pix, box, rgb << 8);
    boxDestroy(&box);
  };
  const uint32_t inch = dpi, half = dpi / 2;
  switch (kind) {
    case Sparse::kSheetLabel:
      break;
    case Sparse::kOneLine:
      text("Minutes of the meeting held on the third of July", 12, half, inch);
      break;
    case Sparse::kHeadingAndPicture:
      text("Annual Report", 20, half, inch);
      for (uint32_t y = 0; y < 2 * inch; ++y)
        for (uint32_t x = 0; x < 3 * inch; ++x) {
          const BYTE v = CellLevel(x / 6, y / 6);
          pixSetPixel(pix, static_cast<l_int32>(half + x), static_cast<l_int32>(2 * inch + y),
                      (l_uint32{v} << 24) | (l_uint32{v} << 16) | (l_uint32{v} << 8));
        }
      break;
    case Sparse::kFewWordForm: {
      const char* labels[] = {"Name:", "Address:", "Date:", "Signature:"};
      for (uint32_t i = 0; i < 4; ++i) {
        text(labels[i], 10, half, inch + i * half);
        rect(half + inch * 3 / 2, inch + i * half, 3 * inch, 2, 0x000000);
      }
      break;
    }
  }
  PIX* turned = pixRotateOrth(pix, clockwise_quarters);
  pixDestroy(&pix);
  const uint32_t w = static_cast<uint32_t>(pixGetWidth(turned)), h = static_cast<uint32_t>(pixGetHeight(turned));
  TestPage page(bits, w, h, 255);
  page.ni.InImage.XRes = page.ni.InImage.YRes = dpi;
  const l_uint32* data = pixGetData(turned);
  const l_int32 wpl = pixGetWpl(turned);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const l_uint32 rgb = data[static_cast<int64_t>(y) * wpl + x] >> 8;
      if (rgb == 0xffffff) continue;  // the paper, as the page comes
      const BYTE r = static_cast<BYTE>(rgb >> 16), g = static_cast<BYTE>(rgb >> 8), b = static_cast<BYTE>(rgb);
      if (bits == 24)
        page.SetRgb(x, y, r, g, b);
      else
        page.SetLevel(x, y, static_cast<BYTE>((299 * r + 587 * g + 114 * b) / 1000));
    }
  pixDestroy(&turned);
  return page;
}

TEST_F(ImagingProcessing, AutoOrientationNeverTurnsAPageWithLittleTextTheWrongWay) {
  // An upright page stays as it is; a turned one comes back upright or as
  // it was, never turned to another wrong way. The text pages beside them
  // come back upright as ever.
  struct Row {
    const char* name;
    Sparse kind;  // or a page of paragraphs when `text`
    bool text;
    int bits;
    WORD dpi;
  };
  const Row rows[] = {{"sheet label", Sparse::kSheetLabel, false, 24, 100},
                      {"one line", Sparse::kOneLine, false, 8, 200},
                      {"heading and picture", Sparse::kHeadingAndPicture, false, 24, 150},
                      {"form of few words", Sparse::kFewWordForm, false, 8, 300},
                      {"paragraphs", Sparse::kOneLine, true, 8, 300}};
  for (const Row& row : rows) {
    std::vector<TestPage> turns;
    for (int quarters = 0; quarters < 4; ++quarters)
      turns.push_back(row.text ? TextPage(row.bits, 900, 1100, 10, quarters, 21)
                               : SparsePage(row.kind, row.bits, row.dpi, quarters));
    const TestPage& upright = turns[0];
    for (BYTE mode : {BYTE{0}, BYTE{1}, BYTE{6}})
      for (int quarters = 0; quarters < 4; ++quarters) {
        SCOPED_TRACE(testing::Message() << row.name << ", mode " << int(mode) << ", turned " << quarters * 90);
        const TestPage& given = turns[static_cast<size_t>(quarters)];
        TestPage page = given;
        BYTE* out = nullptr;
        long status = 1;
        ASSERT_EQ(PV_AutoOrientation(page.bytes.data(), &out, &page.ni, mode, &status), 0);
        const Result r = ResultOf(out, page.ni);
        const bool turned_upright = SamePixels(r, upright), left = SamePixels(r, given);
        if (row.text || quarters == 0)
          EXPECT_TRUE(turned_upright) << r.width << "x" << r.height << ", detail " << status;
        else
          EXPECT_TRUE(turned_upright || left) << "turned to another wrong way: " << r.width << "x" << r.height;
        PV_FreeMemory(out);
      }
  }
}

TEST_F(ImagingProcessing, DeskewCropOrientsWhenTheRequestAsksForIt) {
  // A text sheet upside down on a black backing; Rotate 2 with "Full text"
  // crops it and sets it upright.
  const TestPage upright = TextPage(8, 1000, 1300, 10, 0, 7);
  const TestPage turned = TextPage(8, 1000, 1300, 10, 2, 7);
  TestPage page(8, 1100, 1400, 0);
  for (uint32_t y = 0; y < turned.height; ++y)
    std::memcpy(page.bytes.data() + (y + 50) * page.stride + 50, turned.bytes.data() + y * turned.stride, turned.width);
  BYTE* out = nullptr;
  long status = 1;
  ASSERT_EQ(PV_DeskewCrop(page.bytes.data(), &out, &page.ni, 2, 1, AdjCrop{0, 0, 0, 0}, 0, 0, 3, &status), 0);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(SamePixels(ResultOf(out, page.ni), upright));
  PV_FreeMemory(out);
}

// A text page turned by quarter turns, lying on a black backing at 300
// dpi, skewed by `degrees` clockwise about the page's centre.
TestPage SheetOnBacking(const TestPage& sheet, uint32_t width, uint32_t height, double degrees) {
  TestPage page(sheet.bits, width, height, 0);
  const uint32_t left = (width - sheet.width) / 2, top = (height - sheet.height) / 2;
  const uint32_t channels = sheet.bits / 8;
  for (uint32_t y = 0; y < sheet.height; ++y)
    std::memcpy(page.bytes.data() + (y + top) * page.stride + left * channels,
                sheet.bytes.data() + y * sheet.stride, size_t{sheet.width} * channels);
  if (degrees == 0) return page;
  PIX* grey = pixCreate(static_cast<l_int32>(width), static_cast<l_int32>(height), 8);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) pixSetPixel(grey, x, y, page.bytes[y * page.stride + x * channels]);
  PIX* turned = pixRotate(grey, static_cast<float>(degrees * M_PI / 180), L_ROTATE_AREA_MAP, L_BRING_IN_BLACK, 0, 0);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      l_uint32 v = 0;
      pixGetPixel(turned, x, y, &v);
      page.SetLevel(x, y, static_cast<BYTE>(v));
    }
  pixDestroy(&grey);
  pixDestroy(&turned);
  return page;
}

// Mean absolute difference of the result's levels from a page of the
// same size, over the middle of the page (the turned sheet's edges blur).
double MeanDifference(const Result& r, const TestPage& page) {
  double sum = 0;
  long n = 0;
  for (uint32_t y = r.height / 8; y < r.height * 7 / 8; ++y)
    for (uint32_t x = r.width / 8; x < r.width * 7 / 8; ++x, ++n) {
      const BYTE got = r.bits == 24 ? r.Rgb(x, y)[1] : r.Level(x, y);
      const BYTE want = page.bytes[y * page.stride + x * (page.bits / 8)];
      sum += std::abs(int{got} - int{want});
    }
  return n ? sum / n : 1e9;
}

TEST_F(ImagingProcessing, DeskewCropOrientsEveryQuarterTurnOfAStraightSheet) {
  // Quick at 300 dpi and Full text at 600 dpi read the text on a reduced
  // copy before the one sampling pass; Full text at 300 dpi reads the
  // upright output. Either way the result is the upright sheet exactly.
  struct Row {
    int bits;
    BYTE mode;
    WORD dpi;
  };
  const Row rows[] = {{8, 0, 300}, {24, 0, 300}, {8, 1, 600}, {24, 1, 300}};
  for (const Row& row : rows)
    for (int quarters : {1, 2, 3}) {
      SCOPED_TRACE(testing::Message() << row.bits << " bits, mode " << int(row.mode) << ", " << row.dpi
                                      << " dpi, turned " << quarters);
      const TestPage upright = TextPage(row.bits, 1000, 1300, 10, 0, 11 + quarters);
      const TestPage turned = TextPage(row.bits, 1000, 1300, 10, quarters, 11 + quarters);
      TestPage page = SheetOnBacking(turned, turned.width + 100, turned.height + 100, 0);
      page.ni.InImage.XRes = page.ni.InImage.YRes = row.dpi;
      BYTE* out = nullptr;
      long status = 1;
      ASSERT_EQ(PV_DeskewCrop(page.bytes.data(), &out, &page.ni, 2, row.mode, AdjCrop{0, 0, 0, 0}, 0, 0, 3, &status), 0);
      EXPECT_EQ(status, 0);
      EXPECT_TRUE(SamePixels(ResultOf(out, page.ni), upright));
      PV_FreeMemory(out);
    }
}

TEST_F(ImagingProcessing, DeskewCropTurnsASkewedSheetUprightAndByItsText) {
  // The skew and the quarter turn in one: the result is far closer to the
  // upright sheet than to the sheet turned half round.
  for (int bits : {8, 24})
    for (int quarters : {1, 2, 3}) {
      SCOPED_TRACE(testing::Message() << bits << " bits, turned " << quarters);
      const TestPage upright = TextPage(bits, 1000, 1300, 12, 0, 5);
      const TestPage half_round = TextPage(bits, 1000, 1300, 12, 2, 5);
      const TestPage turned = TextPage(bits, 1000, 1300, 12, quarters, 5);
      TestPage page = SheetOnBacking(turned, 1600, 1600, 6.0);
      BYTE* out = nullptr;
      long status = 1;
      ASSERT_EQ(PV_DeskewCrop(page.bytes.data(), &out, &page.ni, 2, 0, AdjCrop{0, 0, 0, 0}, 0, 0, 3, &status), 0);
      const Result r = ResultOf(out, page.ni);
      EXPECT_NEAR(r.width, 1000.0, 10.0);
      EXPECT_NEAR(r.height, 1300.0, 13.0);
      if (r.width >= 990 && r.height >= 1287) {
        const double near = MeanDifference(r, upright), far = MeanDifference(r, half_round);
        EXPECT_LT(near * 2, far) << near << " against " << far;
      }
      PV_FreeMemory(out);
    }
}

}  // namespace
