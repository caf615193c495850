// DeskewCrop: finds the document against the scanner's background,
// measures its skew, turns it upright and crops it with the margins; the
// area outside the document gets the fill colour, and with Rotate 2 the
// document is also turned by its text. On the flatbed with the multi-crop
// bit every document becomes its own image: the first comes back here,
// *status tells how many more GetMultipleImage hands out.
#include <utility>
#include <vector>

#include "crop_request.h"
#include "imaging_interface.h"
#include "multi_image_queue.h"
#include "output_image.h"
#include "page_image.h"
#include "runtime/jpg_result.h"

namespace {
long DeskewCropBody(void* src, void** dst, NIDATA* ni, long* status) {
  PageImage page;
  const long msg = ReadPage(src, ni, &page, status);
  if (msg != jpg::kMsgOk) return msg;
  if (!CropRequestValid(*ni, status)) return jpg::kMsgBadValue;
  const bool several = WantsSeveral(*ni);
  std::vector<OutputImage> images;
  if (!CropDocuments(page, *ni, several, &images) || images.empty()) return OutOfMemory(status);
  OutputImage first = std::move(images.front());
  images.erase(images.begin());
  const long further = static_cast<long>(images.size());
  if (several) KeepFurtherImages(std::move(images));
  const long delivered = DeliverImage(std::move(first), dst, ni, status);
  if (delivered == jpg::kMsgOk) jpg::putStatus(status, further);
  return delivered;
}
}  // namespace

extern "C" __attribute__((visibility("default"))) long DeskewCrop(void* src, void** dst, NIDATA* ni, void*,
                                                                  long* status) {
  return GuardMemory(status, [&] { return DeskewCropBody(src, dst, ni, status); });
}
