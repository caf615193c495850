// PunchHoleRemoval: fills the punch holes near the edges of a page (round
// or square, 3 to 12 mm, whole inside the page, in the 30 mm band along an
// edge) with the colour of the paper around each. A hole shows the
// scanner's backing, whose grey InImage.BackgroundColor gives. The page
// keeps its depth and size; detail 0 whether or not holes were found.
#include <vector>

#include "cleanup/pix_step.h"
#include "cleanup/punch_holes.h"
#include "imaging_interface.h"
#include "runtime/jpg_result.h"

namespace {
// Pages at least this large are searched at half their resolution: holes
// are millimetres wide, and a quarter of the pixels is read.
constexpr uint32_t kHalfFrom = 600;

// The grey of every other pixel of every other line.
PixPtr HalfGrey(const PageImage& page) {
  const l_int32 w = static_cast<l_int32>(page.width / 2), h = static_cast<l_int32>(page.height / 2);
  PixPtr grey(pixCreate(w, h, 8));
  if (!grey) return nullptr;
  l_uint32* data = pixGetData(grey.get());
  const l_int32 wpl = pixGetWpl(grey.get());
  for (l_int32 y = 0; y < h; ++y) {
    const BYTE* in = page.Line(static_cast<uint32_t>(2 * y));
    l_uint32* out = data + static_cast<int64_t>(y) * wpl;
    for (l_int32 x = 0; x < w; ++x) {
      const uint32_t sx = static_cast<uint32_t>(2 * x);
      BYTE level;
      if (page.bits == 24)
        level = LumaOf(in + 3u * sx);
      else if (page.bits == 8)
        level = in[sx];
      else
        level = (in[sx / 8] & (0x80u >> (sx % 8))) ? 255 : 0;
      SET_DATA_BYTE(out, x, level);
    }
  }
  return grey;
}
}  // namespace

extern "C" __attribute__((visibility("default"))) long PunchHoleRemoval(void* src, void** dst, NIDATA* ni, void*,
                                                                         long* status) {
  PageImage page;
  const long msg = ReadPage(src, ni, &page, status);
  if (msg != jpg::kMsgOk) return msg;
  std::vector<PunchHole> holes;
  if (ni->OutImage.HoleRemoval) {
    const HoleSearch search{ni->InImage.BackgroundColor, ni->InImage.XRes ? ni->InImage.XRes : 300,
                            ni->InImage.YRes ? ni->InImage.YRes : 300};
    const int scale = page.width >= kHalfFrom && page.height >= kHalfFrom ? 2 : 1;
    PixPtr grey = scale == 2 ? HalfGrey(page) : GreyPixFromPage(page);
    if (!grey || !FindPunchHoles(grey.get(), scale, search, &holes)) return OutOfMemory(status);
  }
  return DeliverEditedCopy(page, dst, ni, status, [&](PackedView& image) {
    FillPunchHoles(&image, holes);
    return true;
  });
}
