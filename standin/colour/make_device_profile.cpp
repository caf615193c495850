// Writes the colour profile of an emulated scanner model: an RGB device
// space with sRGB primaries and a gamma-1.8 tone response, the kind of
// profile the colour matching of the backend expects under
// /usr/share/color/icc/kestova_ds/<model>.icc.
#include <lcms2.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s OUTPUT.icc DESCRIPTION\n", argv[0]);
    return 2;
  }
  cmsCIExyY white;
  cmsWhitePointFromTemp(&white, 6504);
  const cmsCIExyYTRIPLE primaries = {{0.6400, 0.3300, 1.0}, {0.3000, 0.6000, 1.0}, {0.1500, 0.0600, 1.0}};
  cmsToneCurve* curve = cmsBuildGamma(nullptr, 1.8);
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
