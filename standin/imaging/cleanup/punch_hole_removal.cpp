// PunchHoleRemoval: fills the punch holes near the edges of a page (round
// or square, 3 to 12 mm, whole inside the page, centre within 30 mm of an
// edge) with the colour of the paper around each. A hole shows the
// scanner's backing, whose grey InImage.BackgroundColor gives. The page
// keeps its depth and size; detail 0 whether or not holes were found.
#include "cleanup/pix_step.h"
#include "cleanup/punch_holes.h"
#include "imaging_interface.h"
#include "runtime/jpg_result.h"

extern "C" __attribute__((visibility("default"))) long PunchHoleRemoval(void* src, void** dst, NIDATA* ni, void*,
                                                                         long* status) {
  PageImage page;
  const long msg = ReadPage(src, ni, &page, status);
  if (msg != jpg::kMsgOk) return msg;
  PixPtr pix = PixFromPage(page);
  if (!pix) return OutOfMemory(status);
  if (ni->OutImage.HoleRemoval) {
    const HoleSearch search{ni->InImage.BackgroundColor, ni->InImage.XRes ? ni->InImage.XRes : 300,
                            ni->InImage.YRes ? ni->InImage.YRes : 300};
    if (FillPunchHoles(pix.get(), search) < 0) return OutOfMemory(status);
  }
  return DeliverPix(pix.get(), dst, ni, status);
}
