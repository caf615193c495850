// The four exports of the colour library over one process-wide conversion.
#include <mutex>

#include "colour_conversion.h"
#include "colour_interface.h"

#define KS_COLOUR_EXPORT __attribute__((visibility("default")))

namespace {
// One lock covers all the exports, since the conversion has no locking of its own: a profile
// change must not delete the transform while another thread is converting with it.
std::mutex g_lock;
ColourConversion g_conversion;
uint32_t g_color_space = KS_ICC_UNKNOWN_COLOR_SPACE;
}  // namespace

extern "C" {

KS_COLOUR_EXPORT uint32_t KS_Icc_SetProfile(const char* profile_path, const char* output_profile_path,
                                            uint32_t intent, uint32_t format, uint32_t color_space) {
  std::lock_guard<std::mutex> lock(g_lock);
  // Reset first, so that each early return below reports failure. The caller's color_space is
  // stored and returned only once the transform is built; it does not influence the conversion.
  g_color_space = KS_ICC_UNKNOWN_COLOR_SPACE;
  if (!profile_path || format != KS_ICC_FORMAT_RGB || intent > KS_ICC_INTENT_ABSOLUTE) return g_color_space;
  if (!g_conversion.SetProfiles(profile_path, output_profile_path ? output_profile_path : "", intent))
    return g_color_space;
  g_color_space = color_space;
  return g_color_space;
}

KS_COLOUR_EXPORT int32_t KS_Icc_SetIntent(uint32_t intent, uint32_t format, uint32_t) {
  std::lock_guard<std::mutex> lock(g_lock);
  if (format != KS_ICC_FORMAT_RGB || intent > KS_ICC_INTENT_ABSOLUTE) return -1;
  // Fails until a profile pair has been set, because the rebuild needs both profiles open.
  return g_conversion.SetIntent(intent) ? 0 : -1;
}

KS_COLOUR_EXPORT int32_t KS_Icc_Adjust(double brightness, double contrast, double saturation,
                                       const uint8_t* curve_r, const uint8_t* curve_g, const uint8_t* curve_b,
                                       uint32_t entries) {
  std::lock_guard<std::mutex> lock(g_lock);
  // Needs no profile: the tables and saturation survive later profile changes and apply from the
  // next conversion on.
  g_conversion.SetAdjustments(brightness, contrast, saturation, curve_r, curve_g, curve_b, entries);
  return 0;
}

KS_COLOUR_EXPORT int32_t KS_Icc_Convert2(const uint8_t* src, uint8_t* dst, uint32_t pixels) {
  if (!src || !dst) return -1;
  std::lock_guard<std::mutex> lock(g_lock);
  return g_conversion.Convert(src, dst, pixels) ? 0 : -1;
}
}
