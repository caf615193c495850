// The colour conversion on LittleCMS with real profiles written for the test.
#include <gtest/gtest.h>
#include <lcms2.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "colour_conversion.h"

namespace {

// An RGB profile with sRGB primaries and a linear tone curve.
std::string WriteLinearRgbProfile() {
  // mkstemp overwrites the X's in place, so the name has to be in a writable array.
  char path[] = "/tmp/ks_linear_XXXXXX";
  const int fd = mkstemp(path);
  // Only the unique name is needed, since LittleCMS opens the file again by path. The file stays
  // on disk until the caller unlinks it.
  close(fd);
  cmsCIExyY white;
  cmsWhitePointFromTemp(&white, 6504);
  const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
  cmsToneCurve* linear = cmsBuildGamma(nullptr, 1.0);
  cmsToneCurve* curves[3] = {linear, linear, linear};
  cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsSaveProfileToFile(p, path);
  cmsCloseProfile(p);
  // All three channels point at this one curve, so it is freed once.
  cmsFreeToneCurve(linear);
  return path;
}

// With a linear input curve, 128 stands for 128/255 = 0.502 of full light. The sRGB encoding gives
// 1.055 * 0.502^(1/2.4) - 0.055 = 0.737, which is level 188. Black stays 0.
TEST(ColourConversion, LinearInputBrightensMidGreyInSrgb) {
  const std::string profile = WriteLinearRgbProfile();
  ColourConversion c;
  ASSERT_TRUE(c.SetProfiles(profile, "", 0));
  uint8_t line[6] = {128, 128, 128, 0, 0, 0};
  ASSERT_TRUE(c.Convert(line, line, 2));  // in place
  EXPECT_NEAR(line[0], 188, 2);
  EXPECT_NEAR(line[1], 188, 2);
  EXPECT_EQ(line[3], 0);
  unlink(profile.c_str());
}

TEST(ColourConversion, CurvesApplyAfterTheTransform) {
  const std::string profile = WriteLinearRgbProfile();
  ColourConversion c;
  ASSERT_TRUE(c.SetProfiles(profile, "", 3));
  uint8_t invert[256];
  for (int i = 0; i < 256; ++i) invert[i] = static_cast<uint8_t>(255 - i);
  c.SetAdjustments(0, 0, 0, invert, invert, invert, 256);
  uint8_t px[3] = {255, 255, 255};
  ASSERT_TRUE(c.Convert(px, px, 1));
  // The table maps 255 to 0 and 253 to 2, so the bound leaves two levels for rounding.
  EXPECT_LE(px[0], 2);
  unlink(profile.c_str());
}

// After a failed SetProfiles, the later calls report failure too and the caller's pixel keeps its
// value.
TEST(ColourConversion, MissingProfileSetsNothingUp) {
  ColourConversion c;
  EXPECT_FALSE(c.SetProfiles("/nonexistent/profile.icc", "", 0));
  uint8_t px[3] = {1, 2, 3};
  EXPECT_FALSE(c.Convert(px, px, 1));
  EXPECT_FALSE(c.SetIntent(0));
  EXPECT_EQ(px[0], 1);
}

}  // namespace
