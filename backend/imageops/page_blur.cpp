/*
 * Blurs an 8- or 24-bit page in place, choosing by intensity: 7 and above go to BoxBlurInPlace,
 * lower ones through DoBlur into a separate buffer.
 */
#include "page_blur.h"

#include <cstdlib>
#include <cstring>

#include "box_blur.h"
#include "filters.h"

namespace {
constexpr BYTE kBoxIntensity = 7;  // the 4x4 box, which runs in place
}

KsStatus BlurPage(BYTE* image, const Image_Info& info, BYTE intensity) {
  if (info.BitsPerPixel != 8 && info.BitsPerPixel != 24) return SANE_STATUS_GOOD;
  if (intensity >= kBoxIntensity) return BoxBlurInPlace(image, info) ? SANE_STATUS_GOOD : SANE_STATUS_NO_MEM;
  const uint64_t size = uint64_t{info.Height} * info.BytesPerLine;
  auto* temp = static_cast<BYTE*>(std::calloc(size ? size : 1, 1));
  if (!temp) return SANE_STATUS_NO_MEM;
  // The page is overwritten only after DoBlur returns 0.
  if (DoBlur(temp, image, intensity, &info) == 0) std::memcpy(image, temp, size);
  std::free(temp);
  return SANE_STATUS_GOOD;
}
