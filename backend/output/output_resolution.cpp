#include "output_resolution.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "output_image.h"
#include "sanei/sanei_debug.h"
#include "scan/resolution/resolution_change.h"
#include "scan/worker/scan_buffers.h"

uint64_t ScaledImageBytes(const Image_Info& info, WORD target) {
  if (info.Resolution == 0) return 0;
  const uint64_t width = uint64_t{target} * info.Width / info.Resolution;
  const uint64_t height = uint64_t{target} * info.Height / info.Resolution;
  const uint64_t line = info.BitsPerPixel == 1 ? (width + 7) / 8 : width * info.BitsPerPixel / 8;
  // A reduction writes its lines at the source line length before it
  // narrows them.
  return height * std::max<uint64_t>(line, info.BytesPerLine);
}

KsStatus ChangeOutputResolution(Kestova_Scanner* s) {
  Image_Info& info = s->imageInfo;
  if (info.Resolution == s->nRealRes) return SANE_STATUS_GOOD;
  // A reduction runs in place: no copy of the page at its scanned size.
  if (s->nRealRes < info.Resolution) {
    AlterImageResolution(WorkingImage(s), WorkingImage(s), &info, s->nRealRes);
    s->ip_buffer.dwDataSize = ImageBytes(info);
    return SANE_STATUS_GOOD;
  }
  const uint64_t size = std::max(s->ip_buffer.dwDataSize, ImageBytes(info));
  BYTE* copy = static_cast<BYTE*>(std::calloc(size ? size : 1, 1));
  if (!copy) return SANE_STATUS_NO_MEM;
  DBG(3, "temp buffer size = %u\n", static_cast<unsigned>(size));
  std::memcpy(copy, s->ip_buffer.pBuffer, std::min(size, s->ip_buffer.dwBufferSize));
  // An enlarged page must fit the working buffer before it is written.
  const uint64_t scaled = ScaledImageBytes(info, s->nRealRes);
  if (scaled > s->ip_buffer.dwBufferSize) {
    SANE_Status st = SANE_STATUS_GOOD;
    if (!AllocIPBuffer(s, scaled, &st)) {
      std::free(copy);
      return SANE_STATUS_NO_MEM;
    }
  }
  AlterImageResolution(copy, WorkingImage(s), &info, s->nRealRes);
  std::free(copy);
  s->ip_buffer.dwDataSize = ImageBytes(info);
  return SANE_STATUS_GOOD;
}
