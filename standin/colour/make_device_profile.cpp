// Writes the colour profile of an emulated scanner model, the kind of
// profile the colour matching of the backend expects under
// /usr/share/color/icc/kestova_ds/<model>.icc.
//
// The emulated sensors deliver the page as it is: its sRGB values. The
// colour matching's tone curves ("Photo", "Mix") raise every level to about
// the power 1/1.8 before the profile is applied, the encoding the maker's
// profiles take their device values in. So the device space here has
// sRGB's primaries and white, and a tone response that undoes gamma 1.8
// first and sRGB's own curve second: a neutral page comes back through
// the curve and the profile close to the levels it had.
#include <lcms2.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr double kCurveGamma = 1.8;
constexpr int kEntries = 4096;

double SrgbToLinear(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

cmsToneCurve* DeviceResponse() {
  std::vector<cmsUInt16Number> table(kEntries);
  for (int i = 0; i < kEntries; ++i) {
    const double device = double(i) / (kEntries - 1);
    const double linear = SrgbToLinear(std::pow(device, kCurveGamma));
    table[i] = cmsUInt16Number(std::lround(std::fmin(1.0, linear) * 65535.0));
  }
  return cmsBuildTabulatedToneCurve16(nullptr, kEntries, table.data());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s OUTPUT.icc DESCRIPTION\n", argv[0]);
    return 2;
  }
  cmsCIExyY white;
  cmsWhitePointFromTemp(&white, 6504);
  const cmsCIExyYTRIPLE primaries = {{0.6400, 0.3300, 1.0}, {0.3000, 0.6000, 1.0}, {0.1500, 0.0600, 1.0}};
  cmsToneCurve* curve = DeviceResponse();
  if (!curve) return 1;
  cmsToneCurve* curves[3] = {curve, curve, curve};
  cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
  cmsFreeToneCurve(curve);
  if (!profile) return 1;
  cmsMLU* description = cmsMLUalloc(nullptr, 1);
  cmsMLUsetASCII(description, "en", "US", argv[2]);
  cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
  cmsMLUfree(description);
  const bool ok = cmsSaveProfileToFile(profile, argv[1]);
  cmsCloseProfile(profile);
  return ok ? 0 : 1;
}
