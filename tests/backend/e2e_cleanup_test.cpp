// The image library's clean-up and detection features end to end:
// scanimage scans the emulated scanner's feature sheets through the
// installed backend, and the test measures the pages it writes against the
// sheets' own geometry: ink kept, noise, lines and forms gone, holes
// filled, paper even, patch codes logged.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_process.h"
#include "e2e_pnm.h"
#include "e2e_scan_folder.h"
#include "pages/feature_sheet.h"

namespace {

using emu::zod::FeatureSheet;
using emu::zod::Rect;
using emu::zod::SheetFeatures;
using emu::zod::SheetPart;

// Feature sheets as wide as the feeder, so that the centred window sees
// all of them, at 300 dpi: a pixel is a unit of the sheet's geometry.
constexpr uint32_t kSheetWidth = 2550, kSheetLength = 1200;
const char* const kSheetKey = "sheet=2550x1200";
const std::vector<std::string> kWholeSheet = {"--source", "ADF Front", "--resolution", "300", "-x", "215.9",
                                              "-y",       "101.6",     "--autocropdeskew=no"};

std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  if (!in) return "<missing>";
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class CleanupEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = MakeFolder();
    ASSERT_FALSE(home_.empty());
  }
  void TearDown() override { std::system(("rm -rf '" + home_ + "'").c_str()); }

  // Scans the feeder's sheets into p1.pnm, p2.pnm ... of a fresh folder
  // under home and returns them.
  std::vector<Pnm> Scan(const std::string& device, const std::vector<std::string>& options) {
    const std::string dir = home_ + "/run" + std::to_string(++runs_);
    std::system(("mkdir -p '" + dir + "'").c_str());
    std::vector<std::string> cmd = {"scanimage", "--batch=" + dir + "/p%d.pnm", "--format=pnm"};
    cmd.insert(cmd.end(), kWholeSheet.begin(), kWholeSheet.end());
    cmd.insert(cmd.end(), options.begin(), options.end());
    const ProcessResult r = RunUnderEmulator({"--home", home_, device}, cmd, {}, 600);
    EXPECT_NE(r.exit_code, -1) << "scanimage hung:\n" << r.output;
    EXPECT_EQ(r.exit_code, 0) << r.output;
    std::vector<Pnm> pages;
    for (int i = 1;; ++i) {
      Pnm p;
      std::string why;
      if (!ReadPnm(dir + "/p" + std::to_string(i) + ".pnm", &p, &why)) break;
      pages.push_back(std::move(p));
    }
    EXPECT_FALSE(pages.empty()) << r.output;
    return pages;
  }

  std::string home_;
  int runs_ = 0;
};

// The sheet as the emulator draws it, for the geometry of its parts.
FeatureSheet SheetOf(const SheetFeatures& f) { return FeatureSheet(f, kSheetWidth, kSheetLength, 0xFFFFFF, nullptr); }

int Level(const Pnm& p, int x, int y) { return p.rgb[(size_t(y) * p.width + x) * 3 + 1]; }

// Where the sheet's left edge lies in the page: the window is centred on
// the feeder, so the page may start a few pixels into the sheet. Found as
// the shift that puts most dark pixels of the unprocessed page on the
// rectangles.
int OffsetOf(const Pnm& p, const std::vector<Rect>& rects) {
  int best = 0;
  long best_hits = -1;
  for (int dx = 0; dx <= 8; ++dx) {
    long hits = 0;
    for (const Rect& r : rects)
      for (uint32_t y = r.y0; y < r.y1 && int(y) < p.height; ++y)
        for (uint32_t x = r.x0; x < r.x1; ++x) {
          const int px = int(x) - dx;
          if (px >= 0 && px < p.width) hits += Level(p, px, int(y)) < 128;
        }
    if (hits > best_hits) best = dx, best_hits = hits;
  }
  return best;
}

// Dark pixels of the page on the rectangles (shifted by the offset), not
// counting those that also lie on any of `except`.
long DarkOn(const Pnm& p, int offset, const std::vector<Rect>& rects, const std::vector<Rect>& except = {}) {
  long dark = 0;
  for (const Rect& r : rects)
    for (uint32_t y = r.y0; y < r.y1 && int(y) < p.height; ++y)
      for (uint32_t x = r.x0; x < r.x1; ++x) {
        const int px = int(x) - offset;
        if (px < 0 || px >= p.width || Level(p, px, int(y)) >= 128) continue;
        const bool excepted = std::any_of(except.begin(), except.end(), [&](const Rect& e) {
          return x + 2 >= e.x0 && x < e.x1 + 2 && y + 2 >= e.y0 && y < e.y1 + 2;
        });
        dark += !excepted;
      }
  return dark;
}

// Rectangles grown by `by` units each way, to take in the edges a scan
// blurs.
std::vector<Rect> Grown(std::vector<Rect> rects, uint32_t by) {
  for (Rect& r : rects) r.x0 = r.x0 > by ? r.x0 - by : 0, r.y0 = r.y0 > by ? r.y0 - by : 0, r.x1 += by, r.y1 += by;
  return rects;
}

TEST_F(CleanupEndToEnd, DespeckleRemovesTheNoiseAndKeepsTheText) {
  SheetFeatures f;
  f.speckles = 40;
  const FeatureSheet sheet = SheetOf(f);
  const std::vector<Rect> text = sheet.part(1, 0, SheetPart::Text), specks = sheet.part(1, 0, SheetPart::Speckle);
  ASSERT_GT(specks.size(), 500u);
  const std::string device = std::string("ZOD50,sheets=1,paper=FFFFFF,speckles=40,") + kSheetKey;
  const std::vector<Pnm> before = Scan(device, {"--mode", "Lineart"});
  const std::vector<Pnm> after = Scan(device, {"--mode", "Lineart", "--despeckle=yes", "--despeckle-ratio", "1",
                                               "--despeckle-dotsnumber", "8"});
  ASSERT_EQ(before.size(), 1u);
  ASSERT_EQ(after.size(), 1u);
  const int dx = OffsetOf(before[0], text);
  const long ink_before = DarkOn(before[0], dx, Grown(text, 2)), ink_after = DarkOn(after[0], dx, Grown(text, 2));
  const long noise_before = DarkOn(before[0], dx, Grown(specks, 2)), noise_after = DarkOn(after[0], dx, Grown(specks, 2));
  ASSERT_GT(noise_before, 1000);
  EXPECT_LE(std::abs(ink_after - ink_before) * 50, ink_before) << ink_before << " -> " << ink_after;
  EXPECT_LE(noise_after * 50, noise_before) << noise_before << " -> " << noise_after;
  // The dots of the i's and the full stops are no larger than the specks,
  // but lie next to text and stay.
  const std::vector<Rect> dots = Grown(sheet.part(1, 0, SheetPart::TextDot), 1);
  const long dots_before = DarkOn(before[0], dx, dots), dots_after = DarkOn(after[0], dx, dots);
  ASSERT_GT(dots_before, 300);
  EXPECT_LE(std::abs(dots_after - dots_before) * 50, dots_before) << dots_before << " -> " << dots_after;
}

TEST_F(CleanupEndToEnd, FormLineRemovalRemovesTheRulesAndKeepsTheWriting) {
  SheetFeatures f;
  f.form = true;  // black rules
  const FeatureSheet sheet = SheetOf(f);
  const std::vector<Rect> rules = sheet.part(1, 0, SheetPart::FormLine), ink = sheet.part(1, 0, SheetPart::Ink);
  const std::string device = std::string("ZOD50,sheets=1,paper=FFFFFF,form=000000,") + kSheetKey;
  const std::vector<Pnm> before = Scan(device, {"--mode", "Lineart"});
  ASSERT_EQ(before.size(), 1u);
  const int dx = OffsetOf(before[0], rules);
  const long rules_before = DarkOn(before[0], dx, Grown(rules, 1), ink);
  const long ink_before = DarkOn(before[0], dx, Grown(ink, 1));
  ASSERT_GT(rules_before, 10000);
  struct Row {
    const char* mode;
    std::vector<std::string> extra;
  };
  for (const Row& row : {Row{"Form", {}}, Row{"Horizontal", {"--form-line-removal-line-length", "50"}}}) {
    SCOPED_TRACE(row.mode);
    std::vector<std::string> options = {"--mode", "Lineart", "--form-line-removal", row.mode};
    options.insert(options.end(), row.extra.begin(), row.extra.end());
    const std::vector<Pnm> after = Scan(device, options);
    ASSERT_EQ(after.size(), 1u);
    std::vector<Rect> gone = rules;
    if (std::string(row.mode) == "Horizontal")  // the upright rules stay
      gone.erase(std::remove_if(gone.begin(), gone.end(), [](const Rect& r) { return r.x1 - r.x0 < r.y1 - r.y0; }),
                 gone.end());
    const long gone_before = DarkOn(before[0], dx, Grown(gone, 1), ink);
    const long gone_after = DarkOn(after[0], dx, Grown(gone, 1), ink);
    const long ink_after = DarkOn(after[0], dx, Grown(ink, 1));
    EXPECT_LE(gone_after * 50, gone_before) << gone_before << " -> " << gone_after;
    EXPECT_LE(std::abs(ink_after - ink_before) * 50, ink_before) << ink_before << " -> " << ink_after;
  }
}

TEST_F(CleanupEndToEnd, ColourDropoutTakesARedGreenOrBlueFormAndKeepsTheInk) {
  SheetFeatures f;
  f.form = true;
  const FeatureSheet sheet = SheetOf(f);
  const std::vector<Rect> form = sheet.part(1, 0, SheetPart::FormLine), ink = sheet.part(1, 0, SheetPart::Ink);
  struct Row {
    const char* form;
    const char* colour;
    const char* mode;
  };
  const Row rows[] = {{"D02828", "Red", "Lineart"},   {"D02828", "Red", "Gray"}, {"D02828", "Auto", "Lineart"},
                      {"D02828", "Auto", "Gray"},     {"208C3C", "Green", "Lineart"},
                      {"2840C8", "Blue", "Lineart"}, {"2840C8", "Auto", "Gray"}};
  for (const Row& row : rows) {
    const std::string device = std::string("ZOD50,sheets=1,paper=FFFFFF,form=") + row.form + "," + kSheetKey;
    const std::vector<Pnm> before = Scan(device, {"--mode", "Lineart"});
    ASSERT_EQ(before.size(), 1u);
    const int dx = OffsetOf(before[0], ink);
    const long form_before = DarkOn(before[0], dx, Grown(form, 1), ink);
    const long ink_before = DarkOn(before[0], dx, Grown(ink, 1));
    ASSERT_GT(form_before, 10000) << "the rules are black without dropout";
    SCOPED_TRACE(testing::Message() << row.form << " form, " << row.colour << ", " << row.mode);
    // The advanced dropout is a choice for the primary colours; the
    // automatic colour always uses it.
    std::vector<std::string> options = {"--mode", row.mode, "--color-dropout", row.colour};
    if (std::string(row.colour) != "Auto") options.push_back("--adv-color-dropout=yes");
    const std::vector<Pnm> after = Scan(device, options);
    ASSERT_EQ(after.size(), 1u);
    const long form_after = DarkOn(after[0], dx, Grown(form, 1), ink);
    const long ink_after = DarkOn(after[0], dx, Grown(ink, 1));
    EXPECT_LE(form_after * 50, form_before) << form_before << " -> " << form_after;
    EXPECT_LE(std::abs(ink_after - ink_before) * 50, ink_before) << ink_before << " -> " << ink_after;
  }
}

// The spread of the green channel over the paper (every pixel away from
// the text), from its 1st to its 99th percentile.
int PaperSpread(const Pnm& p, int dx, const std::vector<Rect>& text) {
  std::vector<uint8_t> near_text(size_t(p.width) * p.height, 0);
  for (const Rect& r : Grown(text, 8))
    for (uint32_t y = r.y0; y < r.y1 && int(y) < p.height; ++y)
      for (uint32_t x = r.x0; x < r.x1; ++x)
        if (int(x) - dx >= 0 && int(x) - dx < p.width) near_text[size_t(y) * p.width + x - dx] = 1;
  std::vector<uint8_t> greens;
  for (int y = 0; y < p.height; y += 2)
    for (int x = 0; x < p.width; x += 2)
      if (!near_text[size_t(y) * p.width + x]) greens.push_back(uint8_t(Level(p, x, y)));
  std::sort(greens.begin(), greens.end());
  return greens[greens.size() * 99 / 100] - greens[greens.size() / 100];
}

TEST_F(CleanupEndToEnd, BackgroundSmoothingMakesATintedNoisyPaperEven) {
  SheetFeatures f;
  f.tinted = true;
  const FeatureSheet sheet = SheetOf(f);
  const std::vector<Rect> text = sheet.part(1, 0, SheetPart::Text);
  const std::string device = std::string("ZOD50,sheets=1,background=A08C50,noise=20,") + kSheetKey;
  const std::vector<Pnm> before = Scan(device, {"--mode", "Color"});
  ASSERT_EQ(before.size(), 1u);
  const int dx = OffsetOf(before[0], text);
  const long ink_before = DarkOn(before[0], dx, Grown(text, 2));
  ASSERT_GE(PaperSpread(before[0], dx, text), 25);
  const std::vector<Pnm> smooth = Scan(device, {"--mode", "Color", "--background-processing", "Smooth"});
  const std::vector<Pnm> removed = Scan(device, {"--mode", "Color", "--background-processing", "Removal",
                                                 "--background-processing-setting", "Auto"});
  for (const std::vector<Pnm>* after : {&smooth, &removed}) {
    ASSERT_EQ(after->size(), 1u);
    EXPECT_LE(PaperSpread((*after)[0], dx, text), 4);
    const long ink_after = DarkOn((*after)[0], dx, Grown(text, 2));
    EXPECT_LE(std::abs(ink_after - ink_before) * 50, ink_before) << ink_before << " -> " << ink_after;
  }
  // Removal with the automatic fill makes the paper white.
  EXPECT_GE(Level(removed[0], 100, 100), 250);
}

TEST_F(CleanupEndToEnd, PunchHolesShowingADarkBackingAreFilled) {
  // Three holes need a letter-length sheet; the backing is dark.
  SheetFeatures f;
  f.punchHoles = 3;
  const uint32_t length = 3300;
  const FeatureSheet sheet(f, kSheetWidth, length, 0xFFFFFF, nullptr);
  const std::vector<Rect> holes = sheet.part(1, 0, SheetPart::Hole), text = sheet.part(1, 0, SheetPart::Text);
  const std::string device = "ZOD50,sheets=1,paper=FFFFFF,punch_holes=3,inquiry.103=1C:1C:1C:1C:1C:1C,sheet=2550x3300";
  const std::vector<Pnm> before = Scan(device, {"--mode", "Gray", "-y", "279.4"});
  const std::vector<Pnm> after = Scan(device, {"--mode", "Gray", "-y", "279.4", "--punch-hole-removal=yes"});
  ASSERT_EQ(before.size(), 1u);
  ASSERT_EQ(after.size(), 1u);
  const int dx = OffsetOf(before[0], text);
  const long hole_before = DarkOn(before[0], dx, holes);
  ASSERT_GT(hole_before, 3 * 3000) << "three holes show the backing";
  EXPECT_EQ(DarkOn(after[0], dx, Grown(holes, 2)), 0);
  EXPECT_GE(Level(after[0], int(FeatureSheet::kHoleInset) - dx, int(length / 2)), 240) << "filled with paper";
  const long ink_before = DarkOn(before[0], dx, Grown(text, 2)), ink_after = DarkOn(after[0], dx, Grown(text, 2));
  EXPECT_EQ(ink_after, ink_before);
}

TEST_F(CleanupEndToEnd, PatchCodeSheetsOfEveryTypeAreLoggedInABatch) {
  // Six separator sheets, one of each type, among plain pages.
  const std::string device = std::string("ZOD50,sheets=8,paper=FFFFFF,patch=2:1/3:2/4:3/5:4/7:5/8:6,") + kSheetKey;
  const std::vector<Pnm> pages = Scan(device, {"--mode", "Gray", "--patch-code-detection=yes"});
  EXPECT_EQ(pages.size(), 8u) << "the separator sheets are handed out too";
  const int sheets[6] = {2, 3, 4, 5, 7, 8};
  std::string want_patch, want_additional;
  for (int type = 1; type <= 6; ++type) {
    const std::string name = "Patch code " + std::to_string(type);
    want_patch += "Patch code Page Number: [ " + std::to_string(sheets[type - 1]) + " ], Type: [ " + name + " ]\n";
    want_additional += "PatchCodePageNumber : " + std::to_string(sheets[type - 1]) + "\nPatchCodeType : \"" + name +
                       "\"\n";
  }
  EXPECT_EQ(ReadText(home_ + "/PatchCode_kestova_ds.log"), want_patch + "Patch code Count: 6\n");
  EXPECT_EQ(ReadText(home_ + "/Additional_Scan_Result.log"),
            want_additional + "PatchCodeTotalCount : 6\nJobScanPages : 8\n");
}

}  // namespace
