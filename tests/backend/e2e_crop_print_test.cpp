// Crop and deskew end to end never cut into what is printed: scanimage
// scans the emulators' generated sheets through the installed backend with
// the processing options as they come, and again with crop and deskew off;
// the cropped page must keep the ink of the uncropped one. Where the sheet
// shows against the backing, the page must still be cropped to the sheet.
// Every figure is measured here, from the images scanimage wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e_pnm.h"
#include "e2e_process.h"
#include "e2e_scan_folder.h"

namespace {

constexpr int kDarkBelow = 128;

int Level(const Pnm& p, int x, int y) {
  const uint8_t* s = &p.rgb[(size_t(y) * p.width + x) * 3];
  return (299 * s[0] + 587 * s[1] + 114 * s[2]) / 1000;
}

struct Box {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;  // x1, y1 exclusive
  int Width() const { return std::max(0, x1 - x0); }
  int Height() const { return std::max(0, y1 - y0); }
};

// The box around the pixels that `want` picks within `in`.
template <typename Pick>
Box BoxOf(const Pnm& p, const Box& in, Pick want) {
  Box b{in.x1, in.y1, in.x0, in.y0};
  for (int y = in.y0; y < in.y1; ++y)
    for (int x = in.x0; x < in.x1; ++x)
      if (want(Level(p, x, y))) b.x0 = std::min(b.x0, x), b.y0 = std::min(b.y0, y), b.x1 = std::max(b.x1, x + 1),
                                b.y1 = std::max(b.y1, y + 1);
  return b;
}

Box Whole(const Pnm& p) { return {0, 0, p.width, p.height}; }

// The print of a page: its dark pixels and their box.
struct Print {
  long dark = 0;
  Box box;
};

Print PrintIn(const Pnm& p, const Box& in) {
  Print print;
  print.box = BoxOf(p, in, [](int level) { return level < kDarkBelow; });
  for (int y = in.y0; y < in.y1; ++y)
    for (int x = in.x0; x < in.x1; ++x) print.dark += Level(p, x, y) < kDarkBelow;
  return print;
}

// The print on the paper of an uncropped page: the paper is the box of its
// light pixels (all of the page on a light backing), less a tenth of an
// inch and two pixels along its edges, where the automatic background
// setting fills over the shadow at a sheet's edge.
Print PrintOnPaper(const Pnm& p, int dpi) {
  Box paper = BoxOf(p, Whole(p), [](int level) { return level >= kDarkBelow; });
  const int edge = dpi / 10 + 2;
  paper = {paper.x0 + edge, paper.y0 + edge, paper.x1 - edge, paper.y1 - edge};
  return PrintIn(p, paper);
}

std::vector<Pnm> Scan(const std::string& device, const std::vector<std::string>& options, std::string* output) {
  std::vector<Pnm> pages;
  const std::string dir = MakeFolder();
  if (dir.empty()) return pages;
  std::vector<std::string> cmd = {"scanimage", "--batch=" + dir + "/p%d.pnm", "--format=pnm"};
  cmd.insert(cmd.end(), options.begin(), options.end());
  const ProcessResult r = RunUnderEmulator(Devices(dir, {device}), cmd, {}, 600);
  *output = r.output;
  for (const std::string& f : BatchFiles(dir)) {
    Pnm p;
    std::string why;
    if (ReadPnm(f, &p, &why)) pages.push_back(std::move(p));
  }
  std::system(("rm -rf '" + dir + "'").c_str());
  return pages;
}

struct Case {
  const char* what;
  std::string device;
  std::vector<std::string> options;
  int dpi;
  // The sheet in pixels when it shows against the backing and the page
  // must be cropped to it; 0 when the page may be anything that keeps the print.
  int sheet_width, sheet_height;
  // The share of the uncropped page's dark pixels the page must keep (0:
  // not measured) and how far its print's box may fall short, in pixels.
  double ink;
  int box_slack;
  // The sheet scanned for reference, when it is not the same one.
  std::string reference_device;
};

TEST(ScanimageCrop, NeverCutsIntoThePrint) {
  ASSERT_TRUE(ListsOption("ZOD50", "Auto Orientation"));
  const std::vector<std::string> form_grey = {"--source", "ADF Front", "--mode", "Gray", "--color-dropout", "Red",
                                              "--resolution", "150"};
  const Case cases[] = {
      // White paper on the white lid: no edge to find.
      {"multifunction flatbed, white sheet on the white lid", "KG20", {"--source", "Flatbed"}, 300, 0, 0, 0.98, 2, ""},
      // In the red channel the cream paper reads as the light-grey backing.
      {"red form dropped to grey, as wide as the feeder", "ZOD50,sheets=1,form=D02020,sheet=2550x3300", form_grey, 150,
       0, 0, 0.98, 2, ""},
      {"red form dropped to grey, narrower than the feeder", "ZOD50,sheets=1,form=D02020,sheet=2000x3000", form_grey,
       150, 1000, 1500, 0.98, 2, ""},
      // Uncropped, the device's dropout leaves the rules for the
      // binarization to find: only the crop is measured.
      {"red form dropped to black and white",
       "ZOD50,sheets=1,form=D02020,sheet=2000x3000",
       {"--source", "ADF Front", "--mode", "Lineart", "--color-dropout", "Red", "--resolution", "150"},
       150, 1000, 1500, 0, 0, ""},
      {"test sheet on the dark backing",
       "ZOD50,sheets=1,sheet=1800x2400,inquiry.103=1C:1C:1C",
       {"--source", "ADF Front", "--mode", "Gray", "--resolution", "150"},
       150, 900, 1200, 0.98, 2, ""},
      // Measured against the same sheet unturned: turning twice (on the
      // feeder, then back) resamples the strokes, and the unturned sheet's
      // print may reach into the band along the edge that the automatic
      // background fills.
      {"skewed test sheet",
       "ZOD50,sheets=1,sheet=1800x2400,skew=7",
       {"--source", "ADF Front", "--resolution", "150"},
       150, 900, 1200, 0.85, 2 * (150 / 10 + 2), "ZOD50,sheets=1,sheet=1800x2400"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string out, ref_out;
    const std::vector<Pnm> cropped = Scan(c.device, c.options, &out);
    std::vector<std::string> off = c.options;
    off.push_back("--autocropdeskew=no");
    const std::vector<Pnm> whole = Scan(c.reference_device.empty() ? c.device : c.reference_device, off, &ref_out);
    ASSERT_EQ(cropped.size(), 1u) << out;
    ASSERT_EQ(whole.size(), 1u) << ref_out;
    const Pnm& p = cropped[0];
    const Print want = PrintOnPaper(whole[0], c.dpi);
    const Print got = PrintIn(p, Whole(p));
    std::printf("%s: %dx%d, %ld of %ld dark pixels, print %dx%d of %dx%d\n", c.what, p.width, p.height, got.dark,
                want.dark, got.box.Width(), got.box.Height(), want.box.Width(), want.box.Height());
    if (c.ink > 0) {
      ASSERT_GT(want.dark, 1000) << "the sheet carries print";
      EXPECT_GE(got.dark, want.dark * c.ink) << "ink lost";
      EXPECT_GE(got.box.Width(), want.box.Width() - c.box_slack) << "the print's box cut";
      EXPECT_GE(got.box.Height(), want.box.Height() - c.box_slack) << "the print's box cut";
    }
    if (c.sheet_width > 0) {
      EXPECT_NEAR(p.width, c.sheet_width, c.sheet_width / 100.0 + 1) << "cropped to the sheet";
      EXPECT_NEAR(p.height, c.sheet_height, c.sheet_height / 100.0 + 1) << "cropped to the sheet";
    }
  }
}

}  // namespace
