// FormLinesRemoval: removes the ruled lines of a form from a black-and-white
// page. byteLineTypeBeRemoved 1 removes both directions ("Form", lines of at
// least an inch), 2 horizontal and 3 vertical lines of at least
// sLinePixelLengthIn300Dpi pixels at 300 dpi, scaled to the page's
// resolution. Strokes of characters that cross a line keep their part on
// it; a character that only touches a line keeps its own pixels.
#include <algorithm>

#include "cleanup/form_lines.h"
#include "cleanup/pix_step.h"
#include "imaging_interface.h"
#include "runtime/jpg_result.h"

namespace {
enum { kForm = 1, kHorizontal = 2, kVertical = 3 };
constexpr int kFormLength300 = 300;  // an inch
constexpr int kMinLength = 8;        // shorter runs are strokes of text, never lines
constexpr int kThicknessDpi = 30;    // lines up to dpi / 30 thick (0.85 mm)
constexpr int kRaggedDpi = 150;      // a line's edge is ragged by up to dpi / 150 (0.17 mm)

int Scaled(int length300, WORD dpi) {
  const int res = dpi ? dpi : 300;
  return std::max(kMinLength, static_cast<int>(static_cast<long long>(length300) * res / 300));
}
}  // namespace

extern "C" __attribute__((visibility("default"))) long FormLinesRemoval(void* src, void** dst, NIDATA* ni, void*,
                                                                         long* status) {
  PageImage page;
  const long msg = ReadPage(src, ni, &page, status);
  if (msg != jpg::kMsgOk) return msg;
  if (page.bits != 1) return RefuseDepth(status);
  const NIDATA_FORMLINE& want = ni->OutImage.FormLineRemoval;
  const int mode = want.byteLineTypeBeRemoved;
  if (mode != kForm && mode != kHorizontal && mode != kVertical) return RefuseRequest(status);
  const int length = mode == kForm ? kFormLength300 : want.sLinePixelLengthIn300Dpi;
  if (length <= 0) return RefuseRequest(status);
  const LineRule rule{mode != kVertical, mode != kHorizontal, Scaled(length, ni->InImage.XRes),
                      Scaled(length, ni->InImage.YRes), std::max(3, ni->InImage.XRes / kThicknessDpi),
                      std::min(6, std::max(1, ni->InImage.XRes / kRaggedDpi))};
  PixPtr pix = PixFromPage(page);
  if (!pix) return OutOfMemory(status);
  PixPtr clean(RemoveFormLines(pix.get(), rule));
  return DeliverPix(clean.get(), dst, ni, status);
}
