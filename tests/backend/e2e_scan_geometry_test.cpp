// Scan windows end to end: windows that touch the edges of the scan area
// at every resolution, and line-art pages whose width is not a multiple of
// eight.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "e2e_pnm.h"
#include "e2e_process.h"
#include "e2e_scan_folder.h"

namespace {

// The emulated ZOD50's areas: flatbed 2550 x 3508, feeder 2550 x 4200 in
// 1/300 inch, as its inquiry profile gives them.
constexpr double kAreaWidthMm = 2550 / 300.0 * 25.4;
constexpr double kFlatbedLengthMm = 3508 / 300.0 * 25.4;
constexpr double kFeederLengthMm = 4200 / 300.0 * 25.4;

struct Window {
  const char* edge;
  double left, top, width, length;  // millimetres; negative left or top: that far from the far edge
};

// Windows of about 30 mm, one at each edge and corner of the area.
const Window kWindows[] = {
    {"left and top", 0, 0, 30, 30},
    {"right", -65.9, 40, 65.9, 20},
    {"bottom", 20, -30.2, 40, 30.2},
    {"right and bottom", -30.5, -25.3, 30.5, 25.3},
};
const int kResolutions[] = {75, 100, 150, 200, 300, 600};

std::string Millimetres(double mm) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", mm);
  return text;
}

struct EdgeCase {
  const char* source;
  double length_mm;
};

void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.source; }

class WindowAtTheEdge : public ::testing::TestWithParam<EdgeCase> {};

// Rounding the window to whole pixels must keep it inside the area: the
// device refuses a window that ends a unit past the edge.
TEST_P(WindowAtTheEdge, IsScannedAtEveryResolution) {
  const EdgeCase c = GetParam();
  const std::string dir = MakeFolder();
  ASSERT_FALSE(dir.empty());
  const bool feeder = std::string(c.source) != "Flatbed";
  for (const Window& w : kWindows) {
    for (int dpi : kResolutions) {
      SCOPED_TRACE(std::string(w.edge) + " at " + std::to_string(dpi) + " dpi");
      const double left = w.left < 0 ? kAreaWidthMm + w.left : w.left;
      const double top = w.top < 0 ? c.length_mm + w.top : w.top;
      const std::string file = dir + "/w.pnm";
      std::remove(file.c_str());
      const std::vector<std::string> cmd = {
          "scanimage", "-o", file, "--format=pnm", "--source", c.source, "--mode", "Gray", "--autocropdeskew=no",
          "--resolution", std::to_string(dpi), "-l", Millimetres(left), "-t", Millimetres(top),
          "-x", Millimetres(w.width), "-y", Millimetres(w.length)};
      // Feeder sheets as long as the area, so that the window lies on paper.
      const std::string device = feeder ? "ZOD50,sheets=1,sheet=2550x4200" : "ZOD50";
      const ProcessResult r = RunUnderEmulator(Devices(dir, {device, "--strict"}), cmd, {}, 120);
      ASSERT_NE(r.exit_code, -1) << "scanimage hung:\n" << r.output;
      EXPECT_EQ(r.exit_code, 0) << r.output;
      EXPECT_TRUE(LinesWith(r.output, "window refused").empty()) << r.output;
      Pnm p;
      std::string why;
      ASSERT_TRUE(ReadPnm(file, &p, &why)) << why << "\n" << r.output;
      // The pixel bound of the device may take up to 8 pixels off the width.
      const double width_px = w.width / 25.4 * dpi, length_px = w.length / 25.4 * dpi;
      EXPECT_LE(p.width, std::lround(width_px) + 1);
      EXPECT_GE(p.width, std::lround(width_px) - 9);
      EXPECT_NEAR(p.height, length_px, 2);
    }
  }
  std::system(("rm -rf '" + dir + "'").c_str());
}

INSTANTIATE_TEST_SUITE_P(ZOD50, WindowAtTheEdge,
                         ::testing::Values(EdgeCase{"Flatbed", kFlatbedLengthMm},
                                           EdgeCase{"ADF Front", kFeederLengthMm}),
                         [](const ::testing::TestParamInfo<EdgeCase>& info) {
                           return std::string(info.param.source[0] == 'F' ? "Flatbed" : "Feeder");
                         });

// With crop on (the default) a line-art page is cut to its sheet, whatever
// its width: every line holds (pixels + 7) / 8 bytes.
TEST(LineartCrop, SheetWhoseWidthIsNotAMultipleOfEightIsWhole) {
  const std::string dir = MakeFolder();
  ASSERT_FALSE(dir.empty());
  const std::string file = dir + "/lineart.pnm";
  // 2001 / 300 inch at 100 dpi: 667 pixels.
  const ProcessResult r =
      RunUnderEmulator(Devices(dir, {"ZOD50,sheets=1,sheet=2001x3000"}),
                       {"scanimage", "-o", file, "--format=pnm", "--source", "ADF Front", "--mode", "Lineart",
                        "--resolution", "100"},
                       {}, 120);
  ASSERT_NE(r.exit_code, -1) << "scanimage hung:\n" << r.output;
  EXPECT_EQ(r.exit_code, 0) << r.output;
  Pnm p;
  std::string why;
  ASSERT_TRUE(ReadPnm(file, &p, &why)) << why << "\n" << r.output;
  EXPECT_EQ(p.type, '4');
  EXPECT_NEAR(p.width, 667, 3);
  EXPECT_NE(p.width % 8, 0) << "the crop should keep the sheet's own width";
  EXPECT_NEAR(p.height, 1000, 3);
  std::system(("rm -rf '" + dir + "'").c_str());
}

// With the options as they come (crop on), each KG20 feeder page is its
// whole A4 sheet, not just the printed part of it: the sheet differs from
// the feeder's backing, as on the ZOD50.
TEST(Kg20Crop, DefaultOptionsCropEachSheetWhole) {
  const std::string dir = MakeFolder();
  ASSERT_FALSE(dir.empty());
  for (const char* source : {"ADF Front", "ADF Duplex"}) {
    SCOPED_TRACE(source);
    std::system(("rm -f '" + dir + "'/p*.pnm").c_str());
    const ProcessResult r = RunUnderEmulator(Devices(dir, {"KG20,sheets=2"}),
                                             {"scanimage", "--batch=" + dir + "/p%d.pnm", "--format=pnm", "--source",
                                              source, "--mode", "Gray", "--resolution", "150"},
                                             {}, 300);
    ASSERT_NE(r.exit_code, -1) << "scanimage hung:\n" << r.output;
    const std::vector<std::string> files = BatchFiles(dir);
    ASSERT_EQ(files.size(), std::string(source) == "ADF Duplex" ? 4u : 2u) << r.output;
    for (const std::string& file : files) {
      SCOPED_TRACE(file);
      Pnm p;
      std::string why;
      ASSERT_TRUE(ReadPnm(file, &p, &why)) << why;
      // A4 at 150 dpi: 1240 x 1754.
      EXPECT_NEAR(p.width, 1240, 4);
      EXPECT_NEAR(p.height, 1754, 4);
      // Paper reaches every corner, and the print (the label near the top
      // left) lies inside.
      int dark = 0;
      for (int y = 40; y < 120 && y < p.height; ++y)
        for (int x = 20; x < 500 && x < p.width; ++x) dark += p.rgb[(size_t(y) * p.width + x) * 3] < 100;
      EXPECT_GT(dark, 100);
      for (const auto& [x, y] : {std::pair<int, int>{5, 5}, {p.width - 6, 5}, {5, p.height - 6}, {p.width - 6, p.height - 6}})
        EXPECT_GT(p.rgb[(size_t(y) * p.width + x) * 3], 160) << x << ", " << y;
    }
  }
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
