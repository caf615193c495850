#include "scan_source.h"

#include "backend_state.h"
#include "ks_build_settings.h"
#include "loading/lld_binding.h"
#include "option_reading.h"
#include "options/string_lists.h"
#include "sanei/sanei_debug.h"

bool FeederHasPaper() {
  if (g_bNewKsApi && KSSensorStatus) {
    LONG sensor = 0;
    BYTE paper = 0;
    DBG(3, "=>KSSensorStatus()\n");
    const LONG ret = KSSensorStatus(KS_APPLICATION_ID, &g_HDevice, &sensor, &paper, 0);
    DBG(3, "<=KSSensorStatus(), ret = %ld, ADFStatus = %d\n", ret, paper);
    return ret == 0 && paper == 1;
  }
  if (!GetADFStatus) return false;
  BYTE status = 0;
  DBG(3, "=>GetADFStatus()\n");
  const BOOL ok = GetADFStatus(&status);
  DBG(3, "<=GetADFStatus(), ret = %d, adf_status = %u\n", ok, status);
  return ok && (status & 1);
}

void GetActualSourceMode(Kestova_Scanner* s) {
  DBG(3, "=>GetActualSourceMode()\n");
  int mode = s->source_mode;
  if (mode == KS_MERGE_TWO_SIDES) {
    mode = KS_ADF_DUPLEX;
  } else if (mode == KS_AUTOMATIC) {
    if (FeederHasPaper()) {
      const bool duplex =
          g_bSupportDuplex && ListEntry(s, OPT_AUTO_SCAN_SOURCE_SETTING, gAutoScanSourceSetting_list) == 0;
      mode = duplex ? KS_ADF_DUPLEX : KS_ADF;
    } else {
      mode = KS_NORMAL;
    }
  } else if (mode < KS_NORMAL || mode > KS_ADF_DUPLEX) {
    mode = KS_NORMAL;
  }
  s->source_mode = mode;
  DBG(3, "<=GetActualSourceMode(), mode = %d\n", mode);
}

void GetActualCenterAlignmentMode(Kestova_Scanner* s) {
  DBG(3, "=>GetActualCenterImageMode()\n");
  s->bCenterAlignment = s->source_mode != KS_NORMAL && IsOn(s, OPT_CENTER_ALIGNMENT) ? 1 : 0;
  DBG(3, "<=GetActualCenterImageMode(), mode = %d\n", s->bCenterAlignment);
}
