/*
 * Publishes a transfer status to the consumer, then polls until the answer option or the device's
 * panel holds an answer, the polls run out, the scan is cancelled or a panel read fails. The
 * outcome is written back to the option at the end, so a choice made on the panel shows up there
 * as well.
 */
#include "scan/end/multifeed_ask.h"

#include <unistd.h>

#include <cstring>

#include "backend_state.h"
#include "ks_build_settings.h"
#include "loading/lld_binding.h"
#include "sanei/sanei_debug.h"
#include "scan/worker/scan_state.h"
#include "scan/worker/worker_log_prefix.h"

// 60 polls, 1000 ms apart: about a minute.
MultiFeedAskTiming g_MultiFeedAskTiming = {60, 1000};

namespace {

constexpr int kSleepStepMs = 50;
constexpr DWORD kPanelResetTag = 16404;

// The frontend's thread writes the answer option while the worker polls it.
int LoadAnswer(Kestova_Scanner* s) {
  return __atomic_load_n(&s->val[OPT_STOP_SCANNING_AFTER_MULTIFEED_ASK_MODE_STATUS].w, __ATOMIC_ACQUIRE);
}
void StoreAnswer(Kestova_Scanner* s, int answer) {
  __atomic_store_n(&s->val[OPT_STOP_SCANNING_AFTER_MULTIFEED_ASK_MODE_STATUS].w, answer, __ATOMIC_RELEASE);
}

// Sleeps one poll interval, waking early on cancel.
void SleepInterval() {
  // An interval of 1000 ms is slept in 20 steps of 50 ms, so a cancel is noticed after about one
  // step.
  for (int slept = 0; slept < g_MultiFeedAskTiming.interval_ms && !g_bCancelScan; slept += kSleepStepMs)
    usleep(kSleepStepMs * 1000);
}

bool PanelInUse(const Kestova_Scanner* s) { return s->adv_setting.ShowSelectionsLCD != 0; }

// One look at the device's panel: false on a call error.
bool ReadPanelSelection(int* answer) {
  LONG sensor = 2;
  BYTE selection = 0;
  const LONG ret = KSSensorStatus(KS_APPLICATION_ID, &g_HDevice, &sensor, &selection, 0);
  DBG(3, "%s<=KSSensorStatus(selection), ret = %ld, selection = %d\n", g_WorkerLogPrefix, static_cast<long>(ret),
      selection);
  if (ret != 0) return false;
  *answer = selection;
  return true;
}

void ResetPanel() {
  RESETPARAMETER reset;
  std::memset(&reset, 0, sizeof reset);
  reset.Level = 1;
  const LONG ret = KSGeneralOperation(KS_APPLICATION_ID, &g_HDevice, 2, kPanelResetTag, 6, 8, &reset);
  DBG(3, "%s<=KSGeneralOperation(panel reset), ret = %ld\n", g_WorkerLogPrefix, static_cast<long>(ret));
}

void TellConsumer(KsStatus status) {
  // The status is set before the post, so a consumer woken by the semaphore finds it in place.
  pthread_mutex_lock(&g_ScanThreadMutex);
  g_GetScanDataThread_Ret_Status = status;
  sem_post(&g_Sem_WaitForTransferDone);
  pthread_mutex_unlock(&g_ScanThreadMutex);
}

}  // namespace

int AskMultiFeedAnswer(Kestova_Scanner* s, KsStatus transfer_status, KsStatus* final_status) {
  // Must come before TellConsumer: the frontend may answer as soon as it knows, and a later clear
  // would wipe that answer out. An answer left from an earlier multi-feed would end the wait at
  // once.
  StoreAnswer(s, KS_ASK_NONE);
  TellConsumer(transfer_status);
  const bool panel = PanelInUse(s) && KSSensorStatus;
  int answer = KS_ASK_NONE;
  bool error = false;
  *final_status = transfer_status;
  for (int poll = 0; poll < g_MultiFeedAskTiming.polls; ++poll) {
    if (g_bCancelScan) {
      *final_status = SANE_STATUS_CANCELLED;
      error = true;
      break;
    }
    answer = LoadAnswer(s);
    if (answer != KS_ASK_NONE) break;
    // The panel is read only while the option is still empty, so an answer there wins.
    if (panel && !ReadPanelSelection(&answer)) {
      error = true;
      break;
    }
    if (answer != KS_ASK_NONE) break;
    SleepInterval();
  }
  // Running out of polls ends here, with *final_status still holding transfer_status.
  if (answer == KS_ASK_NONE) error = true;
  StoreAnswer(s, answer);
  if (PanelInUse(s) && KSGeneralOperation) ResetPanel();
  if (!error) return answer;
  DBG(1, "%sLCD Selection Error\n", g_WorkerLogPrefix);
  return -1;
}
