// SwitchBackground: the area outside the documents gets the chosen colour
// (the grey and colour backgrounds of the request); the page keeps its
// size. With a crop request (the switch combined with deskew and crop)
// the document is turned upright and cropped as DeskewCrop does, with the
// chosen colour outside it.
#include <utility>
#include <vector>

#include "crop_request.h"
#include "document_mask.h"
#include "imaging_interface.h"
#include "output_image.h"
#include "page_image.h"
#include "runtime/jpg_result.h"
#include "upright_document.h"

namespace {
long SwitchAround(const PageImage& page, void** dst, NIDATA* ni, long* status) {
  PageDocuments found;
  if (!FindDocuments(page, ni->InImage, &found)) return OutOfMemory(status);
  PixPtr pix = PixFromPage(page);
  if (!pix) return OutOfMemory(status);
  // Each document with its holes filled is kept; everything else is fill.
  PixPtr keep(pixCreateTemplate(found.mask.get()));
  if (!keep) return OutOfMemory(status);
  for (const DocumentPart& part : FlatbedDocuments(found)) {
    PixPtr solid(pixHolesByFilling(part.mask.get(), 4));
    if (solid) pixOr(solid.get(), solid.get(), part.mask.get());
    PIX* own = solid ? solid.get() : part.mask.get();
    pixRasterop(keep.get(), part.x, part.y, part.w, part.h, PIX_SRC | PIX_DST, own, 0, 0);
  }
  pixInvert(keep.get(), keep.get());
  const int depth = pixGetDepth(pix.get());
  pixSetMasked(pix.get(), keep.get(), FillValue(CropFill(ni->OutImage), depth));
  OutputImage image;
  if (!OutputFromPix(pix.get(), &image)) return OutOfMemory(status);
  return DeliverImage(std::move(image), dst, ni, status);
}
}  // namespace

namespace {
long SwitchBackgroundBody(void* src, void** dst, NIDATA* ni, long* status) {
  PageImage page;
  const long msg = ReadPage(src, ni, &page, status);
  if (msg != jpg::kMsgOk) return msg;
  if (ni->OutImage.AutoCrop == 0) return SwitchAround(page, dst, ni, status);
  if (!CropRequestValid(*ni, status)) return jpg::kMsgBadValue;
  std::vector<OutputImage> images;
  if (!CropDocuments(page, *ni, false, &images) || images.empty()) return OutOfMemory(status);
  return DeliverImage(std::move(images.front()), dst, ni, status);
}
}  // namespace

extern "C" __attribute__((visibility("default"))) long SwitchBackground(void* src, void** dst, NIDATA* ni, void*,
                                                                        long* status) {
  return GuardMemory(status, [&] { return SwitchBackgroundBody(src, dst, ni, status); });
}
