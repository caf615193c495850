/*
 * Holds the steps that the output conversions share around ip_buffer and imageInfo. A library step
 * rewinds the buffer, describes the image in an NIDATA, makes its call and lets FinishLibraryStep
 * update the geometry or return a status.
 */
#include "output_image.h"

#include "imageops/pixel_conversions.h"
#include "sanei/sanei_debug.h"
#include "start/library_step.h"
#include "scan/transfer/image_info.h"

// Height is widened before the multiplication, so 50,000 lines of 100,000 bytes give 5,000,000,000
// instead of wrapping.
uint64_t ImageBytes(const Image_Info& info) { return uint64_t{info.Height} * info.BytesPerLine; }

BYTE* WorkingImage(Kestova_Scanner* s) {
  s->ip_buffer.pData = s->ip_buffer.pBuffer;
  return s->ip_buffer.pData;
}

bool ImageFitsWorkingBuffer(const Kestova_Scanner* s) {
  // Without a buffer nothing fits; an image of exactly dwBufferSize bytes does.
  return s->ip_buffer.pBuffer && ImageBytes(s->imageInfo) <= s->ip_buffer.dwBufferSize;
}

NIDATA DescribeCurrentImage(Kestova_Scanner* s) {
  NIDATA ni;
  InitialNiData(s, &ni, &s->imageInfo);
  return ni;
}

KsStatus LibraryStatus(long detail) {
  int64_t code = detail;
  return GetSaneStatus(ERR_TYPE_PICTAVO, &code);
}

void TraceFinalImageInfo(const Kestova_Scanner* s) {
  const Image_Info& i = s->imageInfo;
  DBG(3, "Output size = [ %u ]\n", s->window_remain_size);
  DBG(3, "[final image info]\n");
  DBG(3, "imageInfo.Width = %u\n", i.Width);
  DBG(3, "imageInfo.Height = %u\n", i.Height);
  DBG(3, "imageInfo.BytesPerLine = %u\n", i.BytesPerLine);
  DBG(3, "imageInfo.BitsPerPixel = %u\n", i.BitsPerPixel);
  DBG(3, "imageInfo.Resolution = %u\n", i.Resolution);
}

KsStatus FinishLibraryStep(const char* name, long result, long detail, const NIDATA& ni, Image_Info* info) {
  DBG(3, "<=%s(), status = %ld, %ld\n", name, result, detail);
  // The status comes from the detail code, not from result, and info keeps its old geometry.
  if (result != 0) return LibraryStatus(detail);
  ImageInfoFromNiData(ni, info);
  return SANE_STATUS_GOOD;
}

void ColorToGrayIfColour(Kestova_Scanner* s) {
  if (s->imageInfo.BitsPerPixel == 24) ColorToGray(WorkingImage(s), &s->imageInfo);
}
