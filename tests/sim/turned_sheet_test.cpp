// The generated sheets for the image processing: turned sheets keep the
// backing around them, content turns by quarters, documents lie where the
// options put them, and bad keys are refused.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

#include "pages/sheet_raster.h"
#include "pages/test_page.h"
#include "zod50/zod50_options.h"

namespace {

using namespace emu::zod;
using emu::ModelOptions;

// Renders the front of sheet 1 into packed RGB. The outside colour is what the source paints where
// no sheet lies, so tests choose one that stands out from the paper.
std::vector<uint8_t> Render(const PageSource& page, uint16_t res, const uint8_t outside[3]) {
  RenderRequest r;
  r.xRes = r.yRes = res;
  r.pixels = page.sheetWidth() * res / 300;
  r.lines = page.sheetLength() * res / 300;
  for (int c = 0; c < 3; ++c) r.outside[c] = outside[c];
  std::vector<uint8_t> rgb(size_t(r.pixels) * r.lines * 3);
  page.render(1, 0, r, rgb.data());
  return rgb;
}

TEST(TurnedSheet, LiesTurnedWithTheBackingAround) {
  const uint8_t black[3] = {0, 0, 0};
  TurnedSheet sheet(std::make_unique<TestPage>(600, 900, 0xF0F0F0, true), 10, 0);
  // The box around a 600 x 900 sheet turned by 10 degrees, plus the margins.
  const double a = 10 * M_PI / 180;
  // At 10 degrees this is about 591 + 156 + 120 = 867 wide, and the length below about 104 + 886 +
  // 120 = 1111. The tolerance of 2 leaves room for rounding to whole units.
  EXPECT_NEAR(sheet.sheetWidth(), 600 * std::cos(a) + 900 * std::sin(a) + 120, 2);
  EXPECT_NEAR(sheet.sheetLength(), 600 * std::sin(a) + 900 * std::cos(a) + 120, 2);
  const std::vector<uint8_t> rgb = Render(sheet, 100, black);
  // Must equal the row width in Render, where width * 100 / 300 rounds down to the same value;
  // otherwise the offsets below would hit other pixels.
  const uint32_t w = sheet.sheetWidth() / 3;
  // The corners are backing, the middle is the sheet.
  EXPECT_EQ(rgb[0], 0);
  EXPECT_EQ(rgb[(w - 1) * 3], 0);
  // A sixth of the length is half the rows, as there is one row for three units at 100 dpi.
  const size_t middle = (size_t(sheet.sheetLength() / 6) * w + w / 2) * 3;
  EXPECT_GT(rgb[middle], 150);
}

TEST(TurnedSheet, ContentTurnsByQuarters) {
  const uint8_t black[3] = {0, 0, 0};
  TestPage upright(600, 900, 0xF0F0F0, true);
  TurnedSheet half(std::make_unique<TestPage>(600, 900, 0xF0F0F0, true), 0, 2);
  TurnedSheet quarter(std::make_unique<TestPage>(600, 900, 0xF0F0F0, true), 0, 1);
  EXPECT_EQ(quarter.sheetWidth(), 900u);
  EXPECT_EQ(quarter.sheetLength(), 600u);
  const std::vector<uint8_t> a = Render(upright, 300, black), b = Render(half, 300, black);
  ASSERT_EQ(a.size(), b.size());
  const size_t n = a.size() / 3;
  // A half turn puts pixel i at n - 1 - i. Steps of 997 do not divide the row of 600 pixels, so
  // the samples wander over the columns: 542 of the 540000 pixels are compared, by their red
  // value.
  for (size_t i = 0; i < n; i += 997)
    ASSERT_EQ(a[i * 3], b[(n - 1 - i) * 3]) << i;
}

TEST(FlatbedDocuments, EachDocumentLiesWhereTheOptionsPutIt) {
  const uint8_t lid[3] = {90, 90, 90};
  // A document is width:length:centre x:centre y with an optional angle, and a slash parts the
  // documents. The first is 300 x 300 around (400, 400), the second 150 x 150 around (1200, 1500),
  // turned by 20 degrees.
  Zod50Options o = Zod50Options::fromModelOptions({{"docs", "300:300:400:400/150:150:1200:1500:20"}});
  ASSERT_EQ(o.documents.size(), 2u);
  std::vector<PlacedDocument> docs;
  for (const auto& d : o.documents) docs.push_back({d.width, d.length, d.cx, d.cy, d.degrees});
  FlatbedDocuments glass(docs, [](uint32_t w, uint32_t l, uint32_t p) -> std::unique_ptr<PageSource> {
    return std::make_unique<TestPage>(w, l, p, true);
  }, 0xF0F0F0, 1800, 2400);
  const std::vector<uint8_t> rgb = Render(glass, 100, lid);
  // The glass is 1800 units wide, hence 600 pixels a row at 100 dpi. Points are units divided by
  // 3: the centre at 400 is pixel 133, and (1200, 1500) is (400, 500).
  const auto at = [&](uint32_t x, uint32_t y) { return rgb[(size_t(y) * 600 + x) * 3]; };
  EXPECT_GT(at(133, 133), 150) << "the first document's middle";
  EXPECT_GT(at(400, 500), 150) << "the second's";
  EXPECT_EQ(at(10, 10), 90) << "the lid";
  // This is (900, 900) in units, between the documents: the first ends at 550 and the second
  // starts beyond 1090.
  EXPECT_EQ(at(300, 300), 90);
}

TEST(SheetOptions, BadValuesAreRefused) {
  const ModelOptions bad[] = {{{"skew", "abc"}}, {{"skew", "50"}},         {{"turn", "45"}},
                              {{"page", "poem"}}, {{"docs", "300:300:10"}}, {{"docs", "10:10:5:5"}},
                              {{"docs", ""}}};
  // Each entry holds a single key, so the exception can come from that value alone.
  for (const ModelOptions& o : bad) EXPECT_THROW(Zod50Options::fromModelOptions(o), std::invalid_argument);
  const Zod50Options ok = Zod50Options::fromModelOptions({{"skew", "-12.5"}, {"turn", "270"}, {"page", "text"}});
  EXPECT_DOUBLE_EQ(ok.skewDegrees, -12.5);
  // The turn is kept in quarters: 270 / 90 = 3.
  EXPECT_EQ(ok.contentQuarters, 3);
  EXPECT_EQ(ok.pageKind, PageKind::Text);
}

}  // namespace
