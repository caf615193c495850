// BlankPageDetection: decides whether a page is blank; detail -1003 when it
// is. Two measures, as the request says:
// - by threshold (no reference size): the share of dark pixels (below mid
//   grey) inside the page, leaving out a twentieth of each edge where
//   shadows and the background around the sheet lie, is at most the
//   threshold in hundredths of a percent (50: 0.5 %);
// - by image size (a reference size in bytes): the page's content, what
//   is not paper, takes fewer bytes than the reference (blank_page_content.h).
#include <cstring>
#include <new>
#include <vector>

#include "blank_page_content.h"
#include "imaging_interface.h"
#include "luma_plane.h"
#include "output_image.h"
#include "page_image.h"
#include "runtime/jpg_result.h"

namespace {
constexpr long kBlankPage = -1003;
constexpr BYTE kInkLevel = 128;

// Dark pixels of lines [y0, y1), columns [x0, x1); one line of levels at a time.
uint64_t DarkPixels(const PageImage& page, std::vector<BYTE>& levels, uint32_t x0, uint32_t y0, uint32_t x1,
                    uint32_t y1) {
  uint64_t dark = 0;
  for (uint32_t y = y0; y < y1; ++y) {
    LumaLine(page, y, levels.data());
    for (uint32_t x = x0; x < x1; ++x) dark += levels[x] < kInkLevel;
  }
  return dark;
}

bool BlankByThreshold(const PageImage& page, std::vector<BYTE>& levels, BYTE threshold) {
  const uint32_t mx = page.width / 20, my = page.height / 20;
  const uint64_t total = static_cast<uint64_t>(page.width - 2 * mx) * (page.height - 2 * my);
  return DarkPixels(page, levels, mx, my, page.width - mx, page.height - my) * 10000 <= threshold * total;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) long BlankPageDetection(void* src, void**, NIDATA* ni, void*,
                                                                           long* status) {
  PageImage page;
  long msg = ReadPage(src, ni, &page, status);
  if (msg != jpg::kMsgOk) return msg;
  bool blank = false;
  if (ni->OutImage.RefBlankSize == 0) {
    std::vector<BYTE> levels;
    try {
      levels.resize(page.width);
    } catch (const std::bad_alloc&) {
      return OutOfMemory(status);
    }
    blank = BlankByThreshold(page, levels, ni->OutImage.BlankThreshold);
  } else {
    uint64_t size = 0;
    msg = PageContentBytes(page, ni, &size, status);
    if (msg != jpg::kMsgOk) return msg;
    blank = size < ni->OutImage.RefBlankSize;
  }
  jpg::putStatus(status, blank ? kBlankPage : jpg::kStNone);
  return jpg::kMsgOk;
}
