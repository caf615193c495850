#include "worker_start.h"

#include <signal.h>

#include <cerrno>
#include <cstring>

#include "frontend/deferred_cancel.h"
#include "loading/lld_binding.h"
#include "sanei/sanei_debug.h"
#include "scan/jpeg/jpeg_decode_worker.h"
#include "scan/worker/cancel_posts.h"
#include "scan/worker/scan_state.h"
#include "scan/worker/scan_worker.h"

namespace {

// A fresh unshared semaphore at 0. One left from an earlier job is
// destroyed first; none of the job's threads exists yet that could use it,
// and its flag was retired, so no cancel posts it meanwhile.
bool RemakeSemaphore(sem_t* sem, bool existed) {
  if (existed) sem_destroy(sem);
  if (sem_init(sem, 0, 0) == 0) return true;
  DBG(1, "sem_init failed: %s\n", std::strerror(errno));
  return false;
}

// The worker starts with every signal blocked, so that the frontend's
// signal handlers (scanimage cancels from its SIGINT handler) run on the
// frontend's own thread and never on a worker that the job end must join.
KsStatus CreateThread(pthread_t* thread, void* (*proc)(void*), int* started) {
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  const int rc = pthread_create(thread, nullptr, proc, nullptr);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (rc != 0) {
    DBG(1, "pthread_create failed: %s\n", std::strerror(rc));
    return SANE_STATUS_NO_MEM;
  }
  *started = 1;
  return SANE_STATUS_GOOD;
}

KsStatus StartScanWorker() {
  // A cancel that met this call while it started the job stays.
  ResetWorkerCancelFlag();
  g_GetScanDataThread_Done = 0;
  g_GetScanDataThread_Ret_Status = SANE_STATUS_NO_DOCS;
  g_dwScanTransferBufferID = 1;
  g_dwPagesAsked = 0;
  const bool existed = RetireSemaphore(g_ScanSemaphoresReady);
  DBG(3, "sem_init(&g_Sem_WaitForUnusedBuffer, 0, 0)\n");
  if (!RemakeSemaphore(&g_Sem_WaitForUnusedBuffer, existed)) return SANE_STATUS_NO_MEM;
  DBG(3, "sem_init(&g_Sem_WaitForTransferDone, 0, 0)\n");
  if (!RemakeSemaphore(&g_Sem_WaitForTransferDone, existed)) {
    sem_destroy(&g_Sem_WaitForUnusedBuffer);
    return SANE_STATUS_NO_MEM;
  }
  g_ScanSemaphoresReady = 1;
  DBG(3, "Create GetDataFromScannerThread\n");
  return CreateThread(&g_GetScanDataThread, GetDataFromScannerThreadProc, &g_GetScanDataThread_Started);
}

// The decode worker's semaphore and flags are made before the scan worker
// starts, since the scan worker posts that semaphore once it runs.
KsStatus PrepareDecodeWorker() {
  g_DoRawJpegDecodeThread_Done = 0;
  g_DoRawJpegDecodeThread_Ret_Status = SANE_STATUS_NO_DOCS;
  const bool existed = RetireSemaphore(g_DecodeSemaphoreReady);
  DBG(3, "sem_init(&g_Sem_WaitForDecodeJob, 0, 0)\n");
  if (!RemakeSemaphore(&g_Sem_WaitForDecodeJob, existed)) return SANE_STATUS_NO_MEM;
  g_DecodeSemaphoreReady = 1;
  return SANE_STATUS_GOOD;
}

KsStatus StartDecodeWorker() {
  DBG(3, "Create DoRawJpegDecodeThread\n");
  return CreateThread(&g_DoRawJpegDecodeThread, DoRawJpegDecodeThreadProc, &g_DoRawJpegDecodeThread_Started);
}

}  // namespace

bool JobNeedsDecodeWorker(const Kestova_Scanner* s) {
  const auto& j = s->adv_setting.JpegTransferInfo;
  return !g_bNewKsApi && j.JpegScan && j.DoJpegDecode;
}

KsStatus StartWorkers(Kestova_Scanner* s) {
  const bool decode = JobNeedsDecodeWorker(s) && !g_DoRawJpegDecodeThread_Started;
  // While the scan worker runs its view of the decode semaphore must not change.
  if (decode && !g_GetScanDataThread_Started) {
    const KsStatus st = PrepareDecodeWorker();
    if (st != SANE_STATUS_GOOD) return st;
  }
  if (!g_GetScanDataThread_Started) {
    const KsStatus st = StartScanWorker();
    if (st != SANE_STATUS_GOOD) return st;
  }
  if (decode && g_DecodeSemaphoreReady) return StartDecodeWorker();
  return SANE_STATUS_GOOD;
}
