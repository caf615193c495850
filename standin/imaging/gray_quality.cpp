// GrayQuality: a colour or grey page to 8-bit grey, by the document type
// of `Gray.Mode`:
// - "Document" (0): text pages; every level at or above the background
//   level becomes the background colour, so the paper comes out clean;
// - "Photo" (1): photographs; the page's levels are stretched over the
//   whole range, from the darkest to the lightest level that more than a
//   two-hundredth of the page reaches, so a flat print gets its blacks and
//   whites;
// - "Normal" (2) and any other: the plain grey of every pixel.
#include <utility>

#include "imaging_interface.h"
#include "luma_plane.h"
#include "output_image.h"
#include "page_image.h"
#include "runtime/jpg_result.h"

namespace {
constexpr BYTE kGrayDocument = 0;
constexpr BYTE kGrayPhoto = 1;
// Share of the page left out at each end of the photo's range: 1/200.
constexpr uint64_t kTailShare = 200;

void WhitenPaper(OutputImage* grey, const NIDATA_GRAY& want) {
  for (uint32_t y = 0; y < grey->height; ++y) {
    BYTE* line = grey->Line(y);
    for (uint32_t x = 0; x < grey->width; ++x)
      if (line[x] >= want.BackgroundLevel) line[x] = want.BackgroundColor;
  }
}

// The level below which `tail` pixels lie, counted from the dark end, or
// from the light end when `from_light`.
int RangeEnd(const uint64_t count[256], uint64_t tail, bool from_light) {
  uint64_t seen = 0;
  for (int i = 0; i < 256; ++i) {
    const int level = from_light ? 255 - i : i;
    seen += count[level];
    if (seen > tail) return level;
  }
  return from_light ? 0 : 255;
}

void StretchTones(OutputImage* grey) {
  uint64_t count[256] = {};
  for (uint32_t y = 0; y < grey->height; ++y) {
    const BYTE* line = grey->Line(y);
    for (uint32_t x = 0; x < grey->width; ++x) ++count[line[x]];
  }
  const uint64_t tail = uint64_t(grey->width) * grey->height / kTailShare;
  const int low = RangeEnd(count, tail, false), high = RangeEnd(count, tail, true);
  if (high <= low) return;  // one level: nothing to stretch
  BYTE table[256];
  for (int i = 0; i < 256; ++i) {
    const int v = i <= low ? 0 : i >= high ? 255 : ((i - low) * 255 + (high - low) / 2) / (high - low);
    table[i] = BYTE(v);
  }
  for (uint32_t y = 0; y < grey->height; ++y) {
    BYTE* line = grey->Line(y);
    for (uint32_t x = 0; x < grey->width; ++x) line[x] = table[line[x]];
  }
}
}  // namespace

extern "C" __attribute__((visibility("default"))) long GrayQuality(void* src, void** dst, NIDATA* ni, void*,
                                                                    long* status) {
  PageImage page;
  const long msg = ReadPage(src, ni, &page, status);
  if (msg != jpg::kMsgOk) return msg;
  if (page.bits == 1) return RefuseDepth(status);
  OutputImage grey;
  if (!MakeOutput(&grey, 8, page.width, page.height)) return OutOfMemory(status);
  for (uint32_t y = 0; y < page.height; ++y) LumaLine(page, y, grey.Line(y));
  const NIDATA_GRAY& want = ni->OutImage.Gray;
  if (want.Mode == kGrayDocument) WhitenPaper(&grey, want);
  if (want.Mode == kGrayPhoto) StretchTones(&grey);
  return DeliverImage(std::move(grey), dst, ni, status);
}
