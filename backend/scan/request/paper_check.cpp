/*
 * Asks the driver's sensor call whether a sheet is waiting and reduces the answer to four
 * outcomes, so that callers can tell an empty feeder from a failed call and from a driver without
 * the call.
 */
#include "scan/request/paper_check.h"

#include "backend_state.h"
#include "ks_build_settings.h"
#include "loading/lld_binding.h"
#include "sanei/sanei_debug.h"
#include "scan/worker/worker_log_prefix.h"

PaperCheck CheckPaperNewer(int64_t* code) {
  if (!KSSensorStatus) return PaperCheck::kUnavailable;
  LONG sensor = 0;
  BYTE paper = 0;
  const LONG ret = KSSensorStatus(KS_APPLICATION_ID, &g_HDevice, &sensor, &paper, 0);
  DBG(3, "%s<=KSSensorStatus(), ret = %ld, paper = %d\n", g_WorkerLogPrefix, static_cast<long>(ret), paper);
  if (ret != 0) {
    *code = ret;
    return PaperCheck::kError;
  }
  return paper ? PaperCheck::kPaper : PaperCheck::kNoPaper;
}

PaperCheck CheckPaperFlat() {
  if (!GetADFStatus) return PaperCheck::kUnavailable;
  BYTE status = 0;
  const BOOL ok = GetADFStatus(&status);
  DBG(3, "%s<=GetADFStatus(), ret = %d, status = 0x%02X\n", g_WorkerLogPrefix, ok, status);
  if (!ok) return PaperCheck::kError;
  // The other bits are ignored: 0x03 counts as paper, 0x02 as none.
  return (status & 1) ? PaperCheck::kPaper : PaperCheck::kNoPaper;
}
