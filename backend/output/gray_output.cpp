/*
 * Brings a page to 8-bit grey, preferring the library's advanced dropout when asked, then the
 * library's grey processing if enabled, then the backend's own conversion. MakeGrayOutput finally
 * records the data size and depth for the steps that follow.
 */
#include "gray_output.h"

#include "adv_color_drop.h"
#include "backend_state.h"
#include "imageops/pixel_conversions.h"
#include "output_image.h"
#include "pv/pv_wrappers.h"
#include "sanei/sanei_debug.h"

namespace {

bool IsGreyOrColour(const Image_Info& info) { return info.BitsPerPixel == 8 || info.BitsPerPixel == 24; }

// The library's grey processing; a failure without a status of its own
// falls back to the own conversion, so that no colour data are served as grey.
KsStatus LibraryGrayQuality(Kestova_Scanner* s) {
  const Kestova_AdvancedSetting& a = s->adv_setting;
  DBG(3, "=>PV_GrayQuality(), GrayQuality = %d, Threshold = %d\n", a.Gray.GrayQuality, a.Gray.Threshold);
  NIDATA ni = DescribeCurrentImage(s);
  long detail = 0;
  const long r = PV_GrayQuality(WorkingImage(s), &s->ip_buffer.pData, &ni, a.Gray.GrayQuality, a.Gray.Threshold,
                                &detail);
  const KsStatus st = FinishLibraryStep("PV_GrayQuality", r, detail, ni, &s->imageInfo);
  if (r != 0 && st == SANE_STATUS_GOOD) ColorToGrayIfColour(s);
  return st;
}

KsStatus ConvertToGray(Kestova_Scanner* s) {
  const Kestova_AdvancedSetting& a = s->adv_setting;
  if (a.Gray.AdvanceDrop) {
    DBG(3, "ADV Drop Color to Gray\n");
    // Success ends the conversion, so grey quality is not applied to such a page; after a failure
    // the simple dropout and the usual conversion still get their turn.
    if (AdvColorDropTo(s, 8, GrayDropout(a))) return SANE_STATUS_GOOD;
  }
  if (a.Gray.ColorDropOut && s->imageInfo.BitsPerPixel == 24)
    DropColorToGray(WorkingImage(s), &s->imageInfo, a.Gray.ColorDropOut);
  // Takes 8-bit pages as well as 24-bit ones, so the quality settings also reach a page that needs
  // no colour conversion.
  if (g_IMAGE_PROCESS_ENABLE_GRAYSCALE && IsGreyOrColour(s->imageInfo)) return LibraryGrayQuality(s);
  ColorToGrayIfColour(s);
  return SANE_STATUS_GOOD;
}

}  // namespace

KsStatus MakeGrayOutput(Kestova_Scanner* s) {
  DBG(3, "bDestMode == Gray\n");
  // Returning early also keeps the depth below from being set to 8 on 1-bit data.
  if (s->imageInfo.BitsPerPixel == 1) return SANE_STATUS_GOOD;
  const KsStatus st = ConvertToGray(s);
  if (st != SANE_STATUS_GOOD) return st;
  s->ip_buffer.dwDataSize = ImageBytes(s->imageInfo);
  s->imageInfo.BitsPerPixel = 8;
  return SANE_STATUS_GOOD;
}
