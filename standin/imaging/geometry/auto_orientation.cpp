// AutoOrientation: finds which way up the page's text stands and turns the
// page upright by quarter turns. A page with too little text to tell (a
// blank page, a photo) comes back as it was, with detail -1040.
#include <utility>

#include "imaging_details.h"
#include "imaging_interface.h"
#include "output_image.h"
#include "page_image.h"
#include "page_orientation.h"
#include "pix_image.h"
#include "runtime/jpg_result.h"

namespace {
long AutoOrientationBody(void* src, void** dst, NIDATA* ni, long* status) {
  PageImage page;
  const long msg = ReadPage(src, ni, &page, status);
  if (msg != jpg::kMsgOk) return msg;
  OrientationMode mode;
  if (!OrientationModeOf(ni->OutImage.AO.AOMode, &mode)) {
    jpg::putStatus(status, jpg::kStUnsupportedField);
    return jpg::kMsgBadValue;
  }
  const Orientation o = DetectOrientation(page, ni->InImage.XRes, mode);
  OutputImage image;
  if (!o.known || o.clockwise_quarters == 0) {
    const long delivered = DeliverPage(page, dst, ni, status);
    if (delivered == jpg::kMsgOk && !o.known) jpg::putStatus(status, kStTooLittleText);
    return delivered;
  }
  PixPtr pix = PixFromPage(page);
  PixPtr turned = pix ? TurnQuarters(pix.get(), o.clockwise_quarters) : nullptr;
  if (!turned || !OutputFromPix(turned.get(), &image)) return OutOfMemory(status);
  return DeliverImage(std::move(image), dst, ni, status);
}
}  // namespace

extern "C" __attribute__((visibility("default"))) long AutoOrientation(void* src, void** dst, NIDATA* ni, void*,
                                                                       long* status) {
  return GuardMemory(status, [&] { return AutoOrientationBody(src, dst, ni, status); });
}
