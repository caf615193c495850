/*
 * Decides whether the page in driver_buffer is blank, and logs and counts it if so. A false result
 * also covers removal being switched off and a failed crop, so a caller must read *status before
 * taking false as a page to keep.
 */
#include "blank_page.h"

#include "library_step.h"
#include "option_reading.h"
#include "pv/pv_wrappers.h"
#include "sanei/sanei_debug.h"
#include "scan/transfer/image_info.h"
#include "scan/end/result_logs.h"
#include "scan/worker/scan_state.h"

namespace {

bool CropsBeforeDetection(const Kestova_Scanner* s) {
  return IsOn(s, OPT_AUTO_CROP_DESKEW) && g_SWImageProcess_Crop == 1 && !s->adv_setting.MergeTwoSides &&
         !s->adv_setting.FlatbedMultiCrop && !IsOn(s, OPT_LONG_PAPER_SCAN);
}

}  // namespace

void RecordBlankPage(Kestova_Scanner* s) {
  DBG(3, "Blank Page, Get Next Page.\n");
  // The logged number is one above s->page: a value of 0 appears as page 1.
  AppendResultLog(KS_LOG_BLANKPAGE, "Blank Page Number: [ %d ]\n", s->page + 1);
  AppendResultLog(KS_LOG_ADDITIONAL, "%s : %d\n", "BlankPagePageNumber", s->page + 1);
  ++s->dwBlankPageCount;
}

bool PageIsBlank(Kestova_Scanner* s, KsStatus* status) {
  *status = SANE_STATUS_GOOD;
  const Kestova_AdvancedSetting& a = s->adv_setting;
  if (!a.BlankPageRemoval) return false;
  if (CropsBeforeDetection(s)) {
    long detail = 0;
    *status = DeskewCropInto(s, &s->driver_buffer, 0, &detail);
    if (*status != SANE_STATUS_GOOD) return false;
  }
  NIDATA ni;
  InitialNiData(s, &ni, &s->imageInfo);
  long detail = 0;
  const long ret = PV_BlankPageDetection(s->driver_buffer.pBuffer, &ni, a.BlankPageRemovalMode, a.BlankPageThreshold,
                                         a.BlankPageImageSize, &detail);
  DBG(3, "<=PV_BlankPageDetection(), status = %ld, %ld\n", ret, detail);
  // Only detail decides; ret is merely logged, and with any other detail the page counts as not
  // blank while *status stays GOOD.
  if (detail != kBlankPageDetail) return false;
  RecordBlankPage(s);
  return true;
}
