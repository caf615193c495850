/*
 * Runs the start of a job as one fixed sequence: settings, source, scan request, gamma tables,
 * driver start and, last, the reset of the page state. Later steps read what earlier ones left in
 * the scanner handle, so they cannot be reordered freely. The first failure ends the job through
 * Fail and its status goes back to the caller.
 */
#include "job_start.h"

#include "backend_state.h"
#include "frontend/backend_entry.h"
#include "job_gamma.h"
#include "job_settings.h"
#include "ks_build_settings.h"
#include "loading/lld_binding.h"
#include "multi_image.h"
#include "option_reading.h"
#include "options/option_helpers.h"
#include "page_take.h"
#include "quant_tables.h"
#include "sanei/sanei_debug.h"
#include "scan/end/job_end.h"
#include "scan/request/scan_parameter_builder.h"
#include "scan/worker/scan_state.h"
#include "scan_source.h"
#include "stream_modes.h"

namespace {

// The tables the device gets: kept for the whole job, since every page's
// set-up is handed them.
BYTE g_JobGammaTable[4][256];

KsStatus Fail(Kestova_Scanner* s, KsStatus st) {
  EndScanAndFreeBuff(s);
  return st;
}

// Besides choosing the mode, this sets FlatbedMultiCrop and the detection flags in adv_setting, so
// it must run before the request is built.
int ScanColourMode(Kestova_Scanner* s) {
  int mode = GetIPColorMode(s);
  Kestova_AdvancedSetting& a = s->adv_setting;
  const bool multi_crop =
      IsOn(s, OPT_AUTO_CROP_DESKEW) && IsOn(s, OPT_FLATBED_MULTICROP) && s->source_mode == KS_NORMAL;
  a.FlatbedMultiCrop = multi_crop ? 1 : 0;
  if (a.MultistreamInternal & 0x40) a.FrontAutoColorDetection = 1;
  if (a.MultistreamInternal & 0x80) a.BackAutoColorDetection = 1;
  DBG(3, "s->adv_setting.FrontAutoColorDetection = %d\n", a.FrontAutoColorDetection);
  DBG(3, "s->adv_setting.BackAutoColorDetection = %d\n", a.BackAutoColorDetection);
  // Detection has to see colour to judge a page, so it overrides whatever mode the options gave.
  if (a.FrontAutoColorDetection || a.BackAutoColorDetection) mode = KS_TRUECOLOR;
  return mode;
}

KsStatus BuildRequest(Kestova_Scanner* s, int mode) {
  SANE_Status status = SANE_STATUS_GOOD;
  const int ok = g_bNewKsApi ? BuildNewScanParameter(s, &s->newScanParam, mode, &status)
                             : BuildScanParameter(s, &s->scanParam, mode, &status);
  if (ok) return SANE_STATUS_GOOD;
  // A builder can fail and still leave the status GOOD; INVAL then keeps the caller from going on
  // without a request.
  return status == SANE_STATUS_GOOD ? SANE_STATUS_INVAL : status;
}

KsStatus StartDriverJob() {
  if (g_bNewKsApi) {
    // A driver library without this entry point has nothing to start, which counts as success.
    if (!KSStartJob) return SANE_STATUS_GOOD;
    DBG(3, "=>KSStartJob()\n");
    LONG ret = KSStartJob(KS_APPLICATION_ID, &g_HDevice);
    DBG(3, "<=KSStartJob(), ret = %ld\n", ret);
    if (ret == 0) return SANE_STATUS_GOOD;
    int64_t code = ret;
    return GetSaneStatus(ERR_TYPE_NEWAPI, &code);
  }
  if (!StartScanJob) return SANE_STATUS_GOOD;
  DBG(3, "=>StartScanJob()\n");
  const BOOL ok = StartScanJob();
  DBG(3, "<=StartScanJob(), ret = %d\n", ok);
  return ok ? SANE_STATUS_GOOD : GetSaneStatus(ERR_TYPE_API, nullptr);
}

void ResetJobState(Kestova_Scanner* s) {
  s->page = 0;
  s->start_scan_job = SANE_TRUE;
  s->first_page_scan = SANE_TRUE;
  s->dwMultiFeedCount = s->dwPatchCodeCount = s->dwBlankPageCount = 0;
  s->job_scan_page = 0;
  s->bFrontScan = s->source_mode != KS_ADF_REAR ? 1 : 0;
  // Zero marks the next page as new: DoImageProcess runs its preparation chain only then.
  s->bRemainOutputMode = 0;
  s->dwOriginBytesPerLine = 0;
  s->dwRemainBytesInALine = 0;
  s->bIsSplitImage_FirstPart = 1;
  // Images and a merge front left from an earlier job must not reach the first page of this one.
  FreeMultipleImages(s);
  ForgetMergeFront();
}

}  // namespace

// The array is static, so the pointer stays valid, but the next StartNewJob rewrites its contents.
BYTE (*JobDeviceGammaTables())[256] { return g_JobGammaTable; }

KsStatus StartNewJob(Kestova_Scanner* s) {
  KsStatus st = sane_kestova_ds_get_parameters(s, &s->params);
  if (st != SANE_STATUS_GOOD) return Fail(s, st);
  GetAllSetting(s);
  // source_mode must be set before ScanColourMode, which allows multi-crop only for KS_NORMAL.
  s->source_mode = match_source_mode(s->hw, s->val[OPT_SOURCE].s);
  st = GetActualSourceMode(s);
  if (st != SANE_STATUS_GOOD) return Fail(s, st);
  GetActualCenterAlignmentMode(s);
  SetCacheCounts(s);
  s->nRealRes = static_cast<WORD>(s->val[OPT_RESOLUTION].w);
  DBG(3, "RealRes = [ %d ]\n", s->nRealRes);
  ScannerCanDoJpegScan(s);
  InitMultiStreamInternalMode(s);
  st = BuildRequest(s, ScanColourMode(s));
  if (st != SANE_STATUS_GOOD) return Fail(s, st);
  // Reads JpegTransferInfo to choose between built and identity tables, so the JPEG decision must
  // be settled by now.
  BuildJobGammaTables(s, g_JobGammaTable);
  if (!g_bNewKsApi && s->adv_setting.JpegTransferInfo.JpegScan) {
    st = SendJpegQuantTables(s);
    if (st != SANE_STATUS_GOOD) return Fail(s, st);
  }
  st = StartDriverJob();
  if (st != SANE_STATUS_GOOD) return Fail(s, st);
  ResetJobState(s);
  return SANE_STATUS_GOOD;
}
