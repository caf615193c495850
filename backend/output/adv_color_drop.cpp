/*
 * Runs the image library's colour dropout on the current page. A helper per output type copies its
 * fields into the common DropoutSettings, and AdvColorDropTo hands them to the library with a
 * description of the page. The bool result tells the caller whether its own conversion is still
 * needed.
 */
#include "adv_color_drop.h"

#include "backend_state.h"
#include "loading/image_library_binding.h"
#include "output_image.h"
#include "pv/pv_wrappers.h"
#include "sanei/sanei_debug.h"
#include "start/library_step.h"

DropoutSettings GrayDropout(const Kestova_AdvancedSetting& a) {
  return {a.Gray.ColorDropOut, a.Gray.AdvanceDropMode, a.Gray.FilterThreshold,
          a.Gray.RedDropValue, a.Gray.GreenDropValue,  a.Gray.BlueDropValue};
}

DropoutSettings BWDropout(const Kestova_AdvancedSetting& a) {
  return {a.BW.ColorDropOut, a.BW.AdvanceDropMode, a.BW.FilterThreshold,
          a.BW.RedDropValue, a.BW.GreenDropValue,  a.BW.BlueDropValue};
}

bool AdvColorDropTo(Kestova_Scanner* s, BYTE target_bpp, const DropoutSettings& d) {
  if (!g_AdvColorDrop2 || !g_IMAGE_PROCESS_ENABLE_ADV_COLORDROPOUT_2) return false;
  NIDATA ni = DescribeCurrentImage(s);
  long detail = 0;
  const long r = PV_AdvColorDrop2(WorkingImage(s), &s->ip_buffer.pData, &ni, target_bpp, d.ColorDropOut,
                                  d.AdvanceDropMode, d.FilterThreshold, d.RedDropValue, d.GreenDropValue,
                                  d.BlueDropValue, &detail);
  DBG(3, "<=PV_AdvColorDrop2(), status = %ld, %ld\n", r, detail);
  // A failed dropout leaves the colour image; its geometry must stay.
  if (r != 0) return false;
  // The call received ni by pointer, so the new geometry is read back from it, and only after
  // success.
  ImageInfoFromNiData(ni, &s->imageInfo);
  return true;
}
