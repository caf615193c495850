#include "page_image.h"

#include "runtime/jpg_result.h"
#include "runtime/memory.h"

namespace {
// The depths the processing functions work on; JPEG data and 32-bit pages
// are not among them.
bool SupportedDepth(int bits) { return bits == 1 || bits == 8 || bits == 24; }

long Refuse(long* status, long detail) {
  jpg::putStatus(status, detail);
  return jpg::kMsgBadValue;
}
}  // namespace

uint64_t PackedLineBytes(int bits, uint32_t width) { return (static_cast<uint64_t>(width) * bits + 7) / 8; }

long ReadPage(const void* in, const NIDATA* ni, PageImage* page, long* status) {
  if (!in || !ni) return Refuse(status, jpg::kStNullPointer);
  const NIDATA_INIMAGE& d = ni->InImage;
  if ((d.ScanMode & NI_SCANMODE_JPEG) || !SupportedDepth(d.BitsPerPixel))
    return RefuseDepth(status);
  // The image may start inside the source buffer, at a whole byte.
  const uint64_t skip_bits = static_cast<uint64_t>(d.x) * d.BitsPerPixel;
  const uint64_t packed = PackedLineBytes(d.BitsPerPixel, d.Pixel) + skip_bits / 8;
  uint64_t total = 0;
  if (d.Pixel == 0 || d.Line == 0 || skip_bits % 8 != 0 || d.BytesPerLine < packed ||
      !jpg::sizeProduct(d.BytesPerLine, static_cast<uint64_t>(d.Line) + d.y, &total))
    return Refuse(status, jpg::kStWrongArgument);
  page->data = static_cast<const BYTE*>(in) + static_cast<uint64_t>(d.y) * d.BytesPerLine + skip_bits / 8;
  page->width = d.Pixel;
  page->height = d.Line;
  page->stride = d.BytesPerLine;
  page->bits = d.BitsPerPixel;
  jpg::putStatus(status, jpg::kStNone);
  return jpg::kMsgOk;
}

long RefuseDepth(long* status) { return Refuse(status, jpg::kStUnsupportedBits); }
