// DoDespeckle: removes speckle noise from a black-and-white page. Noise
// fields: a speck fits in a square of 2 * ratio + 1 pixels and has at most
// dotsNumber + 1 pixels (0: single dots); isZeroBlack 1 says that a clear
// bit is black, as in the scanning path. Dots within a millimetre of larger
// ink stay.
#include <algorithm>

#include "cleanup/despeckle.h"
#include "cleanup/pix_step.h"
#include "imaging_interface.h"
#include "runtime/jpg_result.h"

namespace {
constexpr int kMaxRatio = 30;
constexpr int kDotsPerMillimetreDpi = 25;  // dpi / 25: about a millimetre
}  // namespace

extern "C" __attribute__((visibility("default"))) long DoDespeckle(void* src, void** dst, NIDATA* ni, void*,
                                                                    long* status) {
  PageImage page;
  const long msg = ReadPage(src, ni, &page, status);
  if (msg != jpg::kMsgOk) return msg;
  if (page.bits != 1) return RefuseDepth(status);
  const NIDATA_NOISE& noise = ni->OutImage.Noise;
  if (noise.ratio == 0 || noise.ratio > kMaxRatio) return RefuseRequest(status);
  const int side = 2 * noise.ratio + 1;
  const SpeckleRule rule{noise.ratio, std::min(side * side, noise.dotsNumber + 1),
                         std::max(2, ni->InImage.XRes / kDotsPerMillimetreDpi)};
  PixPtr pix = PixFromPage(page);
  if (!pix) return OutOfMemory(status);
  const bool set_is_black = noise.isZeroBlack == 0;
  if (set_is_black) pixInvert(pix.get(), pix.get());
  PixPtr clean(RemoveSpeckles(pix.get(), rule));
  if (clean && set_is_black) pixInvert(clean.get(), clean.get());
  return DeliverPix(clean.get(), dst, ni, status);
}
