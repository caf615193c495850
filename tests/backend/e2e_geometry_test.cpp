// The image library's page geometry end to end: scanimage against the
// installed backend and emulated sheets that lie skewed, carry turned
// text, lie several on the glass, come as two sides to merge or as a book
// spread. Every figure is measured here, from the images scanimage wrote.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e_process.h"
#include "e2e_pnm.h"
#include "e2e_scan_folder.h"

namespace {

bool Ink(const Pnm& p, int x, int y) {
  const uint8_t* s = &p.rgb[(size_t(y) * p.width + x) * 3];
  return (s[0] + s[1] + s[2]) / 3 < 128;
}

// Centre of the ink in a box of the image.
struct Point {
  double x = NAN, y = NAN;
};
Point InkCentre(const Pnm& p, int x0, int y0, int x1, int y1) {
  double sx = 0, sy = 0, n = 0;
  for (int y = std::max(0, y0); y < std::min(p.height, y1); ++y)
    for (int x = std::max(0, x0); x < std::min(p.width, x1); ++x)
      if (Ink(p, x, y)) sx += x, sy += y, ++n;
  return n > 0 ? Point{sx / n, sy / n} : Point{};
}

// The skew left in a scanned test sheet, in degrees: the slant of the
// lines through its registration crosses (a box of 160/300 inch in each
// corner holds one cross and nothing else), top pair and bottom pair.
double ResidualSkew(const Pnm& p, int dpi) {
  const int box = 160 * dpi / 300;
  const Point tl = InkCentre(p, 0, 0, box, box), tr = InkCentre(p, p.width - box, 0, p.width, box);
  const Point bl = InkCentre(p, 0, p.height - box, box, p.height);
  const Point br = InkCentre(p, p.width - box, p.height - box, p.width, p.height);
  const double top = std::atan2(tr.y - tl.y, tr.x - tl.x), bottom = std::atan2(br.y - bl.y, br.x - bl.x);
  return (top + bottom) / 2 * 180 / M_PI;
}

struct ScanRun {
  ProcessResult result;
  std::vector<Pnm> images;
};

ScanRun Scan(const std::string& device, const std::vector<std::string>& args) {
  ScanRun run;
  const std::string dir = MakeFolder();
  if (dir.empty()) return run;
  std::vector<std::string> cmd = {"scanimage", "--batch=" + dir + "/p%d.pnm", "--format=pnm"};
  cmd.insert(cmd.end(), args.begin(), args.end());
  run.result = RunUnderEmulator(Devices(dir, {device}), cmd, {}, 300);
  for (const std::string& f : BatchFiles(dir)) {
    Pnm p;
    std::string why;
    if (ReadPnm(f, &p, &why)) run.images.push_back(std::move(p));
  }
  std::system(("rm -rf '" + dir + "'").c_str());
  return run;
}

// The image library's geometry options are offered (they are, once it loads).
::testing::AssertionResult OffersGeometry() { return ListsOption("ZOD50", "Auto Orientation"); }

constexpr int kDpi = 150;
int Pixels(double units) { return int(std::lround(units * kDpi / 300)); }

TEST(ScanimageGeometry, SkewedSheetsComeOutUpright) {
  ASSERT_TRUE(OffersGeometry());
  for (const char* skew : {"3", "7", "-12"}) {
    for (const char* mode : {"Gray", "Color"}) {
      SCOPED_TRACE(std::string(skew) + " degrees, " + mode);
      const ScanRun run = Scan(std::string("ZOD50,sheets=1,sheet=1800x2400,skew=") + skew,
                           {"--source", "ADF Front", "--mode", mode, "--resolution", std::to_string(kDpi)});
      ASSERT_NE(run.result.exit_code, -1) << run.result.output;
      ASSERT_EQ(run.images.size(), 1u) << run.result.output;
      const Pnm& p = run.images[0];
      EXPECT_NEAR(p.width, Pixels(1800), Pixels(1800) / 100.0);
      EXPECT_NEAR(p.height, Pixels(2400), Pixels(2400) / 100.0);
      const double residual = ResidualSkew(p, kDpi);
      std::printf("skew %s %s: %dx%d, residual %.3f degrees\n", skew, mode, p.width, p.height, residual);
      EXPECT_NEAR(residual, 0, 0.2);
    }
  }
}

TEST(ScanimageGeometry, SkewedSheetOnTheFlatbedComesOutUpright) {
  ASSERT_TRUE(OffersGeometry());
  const ScanRun run = Scan("ZOD50,sheet=1800x2400,skew=5",
                       {"--source", "Flatbed", "--mode", "Gray", "--resolution", std::to_string(kDpi)});
  ASSERT_EQ(run.images.size(), 1u) << run.result.output;
  EXPECT_NEAR(run.images[0].width, Pixels(1800), Pixels(1800) / 100.0);
  EXPECT_NEAR(run.images[0].height, Pixels(2400), Pixels(2400) / 100.0);
  EXPECT_NEAR(ResidualSkew(run.images[0], kDpi), 0, 0.2);
}

// Which way a scanned text page of the emulator stands, told by two
// figures of its own: the generated text fills the upper half of the page
// (the centre of its ink lies high up only when the page is upright or
// turned by a quarter), and its lines run across (the gaps between lines
// show in the row profile, not in the column profile) only when it is
// upright or upside down.
struct TextLayout {
  double ink_centre;  // height of the ink's centre, share of the height
  double row_gaps, column_gaps;
};

double GapShare(const std::vector<int>& profile) {
  size_t first = 0, last = profile.size();
  while (first < last && profile[first] == 0) ++first;
  while (last > first && profile[last - 1] == 0) --last;
  if (last <= first) return 0;
  int gaps = 0;
  for (size_t i = first; i < last; ++i) gaps += profile[i] == 0;
  return double(gaps) / double(last - first);
}

TextLayout LayoutOf(const Pnm& p) {
  std::vector<int> rows(size_t(p.height), 0), columns(size_t(p.width), 0);
  double sy = 0, n = 0;
  // A margin of a twentieth of each side leaves out what the crop kept of
  // the backing.
  for (int y = p.height / 20; y < p.height * 19 / 20; ++y)
    for (int x = p.width / 20; x < p.width * 19 / 20; ++x)
      if (Ink(p, x, y)) ++rows[size_t(y)], ++columns[size_t(x)], sy += y, ++n;
  return {n > 0 ? sy / n / p.height : NAN, GapShare(rows), GapShare(columns)};
}

TEST(ScanimageGeometry, AutoOrientationSetsTurnedTextPagesUpright) {
  ASSERT_TRUE(OffersGeometry());
  for (const char* turn : {"90", "180", "270", "0"}) {
    SCOPED_TRACE(std::string("turned ") + turn);
    const ScanRun run = Scan(std::string("ZOD50,sheets=2,page=text,sheet=1700x2200,turn=") + turn,
                         {"--source", "ADF Front", "--mode", "Gray", "--resolution", "100", "--rotate",
                          "Auto Orientation", "--auto-orientation-mode", "Full text"});
    ASSERT_EQ(run.images.size(), 2u) << run.result.output;
    for (unsigned i = 0; i < 2; ++i) {
      SCOPED_TRACE(i + 1);
      const Pnm& p = run.images[i];
      EXPECT_LT(p.width, p.height) << "portrait again";
      const TextLayout t = LayoutOf(p);
      EXPECT_LT(t.ink_centre, 0.45) << "the text at the top";
      EXPECT_GT(t.row_gaps, 2 * t.column_gaps + 0.05) << "lines across";
    }
  }
}

TEST(ScanimageGeometry, ThreeDocumentsOnTheGlassGiveThreeImages) {
  ASSERT_TRUE(OffersGeometry());
  // Sizes and centres in 1/300 inch, in reading order.
  struct Doc {
    int width, length;
  };
  const Doc docs[] = {{900, 600}, {700, 1000}, {1300, 800}};
  const ScanRun run = Scan("ZOD50,docs=900:600:600:500:4/700:1000:1750:700:-7/1300:800:1200:2300:2",
                       {"--source", "Flatbed", "--mode", "Color", "--resolution", std::to_string(kDpi),
                        "--flatbed-multi-crop=yes"});
  ASSERT_EQ(run.images.size(), 3u) << run.result.output;
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(run.images[i].width, Pixels(docs[i].width), Pixels(docs[i].width) / 100.0 + 1);
    EXPECT_NEAR(run.images[i].height, Pixels(docs[i].length), Pixels(docs[i].length) / 100.0 + 1);
  }
}

TEST(ScanimageGeometry, MergedSidesMakeOneImageOfBoth) {
  ASSERT_TRUE(OffersGeometry());
  struct Case {
    const char* mode;
    double width, height;  // in sheets
  };
  for (const Case& c : {Case{"Merge Horizontally", 2, 1}, Case{"Merge Vertically (Backside Flip)", 1, 2}}) {
    SCOPED_TRACE(c.mode);
    const ScanRun run = Scan("ZOD50,sheets=2,sheet=1800x2400", {"--source", "Merge Two Sides", "--merge-two-sides-mode",
                                                           c.mode, "--mode", "Gray", "--resolution", "100"});
    ASSERT_EQ(run.images.size(), 2u) << "one image per sheet\n" << run.result.output;
    for (const Pnm& p : run.images) {
      EXPECT_NEAR(p.width, 600 * c.width, 6 * c.width);
      EXPECT_NEAR(p.height, 800 * c.height, 8 * c.height);
    }
  }
}

// How far the text lines next to the spine sit below those far from it,
// in pixels: the row ink profiles of a strip by the spine and of a strip
// far out on the same page, the shift that matches them best.
double SpineSag(const Pnm& p) {
  const auto profile = [&](int x0, int x1) {
    std::vector<double> rows(size_t(p.height), 0);
    for (int y = 0; y < p.height; ++y)
      for (int x = x0; x < x1; ++x) rows[size_t(y)] += Ink(p, x, y);
    return rows;
  };
  const int spine = p.width / 2, strip = p.width / 30;
  const std::vector<double> near = profile(spine - p.width / 20 - strip, spine - p.width / 20);
  const std::vector<double> far = profile(p.width / 8, p.width / 8 + strip);
  int best_shift = 0;
  double best = -1;
  for (int shift = -p.height / 10; shift <= p.height / 10; ++shift) {
    double sum = 0;
    for (int y = 0; y < p.height; ++y) {
      const int yy = y + shift;
      if (yy >= 0 && yy < p.height) sum += far[size_t(y)] * near[size_t(yy)];
    }
    if (sum > best) best = sum, best_shift = shift;
  }
  return best_shift;
}

TEST(ScanimageGeometry, BookScanCorrectionStraightensTheLinesNearTheSpine) {
  ASSERT_TRUE(OffersGeometry());
  const std::string device = "ZOD50,page=book,sheet=2400x1700";
  const std::vector<std::string> args = {"--source", "Flatbed", "--mode", "Gray", "--resolution", std::to_string(kDpi)};
  std::vector<std::string> corrected = args;
  corrected.push_back("--book-scan-correction=yes");
  const ScanRun before = Scan(device, args), after = Scan(device, corrected);
  ASSERT_EQ(before.images.size(), 1u) << before.result.output;
  ASSERT_EQ(after.images.size(), 1u) << after.result.output;
  const double sag_before = SpineSag(before.images[0]), sag_after = SpineSag(after.images[0]);
  std::printf("lines by the spine sag %.0f pixels before the correction, %.0f after\n", sag_before, sag_after);
  // The emulated spread sags by about 0.09 inch at the strip by the spine.
  EXPECT_GT(sag_before, 0.06 * kDpi);
  EXPECT_LT(std::fabs(sag_after), sag_before / 3) << "before " << sag_before << ", after " << sag_after;
}

}  // namespace
