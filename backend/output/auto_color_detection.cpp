/*
 * Asks the library whether the page holds colour and, if not, narrows the owed outputs to a single
 * type. Front and back pages have their own options, chosen by bFrontScan. The result is left in
 * bRemainOutputMode, so detection has to run before the output type is picked.
 */
#include "auto_color_detection.h"

#include <algorithm>

#include "options/string_lists.h"
#include "output_image.h"
#include "pv/pv_wrappers.h"
#include "sanei/sanei_debug.h"
#include "start/option_reading.h"

namespace {

// The library's detail code for a page without colour.
constexpr long kNotColorDetail = -1001;

// The options of one page side.
struct SideOptions {
  int noncolor_mode, sensitivity, mode;
};
constexpr SideOptions kFrontOptions = {OPT_AUTO_COLOR_FRONT_NONCOLOR_MODE, OPT_AUTO_COLOR_FRONT_SENSITIVITY,
                                       OPT_AUTO_COLOR_FRONT_MODE};
constexpr SideOptions kBackOptions = {OPT_AUTO_COLOR_BACK_NONCOLOR_MODE, OPT_AUTO_COLOR_BACK_SENSITIVITY,
                                      OPT_AUTO_COLOR_BACK_MODE};

}  // namespace

KsStatus DoAutoColorDetection(Kestova_Scanner* s) {
  // One side's switch is enough to run the check on both sides; the page's own switch is tested
  // again before its owed set is changed.
  if (!s->adv_setting.FrontAutoColorDetection && !s->adv_setting.BackAutoColorDetection) return SANE_STATUS_GOOD;
  DBG(3, "=>DoAutoColorDetection()\n");
  const bool front = s->bFrontScan != 0;
  const SideOptions& o = front ? kFrontOptions : kBackOptions;
  // Clamped before narrowing, because the cast alone would wrap: 300 would become 44 instead of
  // 255.
  const BYTE sensitivity = static_cast<BYTE>(std::clamp<SANE_Word>(s->val[o.sensitivity].w, 0, 255));
  const BYTE mode = ListEntry(s, o.mode, gAutoColorMode_list) == 1 ? 1 : 0;
  NIDATA ni = DescribeCurrentImage(s);
  long detail = 0;
  const long r = PV_AutoColorDetection(WorkingImage(s), nullptr, &ni, sensitivity, mode, &detail);
  if (r != 0) {
    const KsStatus st = LibraryStatus(detail);
    DBG(3, "<=DoAutoColorDetection(), status = %s\n", get_error_string(st));
    if (st != SANE_STATUS_GOOD) return st;
  }
  if (detail == kNotColorDetail) {
    DBG(3, "The image is not Color.\n");
    const int side_on = front ? s->adv_setting.FrontAutoColorDetection : s->adv_setting.BackAutoColorDetection;
    // Entry 0 leaves only black-and-white owed (0x01), any other result only grey (0x02); the
    // assignment drops a colour output owed before.
    if (side_on) s->bRemainOutputMode = ListEntry(s, o.noncolor_mode, gAutoColorNonColorMode_list) == 0 ? 0x01 : 0x02;
  } else {
    DBG(3, "The image is Color.\n");
  }
  return SANE_STATUS_GOOD;
}
