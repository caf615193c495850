// EdgeCleanup: paints bands of the given widths along the four edges in
// the fill colour (colour, grey or 1-bit by the page's depth); the
// geometry stays as it is.
#include <utility>

#include "edge_fill.h"
#include "imaging_interface.h"
#include "output_image.h"
#include "page_image.h"
#include "runtime/jpg_result.h"

extern "C" __attribute__((visibility("default"))) long EdgeCleanup(void* src, void** dst, NIDATA* ni, void*,
                                                                    long* status) {
  PageImage page;
  const long msg = ReadPage(src, ni, &page, status);
  if (msg != jpg::kMsgOk) return msg;
  OutputImage image;
  if (!CopyRegion(page, 0, 0, page.width, page.height, &image)) return OutOfMemory(status);
  FillEdges(&image, ni->OutImage.Edge, ni->OutImage);
  return DeliverImage(std::move(image), dst, ni, status);
}
