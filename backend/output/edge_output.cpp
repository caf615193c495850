/*
 * Treats the page's borders in one of two ways. The extension returns a new heap image, which is
 * copied into the working buffer, while the library's cleanup works through ip_buffer.pData. A
 * failure of either is only traced and the job goes on; failing to grow the buffer is returned as
 * an error.
 */
#include "edge_output.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "imageops/geometry.h"
#include "output_image.h"
#include "pv/pv_wrappers.h"
#include "sanei/sanei_debug.h"
#include "scan/worker/scan_buffers.h"
#include "start/library_step.h"

KsStatus UpdateIpBufferWithImageInfo(Kestova_Scanner* s, BYTE* image) {
  // Whole lines as the reader serves them: a 1-bit line may end in a part byte.
  const uint64_t size = ImageBytes(s->imageInfo);
  DBG(3, "OldBufferSize : %u\n", static_cast<unsigned>(s->ip_buffer.dwBufferSize));
  DBG(3, "NewBufferSize : %u\n", static_cast<unsigned>(size));
  if (s->ip_buffer.dwBufferSize < size) {
    // Only the working buffer grows: the prepared page in the driver buffer
    // stays for the further outputs of a multistream page.
    SANE_Status st = SANE_STATUS_GOOD;
    // The caller has given up the image, so it is freed on this path too. If st is still GOOD
    // after a failed allocation, NO_MEM replaces it, as GOOD would hide the failure.
    if (!AllocIPBuffer(s, size, &st)) {
      std::free(image);
      return st == SANE_STATUS_GOOD ? SANE_STATUS_NO_MEM : st;
    }
  }
  std::memcpy(s->ip_buffer.pBuffer, image, size);
  std::free(image);
  s->ip_buffer.pData = s->ip_buffer.pBuffer;
  s->ip_buffer.dwDataSize = size;
  return SANE_STATUS_GOOD;
}

KsStatus ProcessEdges(Kestova_Scanner* s) {
  const Kestova_AdvancedSetting& a = s->adv_setting;
  if (!a.EdgeCleanup) return SANE_STATUS_GOOD;
  // Converts millimetres to pixels: 5 at 300 dpi gives 59.06, cut to 59. The clamp keeps the
  // result within a WORD.
  const WORD range = static_cast<WORD>(std::clamp(s->imageInfo.Resolution * a.EdgeFillRange / 25.4, 0.0, 65535.0));
  const BYTE fill = a.EdgeFillColor;
  if (a.EdgeExtend) {
    DBG(3, "=>EdgeExtend(), R = %d, G = %d, B = %d, wEdgeFillRangePixel = %d\n", fill, fill, fill, range);
    BYTE* out = nullptr;
    if (EdgeExtend(WorkingImage(s), &out, &s->imageInfo, fill, fill, fill, range) != 0 || !out) {
      DBG(3, "<=EdgeExtend() failed\n");
      return SANE_STATUS_GOOD;
    }
    return UpdateIpBufferWithImageInfo(s, out);
  }
  NIDATA ni = DescribeCurrentImage(s);
  long detail = 0;
  const long r = PV_EdgeCleanup(WorkingImage(s), &s->ip_buffer.pData, &ni, fill, fill, fill, range, &detail);
  DBG(3, "<=PV_EdgeCleanup(), status = %ld, %ld\n", r, detail);
  if (r == 0) ImageInfoFromNiData(ni, &s->imageInfo);
  return SANE_STATUS_GOOD;
}
