/*
 * Turns 8-bit grey into a 1-bit image in place. DoHalftone first drives each sample to 0 or 255,
 * by a tiled 8x8 threshold pattern or by error diffusion, and GrayToBW then packs the samples into
 * bits and updates the image info.
 */
#include "pixel_conversions.h"

#include <algorithm>

#include "halftone_table.h"

namespace {

constexpr int kDiffusionFrom = 16;  // pattern numbers from here mean error diffusion

void OrderedDither(BYTE* data, const Image_Info& info, uint64_t stride, int pattern) {
  const BYTE* thresholds = HTTABLE + pattern * KS_HALFTONE_PATTERN_BYTES;
  for (DWORD y = 0; y < info.Height; ++y) {
    BYTE* row = data + y * stride;
    // The pattern repeats over the page: x = 10, y = 3 uses entry 26. A sample equal to its
    // threshold turns black.
    for (DWORD x = 0; x < info.Width; ++x) row[x] = row[x] > thresholds[(y % 8) * 8 + x % 8] ? 255 : 0;
  }
}

void AddShare(BYTE* pixel, int error, int weight) {
  *pixel = static_cast<BYTE>(std::clamp(*pixel + error * weight / 16, 0, 255));
}

// Floyd-Steinberg: the error of each pixel goes 7/16 right, 3/16 below
// left, 5/16 below and 1/16 below right, each share truncated on its own.
void ErrorDiffusion(BYTE* data, const Image_Info& info, uint64_t stride) {
  const DWORD w = info.Width, h = info.Height;
  for (DWORD y = 0; y < h; ++y) {
    BYTE* row = data + y * stride;
    BYTE* below = row + stride;
    const bool last_row = y + 1 == h;
    for (DWORD x = 0; x < w; ++x) {
      const int v = row[x];
      const int n = v >= 128 ? 255 : 0;
      // A sample of 100 becomes 0 with error 100: the right neighbour gains 43, those below 18, 31
      // and 6.
      const int e = v - n;
      const bool last_col = x + 1 == w;
      if (!last_col) AddShare(&row[x + 1], e, 7);
      if (!last_row) {
        if (x > 0) AddShare(&below[x - 1], e, 3);
        AddShare(&below[x], e, 5);
        if (!last_col) AddShare(&below[x + 1], e, 1);
      }
      row[x] = static_cast<BYTE>(n);
    }
  }
}

}  // namespace

int DoHalftone(BYTE* pData, Image_Info* pInfo, int number) {
  number = std::max(number, 0);
  const uint64_t stride = std::max<uint64_t>(pInfo->BytesPerLine, pInfo->Width);
  if (number < kDiffusionFrom)
    OrderedDither(pData, *pInfo, stride, number);
  else
    ErrorDiffusion(pData, *pInfo, stride);
  // Samples are now 0 or 255, so the threshold only packs them.
  return GrayToBW(pData, pInfo, 128);
}
