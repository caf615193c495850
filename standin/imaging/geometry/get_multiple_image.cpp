// GetMultipleImage: the next further document of the last flatbed
// multi-crop; detail -1041 when none is left.
#include <utility>

#include "imaging_details.h"
#include "imaging_interface.h"
#include "multi_image_queue.h"
#include "output_image.h"
#include "runtime/jpg_result.h"

extern "C" __attribute__((visibility("default"))) long GetMultipleImage(void*, void** dst, NIDATA* ni, void*,
                                                                         long* status) {
  if (!ni || !dst) {
    jpg::putStatus(status, jpg::kStNullPointer);
    return jpg::kMsgBadValue;
  }
  OutputImage image;
  if (!TakeFurtherImage(&image)) {
    jpg::putStatus(status, kStNoFurtherImage);
    return jpg::kMsgBadValue;
  }
  return DeliverImage(std::move(image), dst, ni, status);
}
