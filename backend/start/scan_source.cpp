/*
 * Settles which source is really scanned and whether the scan window is centred.
 * GetActualSourceMode resolves the merged and automatic choices and writes the result back to
 * s->source_mode. GetActualCenterAlignmentMode reads that field, so it has to run after the source
 * is settled. The paper sensor is asked only for the automatic source, and its failure ends the
 * resolution with an error.
 */
#include "scan_source.h"

#include "backend_state.h"
#include "ks_build_settings.h"
#include "loading/lld_binding.h"
#include "option_reading.h"
#include "options/string_lists.h"
#include "sanei/sanei_debug.h"
#include "status/status_mapping.h"

namespace {

// A failed call whose code maps to success (none was kept) is still a failure.
KsStatus Failure(KsStatus mapped) { return mapped == SANE_STATUS_GOOD ? SANE_STATUS_IO_ERROR : mapped; }

}  // namespace

KsStatus FeederHasPaper(bool* paper) {
  *paper = false;
  // With the newer interface loaded but this entry point unbound, control falls through to the
  // flat call below.
  if (g_bNewKsApi && KSSensorStatus) {
    LONG sensor = 0;
    BYTE byte = 0;
    DBG(3, "=>KSSensorStatus()\n");
    const LONG ret = KSSensorStatus(KS_APPLICATION_ID, &g_HDevice, &sensor, &byte, 0);
    DBG(3, "<=KSSensorStatus(), ret = %ld, ADFStatus = %d\n", ret, byte);
    if (ret != 0) return Failure(MapDriverCode(ret, true));
    *paper = byte == 1;
    return SANE_STATUS_GOOD;
  }
  if (!GetADFStatus) return SANE_STATUS_GOOD;
  BYTE status = 0;
  DBG(3, "=>GetADFStatus()\n");
  const BOOL ok = GetADFStatus(&status);
  DBG(3, "<=GetADFStatus(), ret = %d, adf_status = %u\n", ok, status);
  // When neither last-code call is bound, GetSaneStatus maps its initial 0 to GOOD, which Failure
  // turns into an I/O error.
  if (!ok) return Failure(GetSaneStatus(ERR_TYPE_API, nullptr));
  *paper = (status & 1) != 0;
  return SANE_STATUS_GOOD;
}

KsStatus GetActualSourceMode(Kestova_Scanner* s) {
  DBG(3, "=>GetActualSourceMode()\n");
  int mode = s->source_mode;
  if (mode == KS_MERGE_TWO_SIDES) {
    mode = KS_ADF_DUPLEX;
  } else if (mode == KS_AUTOMATIC) {
    // A sensor that did not answer says nothing about the paper: taking
    // it for an empty feeder would scan the flatbed with sheets waiting.
    bool paper = false;
    const KsStatus st = FeederHasPaper(&paper);
    if (st != SANE_STATUS_GOOD) {
      DBG(1, "the feeder's paper sensor could not be read: %s\n", get_error_string(st));
      return st;
    }
    if (paper) {
      // Entry 0 of the setting list means both sides; a device without duplex gets KS_ADF whatever
      // was chosen.
      const bool duplex =
          g_bSupportDuplex && ListEntry(s, OPT_AUTO_SCAN_SOURCE_SETTING, gAutoScanSourceSetting_list) == 0;
      mode = duplex ? KS_ADF_DUPLEX : KS_ADF;
    } else {
      mode = KS_NORMAL;
    }
  } else if (mode < KS_NORMAL || mode > KS_ADF_DUPLEX) {
    // A value outside the known range falls back to the flatbed; the modes in between pass
    // unchanged.
    mode = KS_NORMAL;
  }
  s->source_mode = mode;
  DBG(3, "<=GetActualSourceMode(), mode = %d\n", mode);
  return SANE_STATUS_GOOD;
}

void GetActualCenterAlignmentMode(Kestova_Scanner* s) {
  DBG(3, "=>GetActualCenterImageMode()\n");
  // The flatbed is never centred, even with the option on.
  s->bCenterAlignment = s->source_mode != KS_NORMAL && IsOn(s, OPT_CENTER_ALIGNMENT) ? 1 : 0;
  DBG(3, "<=GetActualCenterImageMode(), mode = %d\n", s->bCenterAlignment);
}
