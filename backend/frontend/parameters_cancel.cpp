// sane_get_parameters and sane_cancel.
#include <cmath>

#include "backend_entry.h"
#include "backend_export.h"
#include "backend_state.h"
#include "deferred_cancel.h"
#include "entry_scope.h"
#include "device/nvram.h"
#include "device/scanner_handle.h"
#include "sanei/sanei_debug.h"
#include "status/status_mapping.h"

namespace {

// A corner in pixels: millimetres rounded to three decimals, at r dpi. The
// division is done on whole thousandths of a millimetre, so that 25.4 mm at
// 200 dpi is exactly 200 pixels and not 199.999...
int64_t CornerPixels(SANE_Fixed v, int r) {
  const int64_t thousandths = std::llround(v / 65536.0 * 1000.0);
  return thousandths * r / 25400;
}

struct FrameFormat {
  SANE_Frame format;
  SANE_Int depth;
  const char* trace;
};
const FrameFormat kFrameFormats[] = {
    {SANE_FRAME_GRAY, 1, "sane_get_parameters : KS_THRESHOLDED SCAN\n"},
    {SANE_FRAME_GRAY, 8, "sane_get_parameters : KS_GRAYSCALE SCAN\n"},
    {SANE_FRAME_RGB, 8, "sane_get_parameters : KS_TRUECOLOR SCAN\n"},
    {SANE_FRAME_RGB, 8, "sane_get_parameters : KS_TRUECOLOR SCAN\n"},
};

KsStatus ComputeParameters(Kestova_Scanner* s) {
  int bound = get_pixel_boundary(s);
  if (bound <= 0) bound = 1;  // a device bound of 0 leaves the width as it is
  const int r = s->val[OPT_RESOLUTION].w;
  DBG(3, "boundary = %d\n", bound);
  DBG(3, "c_mode = %d\n", s->c_mode);
  DBG(3, "resolution = %d\n", r);
  s->ksdimen.xres = s->ksdimen.yres = r;
  s->ksdimen.tlx = CornerPixels(s->val[OPT_TL_X].w, r);
  s->ksdimen.brx = CornerPixels(s->val[OPT_BR_X].w, r);
  s->ksdimen.tly = CornerPixels(s->val[OPT_TL_Y].w, r);
  s->ksdimen.bry = CornerPixels(s->val[OPT_BR_Y].w, r);
  SANE_Parameters p = {};
  const int64_t w = s->ksdimen.brx - s->ksdimen.tlx;
  const int64_t lines = s->ksdimen.bry - s->ksdimen.tly;
  // Corners the wrong way round give no frame at all.
  p.pixels_per_line = w > 0 ? static_cast<SANE_Int>(w - w % bound) : 0;
  p.lines = lines > 0 ? static_cast<SANE_Int>(lines) : 0;
  if (s->c_mode < 0 || s->c_mode > 3) {
    DBG(3, "sane_get_parameters : Invalid Mode = %d\n", s->c_mode);
    s->params = p;
    return SANE_STATUS_INVAL;
  }
  const FrameFormat& f = kFrameFormats[s->c_mode];
  DBG(3, "%s", f.trace);
  p.format = f.format;
  p.depth = f.depth;
  // A lineart line holds every pixel: a last partial byte counts.
  p.bytes_per_line = s->c_mode == 0 ? (p.pixels_per_line + 7) / 8 : s->c_mode == 1 ? p.pixels_per_line
                                                                                   : 3 * p.pixels_per_line;
  p.last_frame = SANE_TRUE;
  s->params = p;
  s->params_after_ip = p;
  return SANE_STATUS_GOOD;
}

void LogParameters(const SANE_Parameters& p) {
  DBG(3, "format = %d\n", p.format);
  DBG(3, "depth = %d\n", p.depth);
  DBG(3, "pixels_per_line = %d\n", p.pixels_per_line);
  DBG(3, "bytes_per_line = %d\n", p.bytes_per_line);
  DBG(3, "lines = %d\n", p.lines);
  DBG(3, "last_frame = %d\n", p.last_frame);
}

}  // namespace

extern "C" KS_EXPORT SANE_Status sane_kestova_ds_get_parameters(SANE_Handle handle, SANE_Parameters* params) {
  EntryScope scope(EntryCall::kParameters);
  DBG(2, "=>sane_get_parameters()\n");
  Kestova_Scanner* s = static_cast<Kestova_Scanner*>(handle);
  KsStatus st = s ? SANE_STATUS_GOOD : SANE_STATUS_INVAL;
  scope.Enter(s);
  if (s && !s->scanning) st = ComputeParameters(s);
  if (s && st == SANE_STATUS_GOOD && params) {
    *params = s->params_after_ip;
    LogParameters(*params);
  }
  DBG(2, "<=sane_get_parameters(), status = %s\n", get_error_string(st));
  return FrontendStatus(st, false);
}

extern "C" KS_EXPORT void sane_kestova_ds_cancel(SANE_Handle handle) {
  // Only asks for the cancel: the frontend may call this from its signal
  // handler or from another thread while one of its calls runs, where
  // nothing may lock, allocate, log or end the job. The interrupted call
  // returns at once and the backend's cancel thread ends the job
  // (deferred_cancel.h).
  if (handle) RequestCancel();
}
