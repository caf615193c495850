// Colour matching end to end in the installed tree: "Photo" and "Mix" turn
// the page through the model's colour profile, which the installation put
// beside the backend. The expected page is the "None" scan of the same
// sheet sent through the same profile by LittleCMS here, then through the
// mode's tone curve.
#include <gtest/gtest.h>
#include <lcms2.h>

#include <cstdlib>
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

// The page through the profile to sRGB with `intent`, then the curve.
std::vector<uint8_t> Expected(const Pnm& none, cmsUInt32Number intent, const BYTE* curve) {
  const std::string profile = TestPrefix() + "/share/color/icc/kestova_ds/ZOD50.icc";
  cmsHPROFILE in = cmsOpenProfileFromFile(profile.c_str(), "r");
  cmsHPROFILE out = cmsCreate_sRGBProfile();
  std::vector<uint8_t> result(none.rgb.size());
  if (in && out) {
    cmsHTRANSFORM t = cmsCreateTransform(in, TYPE_RGB_8, out, TYPE_RGB_8, intent, 0);
    if (t) {
      cmsDoTransform(t, none.rgb.data(), result.data(), cmsUInt32Number(none.rgb.size() / 3));
      cmsDeleteTransform(t);
    }
  }
  if (in) cmsCloseProfile(in);
  if (out) cmsCloseProfile(out);
  for (uint8_t& v : result) v = curve[v];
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
  // Far from the unmatched page, and the profile's transform of it to
  // within rounding.
  EXPECT_GT(MeanDifference(matched.rgb, none.rgb), 4.0);
  EXPECT_LT(MeanDifference(matched.rgb, expected), 0.5);
  std::system(("rm -rf '" + dir + "'").c_str());
}

INSTANTIATE_TEST_SUITE_P(Installed, ColourMatch,
                         ::testing::Values(MatchCase{"Photo", INTENT_PERCEPTUAL, kPhotoCurve},
                                           MatchCase{"Mix", INTENT_ABSOLUTE_COLORIMETRIC, kMixCurve}),
                         [](const ::testing::TestParamInfo<MatchCase>& info) { return std::string(info.param.mode); });

}  // namespace
