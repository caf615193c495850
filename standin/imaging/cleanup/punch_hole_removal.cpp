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
  OutputImage image;
  if (!CopyRegion(page, 0, 0, page.width, page.height, &image)) return OutOfMemory(status);
  if (ni->OutImage.HoleRemoval) {
    const HoleSearch search{ni->InImage.BackgroundColor, ni->InImage.XRes ? ni->InImage.XRes : 300,
                            ni->InImage.YRes ? ni->InImage.YRes : 300};
    PixPtr grey = GreyPixFromPage(page);
    std::vector<PunchHole> holes;
    if (!grey || !FindPunchHoles(grey.get(), search, &holes)) return OutOfMemory(status);
    FillPunchHoles(&image, holes);
  }
  return DeliverImage(image, dst, ni, status);
}
