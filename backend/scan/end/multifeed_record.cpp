/*
 * Logs and counts multi-feeds, and tells from the settings how the job goes on after one. With
 * both detectors off, neither MultiFeedContinues nor MultiFeedStopsScan holds.
 */
#include "scan/end/multifeed_record.h"

#include "loading/lld_binding.h"
#include "options/option_helpers.h"
#include "scan/end/result_logs.h"
#include "sanei/sanei_debug.h"

void RecordMultiFeed(Kestova_Scanner* s) {
  const unsigned page = s->scan_page_in_thread + 1;
  // Two duplex pages share a sheet: scan_page_in_thread of 2 gives page 3 and sheet (3 + 1) / 2 =
  // 2, and page 4 gives 5 / 2 = 2 as well.
  const unsigned number = s->source_mode == KS_ADF_DUPLEX ? (page + 1) / 2 : page;
  AppendResultLog(KS_LOG_MULTIFEED, "Multi-Feed Page Number: %d\n", static_cast<int>(number));
  AppendResultLog(KS_LOG_ADDITIONAL, "%s : %d\n", "MultiFeedPageNumber", static_cast<int>(number));
  // AppendJobTotalsToResultLogs writes this count when the job ends.
  ++s->dwMultiFeedCount;
}

bool MultiFeedDetectionOn(const Kestova_Scanner* s) {
  return StringValueIs(s, OPT_ULTRASONIC, "Enable") || StringValueIs(s, OPT_ADDITIONAL_LENGTH_DETECTION, "Enable");
}

bool MultiFeedContinues(const Kestova_Scanner* s) {
  return MultiFeedDetectionOn(s) && !s->val[OPT_STOP_SCANNING_AFTER_MULTIFEED].w;
}

bool MultiFeedStopsScan(const Kestova_Scanner* s) {
  return MultiFeedDetectionOn(s) && s->val[OPT_STOP_SCANNING_AFTER_MULTIFEED].w;
}

bool MultiFeedAsksUser(const Kestova_Scanner* s) {
  constexpr BYTE kStopModeAsk = 1;
  return g_bNewKsApi && s->adv_setting.StopScanMultifeed && s->adv_setting.StopScanMultifeedMode == kStopModeAsk;
}
