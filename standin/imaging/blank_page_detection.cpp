// BlankPageDetection: decides whether a page is blank; detail -1003 when it
// is. Both measures look at the page's blank-page plane (its inside at
// 300 dpi against its own paper) and leave specks and punch holes out
// (blank_page_marks.h), so that a page of bare paper, grain, dust or holes
// is blank and a page with writing is not:
// - by threshold (no reference size), 0 to 100: a mark smaller than
//   `threshold` hundredths of a millimetre each way is a speck (0.5 mm at
//   50); up to 50 a page with any other dark mark is kept; above 50 a page
//   is also blank while its writing covers at most threshold - 50
//   hundredths of a percent of it (0.5 % at 100), so higher values are
//   more eager;
// - by image size (a reference size in bytes): the page's content, what
//   is not paper once specks and holes are painted out, takes fewer bytes
//   than the reference (blank_page_content.h).
#include "blank_page_content.h"
#include "blank_page_marks.h"
#include "blank_page_plane.h"
#include "imaging_interface.h"
#include "output_image.h"
#include "page_image.h"
#include "runtime/jpg_result.h"

namespace {
constexpr long kBlankPage = -1003;
// Plane levels below this are dark ink (half the paper's brightness).
constexpr BYTE kInkLevel = 128;
// The threshold up to which any writing keeps a page.
constexpr uint32_t kAnyWriting = 50;
// Specks by image size: under half a millimetre each way.
constexpr uint32_t kSizeModeSpeck = 50;

uint32_t SpeckPixels(uint32_t threshold) { return PlanePixels(threshold); }

long BlankByThreshold(BlankPlane* plane, BYTE threshold, bool* blank, long* status) {
  uint64_t ink = 0;
  if (!WritingPixels(plane, MarkRule{kInkLevel, SpeckPixels(threshold), false}, &ink)) return OutOfMemory(status);
  const uint64_t total = uint64_t(plane->width) * plane->height;
  const uint32_t allowance = threshold > kAnyWriting ? threshold - kAnyWriting : 0;
  *blank = ink * 10000 <= allowance * total;
  return jpg::kMsgOk;
}

long BlankBySize(BlankPlane* plane, const NIDATA* ni, bool* blank, long* status) {
  uint64_t ink = 0;
  if (!WritingPixels(plane, MarkRule{kPlanePaper, SpeckPixels(kSizeModeSpeck), true}, &ink))
    return OutOfMemory(status);
  uint64_t size = 0;
  const long msg = PageContentBytes(*plane, ni, &size, status);
  *blank = size < ni->OutImage.RefBlankSize;
  return msg;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) long BlankPageDetection(void* src, void**, NIDATA* ni, void*,
                                                                           long* status) {
  PageImage page;
  long msg = ReadPage(src, ni, &page, status);
  if (msg != jpg::kMsgOk) return msg;
  bool blank = false;
  msg = GuardMemory(status, [&]() -> long {
    BlankPlane plane;
    if (!MakeBlankPlane(page, ni, &plane)) return OutOfMemory(status);
    if (ni->OutImage.RefBlankSize != 0) return BlankBySize(&plane, ni, &blank, status);
    return BlankByThreshold(&plane, ni->OutImage.BlankThreshold, &blank, status);
  });
  if (msg != jpg::kMsgOk) return msg;
  jpg::putStatus(status, blank ? kBlankPage : jpg::kStNone);
  return jpg::kMsgOk;
}
