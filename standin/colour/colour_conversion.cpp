/*
 * Converts 8-bit RGB pixels from a device profile to a target profile through LittleCMS.
 * SetProfiles opens both profiles and builds the transform that Convert needs; SetIntent rebuilds
 * it from the same open profiles. SetAdjustments does not depend on these: it folds curves,
 * contrast and brightness into one 256-entry table per channel, which Convert applies before the
 * transform, while saturation follows after it.
 */
#include "colour_conversion.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
uint8_t Clamp(double v) { return static_cast<uint8_t>(std::min(255.0, std::max(0.0, std::round(v)))); }
}  // namespace

ColourConversion::~ColourConversion() { Release(); }

void ColourConversion::Release() {
  if (transform_) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform_));
  if (input_) cmsCloseProfile(static_cast<cmsHPROFILE>(input_));
  if (output_) cmsCloseProfile(static_cast<cmsHPROFILE>(output_));
  transform_ = input_ = output_ = nullptr;
}

bool ColourConversion::BuildTransform() {
  if (transform_) cmsDeleteTransform(static_cast<cmsHTRANSFORM>(transform_));
  transform_ = cmsCreateTransform(static_cast<cmsHPROFILE>(input_), TYPE_RGB_8, static_cast<cmsHPROFILE>(output_),
                                  TYPE_RGB_8, intent_, 0);
  return transform_ != nullptr;
}

bool ColourConversion::SetProfiles(const std::string& input_path, const std::string& output_path,
                                   uint32_t intent) {
  Release();
  input_ = cmsOpenProfileFromFile(input_path.c_str(), "r");
  output_ = output_path.empty() ? cmsCreate_sRGBProfile() : cmsOpenProfileFromFile(output_path.c_str(), "r");
  intent_ = intent;
  // The input has to be an RGB profile because the transform reads TYPE_RGB_8; on failure Release
  // closes whichever profile did open.
  if (!input_ || !output_ || cmsGetColorSpace(static_cast<cmsHPROFILE>(input_)) != cmsSigRgbData ||
      !BuildTransform()) {
    Release();
    return false;
  }
  return true;
}

// A failed rebuild leaves no transform, so Convert refuses, but the profiles stay open and a later
// call can try again.
bool ColourConversion::SetIntent(uint32_t intent) {
  if (!input_ || !output_) return false;
  intent_ = intent;
  return BuildTransform();
}

void ColourConversion::SetAdjustments(double brightness, double contrast, double saturation, const uint8_t* r,
                                      const uint8_t* g, const uint8_t* b, uint32_t entries) {
  const uint8_t* curves[3] = {r, g, b};
  const double gain = 1.0 + contrast / 100.0;
  const double offset = brightness * 2.55;
  for (int c = 0; c < 3; ++c) {
    for (int i = 0; i < 256; ++i) {
      // A curve shorter than 256 entries repeats its last entry.
      const int v = curves[c] && entries > 0 ? curves[c][std::min<uint32_t>(i, entries - 1)] : i;
      // Contrast pivots on level 128 and brightness adds 2.55 levels a unit: at contrast 20 and
      // brightness 10, level 200 becomes 72 * 1.2 + 128 + 25.5 = 239.9, stored as 240.
      curve_[c][i] = Clamp((v - 128.0) * gain + 128.0 + offset);
    }
  }
  saturation_ = saturation;
  has_curves_ = true;
}

bool ColourConversion::Convert(const uint8_t* src, uint8_t* dst, uint32_t pixels) {
  if (!transform_) return false;
  // The tone curves take the device's levels into the encoding the profile
  // expects, so they come first, on a line of their own: source and
  // destination may be the same buffer.
  std::vector<uint8_t> line(static_cast<size_t>(pixels) * 3);
  for (size_t i = 0; i < line.size(); ++i) line[i] = has_curves_ ? curve_[i % 3][src[i]] : src[i];
  cmsDoTransform(static_cast<cmsHTRANSFORM>(transform_), line.data(), dst, pixels);
  if (saturation_ == 0) return true;
  const double s = 1.0 + saturation_ / 100.0;
  for (size_t p = 0; p < pixels; ++p) {
    uint8_t* px = dst + p * 3;
    // The luma must be taken before the loop overwrites the channels. At saturation 50, (200, 100,
    // 100) has a luma of 129.9 and becomes (235, 85, 85).
    const double y = 0.299 * px[0] + 0.587 * px[1] + 0.114 * px[2];
    for (int c = 0; c < 3; ++c) px[c] = Clamp(y + (px[c] - y) * s);
  }
  return true;
}
