// BackgroundProcess: evens out or replaces the paper of a grey or colour
// page. BackgroundSmooth 0x30 smooths (every pixel near the paper's colour
// becomes that colour), 0x31 smooths after softening a fine screen
// pattern, 0xF1 replaces the paper with the fill colour (Gray.BackgroundColor
// for grey, Color.BackgroundColorR, G, B for colour), 0xF3 with white.
// Mask.BackgroundSensitivity 0 to 4 widens what counts as paper.
#include "cleanup/background.h"
#include "cleanup/pix_step.h"
#include "imaging_interface.h"
#include "runtime/jpg_result.h"

namespace {
enum : BYTE { kSmooth = 0x30, kSmoothMoire = 0x31, kRemoveToFill = 0xF1, kRemoveToWhite = 0xF3 };

bool RequestOf(const NIDATA_OUTIMAGE& o, int bits, BackgroundRequest* request) {
  switch (o.BackgroundSmooth) {
    case kSmooth:
      break;
    case kSmoothMoire:
      request->moire = true;
      break;
    case kRemoveToFill:
      request->removal = true;
      if (bits == 8) {
        request->fill[0] = o.Gray.BackgroundColor;
      } else {
        request->fill[0] = o.Color.BackgroundColorR;
        request->fill[1] = o.Color.BackgroundColorG;
        request->fill[2] = o.Color.BackgroundColorB;
      }
      break;
    case kRemoveToWhite:
      request->removal = true;
      break;
    default:
      return false;
  }
  request->sensitivity = o.Mask.BackgroundSensitivity;
  return true;
}
}  // namespace

extern "C" __attribute__((visibility("default"))) long BackgroundProcess(void* src, void** dst, NIDATA* ni, void*,
                                                                          long* status) {
  PageImage page;
  const long msg = ReadPage(src, ni, &page, status);
  if (msg != jpg::kMsgOk) return msg;
  if (page.bits == 1) return RefuseDepth(status);
  BackgroundRequest request;
  if (!RequestOf(ni->OutImage, page.bits, &request)) return RefuseRequest(status);
  return DeliverEditedCopy(page, dst, ni, status,
                           [&](PackedView& image) { return ProcessBackground(&image, request); });
}
