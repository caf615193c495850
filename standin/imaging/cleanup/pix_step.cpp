#include "pix_step.h"

#include "runtime/jpg_result.h"

long RefuseRequest(long* status) {
  jpg::putStatus(status, jpg::kStWrongArgument);
  return jpg::kMsgBadValue;
}

long DeliverPix(PIX* result, void** dst, NIDATA* ni, long* status) {
  OutputImage image;
  if (!result || !OutputFromPix(result, &image)) return OutOfMemory(status);
  return DeliverImage(image, dst, ni, status);
}
