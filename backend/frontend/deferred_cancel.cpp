#include "deferred_cancel.h"

#include <semaphore.h>

#include "device/nvram.h"
#include "loading/lld_binding.h"
#include "sanei/sanei_debug.h"
#include "scan/end/job_end.h"
#include "scan/worker/scan_state.h"

namespace {

// Set by every cancel, taken by the frontend's thread that does the rest.
std::atomic<int> g_cancelPending{0};

void ShowCounters(Kestova_Scanner* s) {
  if (g_bNewKsApi) {
    s->val[OPT_PADSCAN_COUNT].w = static_cast<SANE_Word>(s->newNvmdata200.PadScanCount);
    s->val[OPT_ROLLER_COUNT].w = static_cast<SANE_Word>(s->newNvmdata200.RollerCount);
    s->val[OPT_REVERSE_ROLLER_COUNT].w = static_cast<SANE_Word>(s->newNvmdata200.ReverseRollerCount);
    s->val[OPT_PICKUP_ROLLER_COUNT].w = static_cast<SANE_Word>(s->newNvmdata200.PickupRollerCount);
  } else {
    s->val[OPT_PADSCAN_COUNT].w = static_cast<SANE_Word>(s->nvmdata.PadScanCount);
    s->val[OPT_ROLLER_COUNT].w = static_cast<SANE_Word>(s->nvmdata.RollerCount);
  }
}

}  // namespace

void RequestCancel() {
  g_nCancelRequested = 1;
  g_bCancelScan = 1;
  g_cancelPending = 1;
  // A semaphore is posted only while it exists: the job end clears the
  // flag before it destroys the semaphore.
  if (g_ScanSemaphoresReady.load()) {
    sem_post(&g_Sem_WaitForTransferDone);
    sem_post(&g_Sem_WaitForUnusedBuffer);
  }
  if (g_DecodeSemaphoreReady.load()) sem_post(&g_Sem_WaitForDecodeJob);
}

bool FinishRequestedCancel(Kestova_Scanner* s) {
  if (!s || g_cancelPending.exchange(0) == 0) return false;
  DBG(2, "=>sane_cancel()\n");
  DoEndJob(s);
  // Cleared after the job has ended, so nothing can set it again behind us.
  s->scanning = 0;
  KsStatus st = SANE_STATUS_GOOD;
  ReadScannerNVRAM(s, &st);
  ShowCounters(s);
  s->val[OPT_STOP_SCANNING_AFTER_MULTIFEED_ASK_MODE_STATUS].w = 0;
  DBG(2, "<=sane_cancel()\n");
  return true;
}

void ForgetRequestedCancel() { g_cancelPending = 0; }
