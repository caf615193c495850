/*
 * Lets the frontend claim finished pages from the slots the workers fill, and tells it what to do
 * when none is ready. TakeLowestReadySlot claims a slot, the caller empties it, and ReleaseSlot
 * gives it back. With nothing to claim, ReadWorkerState decides between waiting and stopping, and
 * WaitForTransferDone does the waiting. Slot flags and worker statuses are touched under
 * g_ScanThreadMutex, while the semaphores only carry wake-ups.
 */
#include "page_slots.h"

#include <cerrno>
#include <ctime>

#include "loading/lld_binding.h"
#include "sanei/sanei_debug.h"
#include "worker_start.h"

namespace {

bool Ready(const ScanTransferBuffer& b) { return b.isUsing == 1 && b.isNeedJpegDecode == 0 && b.isTransferDone == 1; }

}  // namespace

ScanTransferBuffer* TakeLowestReadySlot() {
  // The flags are copied under the lock and traced after it, so that the
  // lock is held only for the look itself.
  DWORD ids[KS_MAX_SCAN_TRANSFER_BUFFERS] = {};
  bool ready[KS_MAX_SCAN_TRANSFER_BUFFERS] = {};
  const int n = g_bMaxNumScanTransferBuffer < KS_MAX_SCAN_TRANSFER_BUFFERS ? g_bMaxNumScanTransferBuffer
                                                                           : KS_MAX_SCAN_TRANSFER_BUFFERS;
  ScanTransferBuffer* best = nullptr;
  pthread_mutex_lock(&g_ScanThreadMutex);
  for (int i = 0; i < n; ++i) {
    ScanTransferBuffer& b = g_ScanTransferBuffer[i];
    ids[i] = b.id;
    ready[i] = Ready(b);
    // The position in the array says nothing about page order: ready slots with ids 7, 5 and 6
    // give the one with id 5.
    if (ready[i] && (!best || b.id < best->id)) best = &b;
  }
  const DWORD best_id = best ? best->id : 0;
  // isUsing stays 1, so the slot is claimed: the next search passes over it, yet it is not free
  // until ReleaseSlot.
  if (best) best->isTransferDone = 0;
  pthread_mutex_unlock(&g_ScanThreadMutex);
  DBG(3, "searching transfer done buffer\n");
  for (int i = 0; i < n; ++i) {
    DBG(3, "g_ScanTransferBuffer[%d] id = [ %d ]\n", i, ids[i]);
    if (ready[i]) DBG(3, "g_ScanTransferBuffer[%d] transfer done\n", i);
  }
  if (best) DBG(3, "dwMinID = %d\n", best_id);
  return best;
}

void ReleaseSlot(ScanTransferBuffer* slot) {
  pthread_mutex_lock(&g_ScanThreadMutex);
  slot->isUsing = 0;
  slot->isTransferDone = 0;
  pthread_mutex_unlock(&g_ScanThreadMutex);
  DBG(3, "sem_post(&g_Sem_WaitForUnusedBuffer)\n");
  // Posted after the flags are cleared, so that a worker woken by it finds the slot free.
  sem_post(&g_Sem_WaitForUnusedBuffer);
}

WorkerState ReadWorkerState(const Kestova_Scanner* s) {
  pthread_mutex_lock(&g_ScanThreadMutex);
  const bool has_decoder = JobNeedsDecodeWorker(s) && g_DoRawJpegDecodeThread_Started;
  // NO_DOCS is the neutral status in the decisions below. Setting it keeps a leftover decoder
  // status from deciding a job that has no decoder.
  if (!has_decoder) g_DoRawJpegDecodeThread_Ret_Status = SANE_STATUS_NO_DOCS;
  const bool scan_done = g_GetScanDataThread_Done != 0;
  const bool decode_done = has_decoder ? g_DoRawJpegDecodeThread_Done != 0 : true;
  const KsStatus scan_status = static_cast<KsStatus>(g_GetScanDataThread_Ret_Status);
  const KsStatus decode_status = static_cast<KsStatus>(g_DoRawJpegDecodeThread_Ret_Status);
  const bool ask = g_bNewKsApi && s->adv_setting.StopScanMultifeedMode == 1 && scan_status == KS_STATUS_MULTIFEED_ASK;
  // The question is consumed here, otherwise the next call would report the same multi-feed again.
  if (ask) g_GetScanDataThread_Ret_Status = 0;
  pthread_mutex_unlock(&g_ScanThreadMutex);
  DBG(3, "bGetScanDataThread_Done = %d, bDoRawJpegDecodeThread_Done = %d\n", scan_done, decode_done);
  if (ask) {
    DBG(3, "It is multifeed now, return status first.\n");
    return {WorkerVerdict::kMultifeedAsk, KS_STATUS_MULTIFEED_ASK};
  }
  if (scan_done && decode_done) {
    KsStatus st = SANE_STATUS_NO_DOCS;
    if (scan_status != SANE_STATUS_NO_DOCS) st = scan_status;
    // Checked last, so a decoder status other than NO_DOCS wins over the scan status.
    if (decode_status != SANE_STATUS_NO_DOCS) st = decode_status;
    return {WorkerVerdict::kJobOver, st};
  }
  if (scan_done && scan_status != SANE_STATUS_NO_DOCS) return {WorkerVerdict::kScanFailed, scan_status};
  if (decode_done && decode_status != SANE_STATUS_NO_DOCS) return {WorkerVerdict::kDecodeFailed, decode_status};
  return {WorkerVerdict::kWait, SANE_STATUS_GOOD};
}

bool WaitForTransferDone() {
  DBG(3, "sem_wait(&g_Sem_WaitForTransferDone)\n");
  timespec until;
  clock_gettime(CLOCK_REALTIME, &until);
  // sem_timedwait takes an absolute time. It is computed once, so retries after a signal do not
  // lengthen the second.
  until.tv_sec += 1;
  while (sem_timedwait(&g_Sem_WaitForTransferDone, &until) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}
