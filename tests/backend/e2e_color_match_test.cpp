// Colour matching end to end in the installed tree: "Photo" and "Mix" turn
// the page through the mode's tone curve and then the model's colour
// profile, which the installation put beside the backend. The expected page
// is the "None" scan of the same sheet sent through the curve and then the
// same profile by LittleCMS here. On a neutral ramp, with the options as
// they come, the emulated sensor's profile leaves "Photo" close to "None"
// and "Mix" close to it in the shadows.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "e2e_pnm.h"
#include "e2e_process.h"
#include "e2e_scan_folder.h"
#include "output/color_match_curves.h"

namespace {

// The backend's default tone curve comes after the colour matching; an
// identity tone table leaves the matching alone in the output.
Pnm ScanColour(const std::string& dir, const std::string& match) {
  const std::string file = dir + "/" + match + ".pnm";
  const ProcessResult r = RunUnderEmulator(
      Devices(dir, {"ZOD50"}),
      {"scanimage", "-o", file, "--format=pnm", "--source", "Flatbed", "--mode", "Color", "--resolution", "100",
       "--autocropdeskew=no", "-l", "20", "-t", "20", "-x", "60", "-y", "60", "--gamma-table", "[0]0-[255]255", "--color-match-type", match},
      {}, 120);
  Pnm p;
  std::string why;
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(ReadPnm(file, &p, &why)) << why << "\n" << r.output;
  return p;
}

// The page through the curve, then the profile to sRGB with `intent`.
std::vector<uint8_t> Expected(const Pnm& none, cmsUInt32Number intent, const BYTE* curve) {
  std::vector<uint8_t> curved(none.rgb);
  for (uint8_t& v : curved) v = curve[v];
  const std::string profile = TestPrefix() + "/share/color/icc/kestova_ds/ZOD50.icc";
  cmsHPROFILE in = cmsOpenProfileFromFile(profile.c_str(), "r");
  cmsHPROFILE out = cmsCreate_sRGBProfile();
  std::vector<uint8_t> result(none.rgb.size());
  if (in && out) {
    cmsHTRANSFORM t = cmsCreateTransform(in, TYPE_RGB_8, out, TYPE_RGB_8, intent, 0);
    if (t) {
      cmsDoTransform(t, curved.data(), result.data(), cmsUInt32Number(curved.size() / 3));
      cmsDeleteTransform(t);
    }
  }
  if (in) cmsCloseProfile(in);
  if (out) cmsCloseProfile(out);
  return result;
}

double MeanDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 1e9;
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(b[i]));
  return sum / double(a.size());
}

struct MatchCase {
  const char* mode;
  cmsUInt32Number intent;
  const BYTE* curve;
};

void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.mode; }

class ColourMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(ColourMatch, TurnsThePageThroughTheInstalledProfile) {
  const MatchCase c = GetParam();
  const std::string dir = MakeFolder();
  ASSERT_FALSE(dir.empty());
  const Pnm none = ScanColour(dir, "None");
  const Pnm matched = ScanColour(dir, c.mode);
  ASSERT_EQ(matched.width, none.width);
  ASSERT_EQ(matched.height, none.height);
  ASSERT_FALSE(none.rgb.empty());
  const std::vector<uint8_t> expected = Expected(none, c.intent, c.curve);
  // The curve and the profile's transform of the unmatched page to within
  // rounding, and closer to that than the unmatched page is.
  const double off = MeanDifference(matched.rgb, expected);
  EXPECT_LT(off, 0.5);
  EXPECT_GT(MeanDifference(none.rgb, expected), off + 0.5);
  std::system(("rm -rf '" + dir + "'").c_str());
}

INSTANTIATE_TEST_SUITE_P(Installed, ColourMatch,
                         ::testing::Values(MatchCase{"Photo", INTENT_PERCEPTUAL, kPhotoCurve},
                                           MatchCase{"Mix", INTENT_ABSOLUTE_COLORIMETRIC, kMixCurve}),
                         [](const ::testing::TestParamInfo<MatchCase>& info) { return std::string(info.param.mode); });

// A neutral ramp, 0 at the left to 255 at the right, as a page image for the
// emulated sensor.
std::string WriteRamp(const std::string& dir) {
  const int width = 2560, height = 600;
  const std::string path = dir + "/ramp.ppm";
  std::ofstream out(path, std::ios::binary);
  out << "P6\n" << width << " " << height << "\n255\n";
  std::string line;
  for (int x = 0; x < width; ++x) line.append(3, char(x * 256 / width));
  for (int y = 0; y < height; ++y) out << line;
  return path;
}

// The middle line of the ramp scanned with the options as they come but
// the colour match.
std::vector<uint8_t> ScanRamp(const std::string& dir, const std::string& ramp, const std::string& match) {
  const std::string file = dir + "/ramp_" + match + ".pnm";
  const ProcessResult r =
      RunUnderEmulator(Devices(dir, {"ZOD50,sheets=1,front_image=" + ramp}),
                       {"scanimage", "-o", file, "--format=pnm", "--source", "ADF Front", "--mode", "Color",
                        "--resolution", "100", "--color-match-type", match},
                       {}, 120);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  Pnm p;
  std::string why;
  EXPECT_TRUE(ReadPnm(file, &p, &why)) << why << "\n" << r.output;
  if (p.height == 0) return {};
  const size_t row = size_t(p.height / 2) * size_t(p.width) * 3;
  return std::vector<uint8_t>(p.rgb.begin() + long(row), p.rgb.begin() + long(row + size_t(p.width) * 3));
}

struct RampLimit {
  const char* mode;
  int below;    // levels of the unmatched ramp under this ...
  int lighter;  // ... grow lighter by at most this much
  int darker;   // ... and darker by at most this much
  double mean;  // and all of them move by this much on average
};

void PrintTo(const RampLimit& c, std::ostream* os) { *os << c.mode; }

class ColourMatchRamp : public ::testing::TestWithParam<RampLimit> {};

// "Photo" keeps the ramp; "Mix" raises the contrast: its dark greys (text)
// grow no lighter, the deepest ones darker, the light ones whiter.
TEST_P(ColourMatchRamp, LeavesANeutralRampCloseToTheUnmatchedOne) {
  const RampLimit c = GetParam();
  const std::string dir = MakeFolder();
  ASSERT_FALSE(dir.empty());
  const std::string ramp = WriteRamp(dir);
  const std::vector<uint8_t> none = ScanRamp(dir, ramp, "None");
  const std::vector<uint8_t> matched = ScanRamp(dir, ramp, c.mode);
  ASSERT_EQ(matched.size(), none.size());
  ASSERT_FALSE(none.empty());
  int lighter = 0, darker = 0;
  for (size_t i = 0; i < none.size(); ++i) {
    if (none[i] >= c.below) continue;
    lighter = std::max(lighter, int(matched[i]) - int(none[i]));
    darker = std::max(darker, int(none[i]) - int(matched[i]));
  }
  EXPECT_LE(lighter, c.lighter);
  EXPECT_LE(darker, c.darker);
  EXPECT_LT(MeanDifference(matched, none), c.mean);
  std::system(("rm -rf '" + dir + "'").c_str());
}

INSTANTIATE_TEST_SUITE_P(Installed, ColourMatchRamp,
                         ::testing::Values(RampLimit{"Photo", 256, 6, 6, 3.0},
                                           RampLimit{"Mix", 100, 6, 30, 20.0}),
                         [](const ::testing::TestParamInfo<RampLimit>& info) { return std::string(info.param.mode); });

}  // namespace
