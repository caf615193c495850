/*
 * Works out a page's geometry at the target resolution and picks who writes the pixels:
 * ReduceImage below the source resolution, EnlargeImage above it, neither when the two are equal.
 * The caller's Image_Info is replaced only after the pixel work, because both helpers still need
 * the old geometry.
 */
#include "scan/resolution/resolution_change.h"

#include <cstdlib>
#include <cstring>

#include "scan/resolution/image_reduction.h"
#include "scan/resolution/image_enlargement.h"
#include "sanei/sanei_debug.h"

namespace {

void LogInfo(const char* when, const Image_Info& info) {
  DBG(3, "%s: Width = %u, Height = %u, BytesPerLine = %u, BitsPerPixel = %u, Resolution = %u\n", when,
      static_cast<unsigned>(info.Width), static_cast<unsigned>(info.Height), static_cast<unsigned>(info.BytesPerLine),
      static_cast<unsigned>(info.BitsPerPixel), static_cast<unsigned>(info.Resolution));
}

// Truncates, with the product in 64 bits so that it cannot wrap: 2551 pixels from 300 to 200 dpi
// give 1700. A source resolution of 0 gives 0.
DWORD Scaled(DWORD length, WORD from, WORD to) {
  return from ? static_cast<DWORD>(uint64_t{to} * length / from) : 0;
}

}  // namespace

DWORD ResizedBytesPerLine(DWORD width, WORD bits_per_pixel) {
  return bits_per_pixel == 1 ? (width + 7) / 8 : static_cast<DWORD>(uint64_t{width} * bits_per_pixel / 8);
}

void AlterImageResolution(const BYTE* src, BYTE* dst, Image_Info* info, WORD target_resolution) {
  DBG(3, "=>AlterImageResolution(), Src : %d, Dest : %d\n", info->Resolution, target_resolution);
  LogInfo("before", *info);
  Image_Info out = *info;
  out.Width = Scaled(info->Width, info->Resolution, target_resolution);
  out.Height = Scaled(info->Height, info->Resolution, target_resolution);
  out.Resolution = target_resolution;
  out.BytesPerLine = ResizedBytesPerLine(out.Width, info->BitsPerPixel);
  // The height ReduceImage returns replaces the computed one, so a failed reduction shows as
  // height 0.
  if (target_resolution < info->Resolution)
    out.Height = ReduceImage(src, dst, *info, out.Width, out.Height);
  else if (target_resolution > info->Resolution)
    EnlargeImage(src, dst, *info, out);
  *info = out;
  LogInfo("after", *info);
}
