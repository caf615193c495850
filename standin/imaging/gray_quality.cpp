// GrayQuality: a colour or grey page to 8-bit grey. The "Document" type
// also whitens the paper: every level at or above the background level
// becomes the background colour; "Photo" and "Normal" keep every level.
#include <utility>

#include "imaging_interface.h"
#include "luma_plane.h"
#include "output_image.h"
#include "page_image.h"
#include "runtime/jpg_result.h"

namespace {
constexpr BYTE kGrayDocument = 0;
}  // namespace

extern "C" __attribute__((visibility("default"))) long GrayQuality(void* src, void** dst, NIDATA* ni, void*,
                                                                    long* status) {
  PageImage page;
  const long msg = ReadPage(src, ni, &page, status);
  if (msg != jpg::kMsgOk) return msg;
  if (page.bits == 1) return RefuseDepth(status);
  OutputImage grey;
  if (!MakeOutput(&grey, 8, page.width, page.height)) return OutOfMemory(status);
  const NIDATA_GRAY& want = ni->OutImage.Gray;
  const bool whiten = want.Mode == kGrayDocument;
  for (uint32_t y = 0; y < page.height; ++y) {
    BYTE* line = grey.Line(y);
    LumaLine(page, y, line);
    if (!whiten) continue;
    for (uint32_t x = 0; x < page.width; ++x)
      if (line[x] >= want.BackgroundLevel) line[x] = want.BackgroundColor;
  }
  return DeliverImage(std::move(grey), dst, ni, status);
}
