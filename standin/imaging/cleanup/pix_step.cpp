#include "pix_step.h"

#include <cstring>
#include <utility>

#include "imaging_interface.h"
#include "runtime/jpg_result.h"
#include "runtime/memory.h"

long RefuseRequest(long* status) {
  jpg::putStatus(status, jpg::kStWrongArgument);
  return jpg::kMsgBadValue;
}

long DeliverPix(PIX* result, void** dst, NIDATA* ni, long* status) {
  OutputImage image;
  if (!result || !OutputFromPix(result, &image)) return OutOfMemory(status);
  return DeliverImage(std::move(image), dst, ni, status);
}

bool CopyPageInto(const PageImage& page, void** dst, bool* allocated, PackedView* view) {
  const uint64_t stride = PackedLineBytes(page.bits, page.width);
  uint64_t total = 0;
  if (!jpg::sizeProduct(stride, page.height, &total)) return false;
  BYTE* target = static_cast<BYTE*>(*dst);
  *allocated = target == nullptr;
  if (*allocated) {
    target = static_cast<BYTE*>(AllocateMemory(nullptr, total, 0));
    if (!target) return false;
    *dst = target;
  }
  // Forward, line by line: a packed line never reaches past the start of
  // the padded line it comes from, so the caller's buffer may be the input.
  for (uint32_t y = 0; y < page.height; ++y) {
    BYTE* line = target + y * stride;
    std::memmove(line, page.Line(y), stride);
    // Bits beyond the width of a 1-bit line are no part of the image.
    if (page.bits == 1 && page.width % 8) line[stride - 1] &= static_cast<BYTE>(0xFF00u >> (page.width % 8));
  }
  *view = PackedView{target, page.width, page.height, stride, page.bits};
  return true;
}

void ReleaseCopy(void** dst, bool allocated) {
  if (!allocated) return;
  FreeMemory(*dst);
  *dst = nullptr;
}

long DescribeCopy(const PackedView& view, NIDATA* ni, long* status) {
  OutputImage described;  // its geometry only: the pixels are in place already
  described.width = view.width;
  described.height = view.height;
  described.stride = view.stride;
  described.bits = view.bits;
  return DeliverImage(described, nullptr, ni, status);
}
