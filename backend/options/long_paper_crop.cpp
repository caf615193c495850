#include "long_paper_crop.h"

#include "backend_state.h"
#include "loading/lld_binding.h"
#include "option_helpers.h"
#include "option_index.h"

namespace {
// Image types of JPEG colour and JPEG grey: the device sends JPEG.
constexpr DWORD kJpegImageTypeBits = 0x1000 | 0x10000;

bool On(const Kestova_Scanner* s, int option) { return s->val[option].w != 0; }
}  // namespace

bool DeviceSendsJpeg(const Kestova_Scanner* s) {
  return g_bNewKsApi && (s->newAbility.ImageType & kJpegImageTypeBits) == kJpegImageTypeBits;
}

bool LongPaperStopsCrop(const Kestova_Scanner* s) {
  return On(s, OPT_LONG_PAPER_SCAN) && (DeviceSendsJpeg(s) || On(s, OPT_BLANKPAGE_REMOVAL));
}

void ApplyLongPaperCropRule(Kestova_Scanner* s) {
  if (!g_IMAGE_PROCESS_ENABLE_CROP_DESKEW) return;  // the options stay out of play for good
  const bool stopped = LongPaperStopsCrop(s);
  SetActive(s, OPT_AUTO_CROP_DESKEW, !stopped);
  SetActiveRange(s, OPT_AUTO_CROP_DESKEW_ADJ_TOP, OPT_BG_SETTING, !stopped && On(s, OPT_AUTO_CROP_DESKEW));
}
