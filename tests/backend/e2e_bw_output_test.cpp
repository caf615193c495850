// Black-and-white output end to end: scanimage scans the emulator's sheets
// through the installed backend and the test measures the pages it writes.
// The dynamic threshold keeps solid areas solid while it follows a paper
// that darkens across the page, and puts text on dark paper on white;
// form-line removal takes the rules and keeps the strokes of the writing
// that cross them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "e2e_pnm.h"
#include "e2e_single_scan.h"
#include "pages/feature_sheet.h"
#include "pages/graded_sheet.h"
#include "pages/test_page.h"

namespace {

using emu::zod::Rect;

bool Ink(const Pnm& p, int x, int y) {
  return x >= 0 && y >= 0 && x < p.width && y < p.height && p.rgb[(size_t(y) * p.width + x) * 3] < 128;
}

// The share of the pixels of a rectangle (1/300 inch, a pixel at 300 dpi)
// that are black, leaving out `inset` pixels along its edges.
double BlackShare(const Pnm& p, Rect r, uint32_t inset) {
  long black = 0, all = 0;
  for (uint32_t y = r.y0 + inset; y + inset < r.y1; ++y)
    for (uint32_t x = r.x0 + inset; x + inset < r.x1; ++x) ++all, black += Ink(p, int(x), int(y));
  return all ? double(black) / all : -1;
}

long InkOn(const Pnm& p, const std::vector<Rect>& rects) {
  long n = 0;
  for (const Rect& r : rects)
    for (uint32_t y = r.y0; y < r.y1; ++y)
      for (uint32_t x = r.x0; x < r.x1; ++x) n += Ink(p, int(x), int(y));
  return n;
}

bool InkNear(const Pnm& p, int x, int y) {
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (Ink(p, x + dx, y + dy)) return true;
  return false;
}

// How much of `plain`'s ink `cleaned` keeps (a pixel counts as kept when
// cleaned has ink within one pixel of it), and how much ink `cleaned` has
// where plain has none within one pixel, both as shares of plain's ink.
struct InkKept {
  double kept, added;
};
InkKept KeptOf(const Pnm& plain, const Pnm& cleaned) {
  long ink = 0, kept = 0, added = 0;
  for (int y = 0; y < plain.height; ++y)
    for (int x = 0; x < plain.width; ++x) {
      if (Ink(plain, x, y)) ++ink, kept += InkNear(cleaned, x, y);
      if (Ink(cleaned, x, y) && !InkNear(plain, x, y)) ++added;
    }
  return {ink ? double(kept) / ink : 0, ink ? double(added) / ink : 1};
}

// The options as they come (crop and deskew, device JPEG) and with the
// processing off, on a sheet as wide as the feeder, by default at 300 dpi,
// where a pixel of the page is a unit of the sheet's geometry.
std::vector<std::vector<std::string>> LineartRuns(const char* length_mm, const std::string& dpi = "300") {
  return {{"--mode", "Lineart", "--resolution", dpi},
          {"--mode", "Lineart", "--resolution", dpi, "--autocropdeskew=no", "-x", "215.9", "-y", length_mm}};
}

TEST(BwOutputEndToEnd, DynamicThresholdKeepsSolidAreasSolidOnAPaperThatDarkens) {
  constexpr uint32_t kWidth = 2550, kLength = 2400;
  const std::vector<Rect> blocks = emu::zod::GradedSheet::blocks(kWidth, kLength);
  // Paper below the text and beside the blocks, where it is darkest and
  // where it is brightest; the text's lines on either side.
  const Rect dark_paper{kWidth * 65 / 100, kLength * 3 / 4, kWidth * 95 / 100, kLength * 95 / 100, {}};
  const Rect light_paper{kWidth / 20, kLength * 3 / 4, kWidth * 35 / 100, kLength * 95 / 100, {}};
  const Rect light_text{kWidth / 10, kLength / 8, kWidth * 4 / 10, kLength * 4 / 10, {}};
  const Rect dark_text{kWidth * 6 / 10, kLength / 8, kWidth * 9 / 10, kLength * 4 / 10, {}};
  // Paper down to 110 at the right edge, with and without the processing;
  // down to 90 (below 100 over the last half inch, the crop's white edge
  // band beside it) as the options come.
  const std::vector<std::vector<std::string>> runs = LineartRuns("203.2");
  for (const auto& [darkest, run] : {std::pair{110, runs[0]}, std::pair{110, runs[1]}, std::pair{90, runs[0]}}) {
    SCOPED_TRACE(testing::Message() << "paper to " << darkest << ", "
                                    << (run.size() > 4 ? "processing off" : "as the options come"));
    const std::string device =
        "ZOD50,sheets=1,paper=FFFFFF,page=text,graded=" + std::to_string(darkest) + ",sheet=2550x2400";
    const Pnm fixed = Scan(device, With(run, {"--binarization", "Fixed Processing"}));
    const Pnm dynamic = Scan(device, run);  // the default
    ASSERT_GT(fixed.width, 0);
    ASSERT_GT(dynamic.width, 0);
    ASSERT_GT(BlackShare(fixed, dark_paper, 0), 0.1) << "the paper darkens past the fixed threshold";
    for (const Rect& block : blocks) {
      ASSERT_GE(BlackShare(fixed, block, 4), 0.99);
      EXPECT_GE(BlackShare(dynamic, block, 4), 0.99) << "a solid block stays solid";
    }
    EXPECT_LE(BlackShare(dynamic, dark_paper, 0), 0.002) << "darkened paper stays white";
    EXPECT_LE(BlackShare(dynamic, light_paper, 0), 0.002);
    // Fine print keeps its ink where the paper is dark as where it is light.
    const double light = BlackShare(dynamic, light_text, 0), dark = BlackShare(dynamic, dark_text, 0);
    ASSERT_GT(light, 0.05);
    EXPECT_GE(dark, light * 0.8);
    EXPECT_LE(dark, light * 1.25);
  }
}

// What a text page's black-and-white output shows: the black share of the
// whole page and of its text block, and how many of the lines (columns,
// rows) within a quarter inch of each edge are more than a tenth black.
struct PageFigures {
  double page, text;
  int edge_columns, edge_rows;
};

int BlackLinesNearEdges(const Pnm& p, bool columns) {
  const int lines = columns ? p.width : p.height, across = columns ? p.height : p.width;
  int n = 0;
  for (int i = 0; i < lines; ++i) {
    if (i >= 75 && i < lines - 75) continue;
    long black = 0;
    for (int j = 0; j < across; ++j) black += columns ? Ink(p, i, j) : Ink(p, j, i);
    n += black * 10 > across;
  }
  return n;
}

PageFigures FiguresOf(const Pnm& p) {
  const uint32_t w = uint32_t(p.width), h = uint32_t(p.height);
  // The text page's paragraphs lie a twelfth of the width in from the
  // edges and fill about the upper half; the graded sheet's blocks lie
  // below 6/10 of the length.
  const Rect text{w / 12, w / 12, w * 11 / 12, h * 4 / 10, {}};
  return {BlackShare(p, Rect{0, 0, w, h, {}}, 0), BlackShare(p, text, 0), BlackLinesNearEdges(p, true),
          BlackLinesNearEdges(p, false)};
}

// Text on uniformly dark paper, and on paper that darkens across the sheet
// far below the crop's white edge band, comes out as on white paper: the
// text black on white, no band of black along the edges.
TEST(BwOutputEndToEnd, DynamicThresholdPutsTextOnDarkPaperOnWhite) {
  struct Row {
    const char* sheet;      // the emulator's paper
    const char* reference;  // the same sheet on white paper
  };
  const Row rows[] = {{"paper=282828", "paper=FFFFFF"},
                      {"paper=404040", "paper=FFFFFF"},
                      {"paper=585858", "paper=FFFFFF"},
                      {"paper=707070", "paper=FFFFFF"},
                      {"graded=120", "graded=255"},
                      {"graded=30", "graded=255"}};
  const std::vector<std::string> run = {"--mode", "Lineart", "--resolution", "300"};
  std::string last_reference;
  PageFigures white{};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.sheet);
    if (last_reference != row.reference) {
      const Pnm ref = Scan(std::string("ZOD50,sheets=1,page=text,") + row.reference, run);
      ASSERT_GT(ref.width, 0);
      white = FiguresOf(ref);
      last_reference = row.reference;
      ASSERT_GT(white.text, 0.03) << "the text is there";
      ASSERT_EQ(white.edge_columns + white.edge_rows, 0);
    }
    const Pnm page = Scan(std::string("ZOD50,sheets=1,page=text,") + row.sheet, run);
    ASSERT_GT(page.width, 0);
    const PageFigures f = FiguresOf(page);
    std::printf("%s: %.2f %% of the page black (white paper %.2f %%), text block %.2f %% (%.2f %%), "
                "%d edge columns, %d edge rows\n",
                row.sheet, 100 * f.page, 100 * white.page, 100 * f.text, 100 * white.text, f.edge_columns,
                f.edge_rows);
    EXPECT_NEAR(f.page, white.page, white.page / 10);
    EXPECT_NEAR(f.text, white.text, white.text / 10);
    EXPECT_EQ(f.edge_columns, 0) << "black columns along the left and right edges";
    EXPECT_EQ(f.edge_rows, 0) << "black rows along the top and bottom edges";
  }
}

TEST(BwOutputEndToEnd, FormLineRemovalTakesTheRulesAndKeepsTheStrokesThatCrossThem) {
  const std::string sheet = "ZOD50,sheets=1,paper=FFFFFF,page=text,sheet=2550x2400";
  for (const std::vector<std::string>& run : LineartRuns("203.2")) {
    SCOPED_TRACE(run.size() > 4 ? "processing off" : "as the options come");
    const Pnm plain = Scan(sheet, run);
    const Pnm ruled = Scan(sheet + ",rules=000000", run);
    const Pnm cleaned = Scan(sheet + ",rules=000000", With(run, {"--form-line-removal", "Form"}));
    ASSERT_GT(plain.width, 0);
    ASSERT_EQ(cleaned.width, plain.width);
    ASSERT_EQ(cleaned.height, plain.height);
    ASSERT_GT(KeptOf(plain, ruled).added, 0.2) << "the rules are there";
    const InkKept k = KeptOf(plain, cleaned);
    EXPECT_GE(k.kept, 0.93) << "the writing keeps its strokes";
    EXPECT_LE(k.added, 0.005) << "the rules are gone";
  }
}

// The rectangles (1/300 inch) in pixels at `dpi`.
std::vector<Rect> AtResolution(std::vector<Rect> rects, uint32_t dpi) {
  for (Rect& r : rects) r = Rect{r.x0 * dpi / 300, r.y0 * dpi / 300, r.x1 * dpi / 300, r.y1 * dpi / 300, {}};
  return rects;
}

TEST(BwOutputEndToEnd, FormLineRemovalKeepsTicksAndUprightRulesOfAGreyForm) {
  emu::zod::SheetFeatures f;
  f.form = true;
  const emu::zod::FeatureSheet sheet(f, 2550, 1200, 0xFFFFFF, nullptr);
  const std::vector<Rect> rules = sheet.part(1, 0, emu::zod::SheetPart::FormLine);
  const std::vector<Rect> ticks = sheet.part(1, 0, emu::zod::SheetPart::Ink);
  std::vector<Rect> flat, upright;
  for (const Rect& r : rules) (r.x1 - r.x0 > r.y1 - r.y0 ? flat : upright).push_back(r);
  // Pieces of the flat rules away from the ticks and the upright rules.
  std::vector<Rect> open_rule;
  const auto apart = [](const Rect& piece, const std::vector<Rect>& others) {
    return std::none_of(others.begin(), others.end(),
                        [&](const Rect& o) { return piece.x1 + 10 > o.x0 && piece.x0 < o.x1 + 10; });
  };
  for (const Rect& r : flat)
    for (uint32_t x = r.x0 + 20; x + 30 < r.x1; x += 170) {
      const Rect piece{x, r.y0, x + 8, r.y1, {}};
      if (apart(piece, ticks) && apart(piece, upright)) open_rule.push_back(piece);
    }
  ASSERT_FALSE(open_rule.empty());
  const std::string device = "ZOD50,sheets=1,paper=FFFFFF,form=303030,sheet=2550x1200";
  for (const uint32_t dpi : {300u, 150u}) {
    for (const std::vector<std::string>& run : LineartRuns("101.6", std::to_string(dpi))) {
      SCOPED_TRACE(testing::Message() << dpi << " dpi, "
                                      << (run.size() > 4 ? "processing off" : "as the options come"));
      const std::vector<Rect> at_ticks = AtResolution(ticks, dpi), at_upright = AtResolution(upright, dpi);
      const std::vector<Rect> at_open_rule = AtResolution(open_rule, dpi);
      const Pnm before = Scan(device, run);
      ASSERT_GT(before.width, 0);
      const long ticks_before = InkOn(before, at_ticks), upright_before = InkOn(before, at_upright);
      long open_area = 0;
      for (const Rect& r : at_open_rule) open_area += long(r.x1 - r.x0) * (r.y1 - r.y0);
      ASSERT_GT(InkOn(before, at_open_rule), open_area * 9 / 10) << "the grey rules come out black";
      struct Row {
        const char* mode;
        std::vector<std::string> extra;
        bool upright_stays;
      };
      for (const Row& row :
           {Row{"Form", {}, false}, Row{"Horizontal", {"--form-line-removal-line-length", "50"}, true}}) {
        SCOPED_TRACE(row.mode);
        const Pnm after = Scan(device, With(With(run, {"--form-line-removal", row.mode}), row.extra));
        ASSERT_EQ(after.width, before.width);
        EXPECT_LE(InkOn(after, at_open_rule), open_area / 100) << "the rules go";
        EXPECT_GE(InkOn(after, at_ticks), ticks_before * 99 / 100) << "the ticks across the rules keep their ink";
        if (row.upright_stays)
          EXPECT_GE(InkOn(after, at_upright), upright_before * 99 / 100) << "the upright rules have no gaps";
        else
          EXPECT_LE(InkOn(after, at_upright), upright_before / 50);
      }
    }
  }
}

}  // namespace
