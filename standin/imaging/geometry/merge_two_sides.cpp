// Merge2Side: the front and the rear of a sheet in one image, each side
// first cropped (and oriented) as the crop request asks, the rear beside
// the front or below it and, for the "Backside Flip" modes, turned half
// round. The sides' images are described by the front's NIDATA; the rear
// comes as the extra argument with the same geometry.
#include <algorithm>
#include <vector>

#include "crop_request.h"
#include "imaging_details.h"
#include "imaging_interface.h"
#include "output_image.h"
#include "page_image.h"
#include "pix_image.h"
#include "runtime/jpg_result.h"
#include "upright_document.h"

namespace {
// The merge requests the backend sends, by its four merge modes.
struct MergeLayout {
  BYTE request;
  bool below;      // rear below the front, else to its right
  bool turn_rear;  // rear turned by 180 degrees
};
constexpr MergeLayout kLayouts[] = {
    {0x01, false, false},  // "Merge Horizontally"
    {0xC1, true, false},   // "Merge Vertically"
    {0x07, false, true},   // "Merge Horizontally (Backside Flip)"
    {0x81, true, true},    // "Merge Vertically (Backside Flip)"
};

const MergeLayout* LayoutOf(BYTE request) {
  for (const MergeLayout& l : kLayouts)
    if (l.request == request) return &l;
  return nullptr;
}

// One side as the crop request leaves it, as a PIX.
PixPtr PreparedSide(const PageImage& page, const NIDATA& ni, bool turn) {
  std::vector<OutputImage> images;
  PixPtr pix;
  if (ni.OutImage.AutoCrop != 0) {
    if (!CropDocuments(page, ni, false, &images) || images.empty()) return nullptr;
    pix = PixFromPage(PageOf(images.front()));
  } else {
    pix = PixFromPage(page);
  }
  if (pix && turn) pix.reset(pixRotateOrth(pix.get(), 2));
  return pix;
}
}  // namespace

namespace {
long Merge2SideBody(void* front, void** dst, NIDATA* ni, void* rear, long* status) {
  PageImage front_page, rear_page;
  long msg = ReadPage(front, ni, &front_page, status);
  if (msg != jpg::kMsgOk) return msg;
  msg = ReadPage(rear, ni, &rear_page, status);
  if (msg != jpg::kMsgOk) return msg;
  const MergeLayout* layout = LayoutOf(ni->OutImage.Merge2Side);
  if (!layout || !CropRequestValid(*ni, status)) {
    jpg::putStatus(status, jpg::kStUnsupportedField);
    return jpg::kMsgBadValue;
  }
  PixPtr a = PreparedSide(front_page, *ni, false);
  PixPtr b = PreparedSide(rear_page, *ni, layout->turn_rear);
  if (!a || !b) return OutOfMemory(status);
  const l_int32 aw = pixGetWidth(a.get()), ah = pixGetHeight(a.get());
  const l_int32 bw = pixGetWidth(b.get()), bh = pixGetHeight(b.get());
  const int64_t w = layout->below ? std::max(aw, bw) : int64_t(aw) + bw;
  const int64_t h = layout->below ? int64_t(ah) + bh : std::max(ah, bh);
  if (w > 0x7FFFFFFF || h > 0x7FFFFFFF) {
    jpg::putStatus(status, jpg::kStWrongArgument);
    return jpg::kMsgBadValue;
  }
  const l_int32 depth = pixGetDepth(a.get());
  PixPtr merged(pixCreate(static_cast<l_int32>(w), static_cast<l_int32>(h), depth));
  if (!merged) return OutOfMemory(status);
  pixSetAllArbitrary(merged.get(), FillValue(CropFill(ni->OutImage), depth));
  pixRasterop(merged.get(), 0, 0, aw, ah, PIX_SRC, a.get(), 0, 0);
  pixRasterop(merged.get(), layout->below ? 0 : aw, layout->below ? ah : 0, bw, bh, PIX_SRC, b.get(), 0, 0);
  OutputImage image;
  if (!OutputFromPix(merged.get(), &image)) return OutOfMemory(status);
  return DeliverImage(image, dst, ni, status);
}
}  // namespace

extern "C" __attribute__((visibility("default"))) long Merge2Side(void* front, void** dst, NIDATA* ni, void* rear,
                                                                  long* status) {
  return GuardMemory(status, [&] { return Merge2SideBody(front, dst, ni, rear, status); });
}
