/*
 * Measures what the marks on a page cost in JPEG bytes. PageContentBytes crops the plane to the
 * tight box around everything that is not paper, has GreyJpegSize encode that crop, then encodes a
 * white area of the same size and reports the difference.
 */
#include "blank_page_content.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "imaging_interface.h"
#include "ks_jpeg.h"
#include "output_image.h"
#include "runtime/jpg_result.h"

namespace {

constexpr BYTE kSizeQuality = 0x1F;  // level 15, every component sampled 1 by 1

// The smallest rectangle holding every level that is not paper; false when
// there is none.
bool ContentBox(const BlankPlane& plane, uint32_t* x0, uint32_t* y0, uint32_t* x1, uint32_t* y1) {
  *x0 = plane.width, *y0 = plane.height, *x1 = 0, *y1 = 0;
  for (uint32_t y = 0; y < plane.height; ++y) {
    const BYTE* l = plane.Line(y);
    for (uint32_t x = 0; x < plane.width; ++x)
      if (l[x] != kPlanePaper) {
        *x0 = std::min(*x0, x), *x1 = std::max(*x1, x + 1);
        *y0 = std::min(*y0, y), *y1 = std::max(*y1, y + 1);
      }
  }
  // The box is half-open and starts inverted, so it stays so when no mark is found; a single mark
  // at x = 5 gives x0 = 5, x1 = 6.
  return *x1 > *x0;
}

long GreyJpegSize(const BYTE* levels, uint32_t width, uint32_t height, const NIDATA* ni, unsigned long* size,
                  long* status) {
  NIDATA job;
  std::memset(&job, 0, sizeof job);
  job.InImage = ni->InImage;
  // The crop is encoded as a page of its own, so the scan's offsets must not carry over.
  job.InImage.x = job.InImage.y = 0;
  job.InImage.ScanMode = NI_MODE_GRAY;
  job.InImage.BitsPerPixel = 8;
  job.InImage.SamplePerPixel = 1;
  job.InImage.Pixel = width;
  job.InImage.Line = height;
  job.InImage.BytesPerLine = width;
  job.InImage.XRes = job.InImage.YRes = kBlankPlaneDpi;
  job.OutImage.Gray.Compression = 2;
  job.OutImage.Gray.JPEGQuality = kSizeQuality;
  void* jfif = nullptr;
  const long msg = JpegEncoder(const_cast<BYTE*>(levels), &jfif, &job, size, status);
  // Only the size is wanted, so the encoded data is released whether or not the encoder succeeded.
  FreeMemory(jfif);
  return msg;
}

}  // namespace

long PageContentBytes(const BlankPlane& plane, const NIDATA* ni, uint64_t* bytes, long* status) {
  return GuardMemory(status, [&]() -> long {
    *bytes = 0;
    uint32_t x0, y0, x1, y1;
    if (!ContentBox(plane, &x0, &y0, &x1, &y1)) return jpg::kMsgOk;
    const uint32_t w = x1 - x0, h = y1 - y0;
    std::vector<BYTE> box(uint64_t(w) * h);
    // Rows are packed without padding, as GreyJpegSize declares BytesPerLine equal to the width.
    for (uint32_t y = 0; y < h; ++y) std::memcpy(box.data() + uint64_t(y) * w, plane.Line(y0 + y) + x0, w);
    unsigned long content = 0, paper = 0;
    long msg = GreyJpegSize(box.data(), w, h, ni, &content, status);
    if (msg != jpg::kMsgOk) return msg;
    // The white encoding stands for headers and empty blocks, which grow with the area and not
    // with the writing: 5000 bytes against 1200 leaves 3800 of content.
    std::fill(box.begin(), box.end(), BYTE(255));
    msg = GreyJpegSize(box.data(), w, h, ni, &paper, status);
    if (msg != jpg::kMsgOk) return msg;
    *bytes = content > paper ? content - paper : 0;
    return jpg::kMsgOk;
  });
}
