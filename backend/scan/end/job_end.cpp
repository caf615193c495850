#include "scan/end/job_end.h"

#include <pthread.h>
#include <semaphore.h>
#include <unistd.h>

#include "backend_state.h"
#include "ks_build_settings.h"
#include "loading/lld_binding.h"
#include "output/owed_tables.h"
#include "scan/end/result_logs.h"
#include "sanei/sanei_debug.h"
#include "start/multi_image.h"
#include "scan/worker/cancel_posts.h"
#include "scan/worker/scan_buffers.h"
#include "scan/worker/scan_state.h"

namespace {

constexpr useconds_t kWorkerPollMicroseconds = 20000;

// One backend worker as the job end stops it.
struct WorkerControl {
  const char* name;
  pthread_t* thread;
  int* started;
  int* done;
  sem_t* wake;  // the semaphore the worker waits on
  std::atomic<int>* wake_ready;
};

// The scan worker's wait for the driver's image callback looks at the
// cancel only every few tens of milliseconds; this thread may wake it.
void WakeTransferWait() {
  pthread_mutex_lock(&g_Mutex);
  pthread_cond_broadcast(&g_CondVar);
  pthread_mutex_unlock(&g_Mutex);
}

bool WorkerDone(const WorkerControl& w) {
  pthread_mutex_lock(&g_ScanThreadMutex);
  const bool done = *w.done != 0;
  pthread_mutex_unlock(&g_ScanThreadMutex);
  return done;
}

// Asks the worker to stop until it says it is done, then joins it. The
// worker ends by itself once it sees the cancel flag; the posts wake it
// when it waits for a slot or a job. The flat driver forgets a cancel when
// a device job starts (the worker may be just starting one), so it is
// asked again each round.
void StopWorker(const WorkerControl& w, bool cancel_flat_driver) {
  if (!*w.started) return;
  DBG(3, "wait for %s stop\n", w.name);
  for (bool first = true; !WorkerDone(w); first = false) {
    g_bCancelScan = 1;
    if (*w.wake_ready) sem_post(w.wake);
    WakeTransferWait();
    if (cancel_flat_driver && !first) DoCancel();
    usleep(kWorkerPollMicroseconds);
  }
  pthread_join(*w.thread, nullptr);
  *w.started = 0;
  DBG(3, "wait for %s stop - done\n", w.name);
}

const WorkerControl kScanWorker = {"GetScanDataThread",        &g_GetScanDataThread,
                                   &g_GetScanDataThread_Started, &g_GetScanDataThread_Done,
                                   &g_Sem_WaitForUnusedBuffer, &g_ScanSemaphoresReady};
const WorkerControl kDecodeWorker = {"DoRawJpegDecodeThread",        &g_DoRawJpegDecodeThread,
                                     &g_DoRawJpegDecodeThread_Started, &g_DoRawJpegDecodeThread_Done,
                                     &g_Sem_WaitForDecodeJob,          &g_DecodeSemaphoreReady};

bool FeederSource(const Kestova_Scanner* s) { return s->source_mode != KS_NORMAL; }

// Ends the page that is open on the driver; cancels it when the frontend
// has not read all of it. A page still in transfer when the job was
// cancelled has not been read either (nothing of it is counted as unread
// yet): without the cancel the driver would first read it to its end.
long EndDriverPage(Kestova_Scanner* s) {
  const bool unread = s->window_remain_size != 0 || g_bCancelScan.load() != 0;
  long ret = 0;
  if (g_bNewKsApi) {
    if (unread) DBG(3, "Cancel\n");
    if (KSStopScan) {
      const LONG r = KSStopScan(KS_APPLICATION_ID, &g_HDevice, unread ? 1 : 0);
      DBG(3, "<=KSStopScan(), ret = %ld\n", static_cast<long>(r));
    }
  } else {
    if (unread && DoCancel) DoCancel();
    if (StopScan) {
      ret = StopScan();
      DBG(3, "<=StopScan(), ret = %ld\n", ret);
    }
  }
  return ret;
}

// Ends the job on the driver; the paper sensor is read for the log only.
long EndDriverJob(Kestova_Scanner* s) {
  long ret = 0;
  if (g_bNewKsApi) {
    if (FeederSource(s) && KSSensorStatus) {
      LONG sensor = 0;
      BYTE paper = 0;
      const LONG r = KSSensorStatus(KS_APPLICATION_ID, &g_HDevice, &sensor, &paper, 0);
      DBG(3, "<=KSSensorStatus(), ret = %ld, ADFStatus = %d\n", static_cast<long>(r), paper);
    }
    if (KSStopJob) {
      const LONG r = KSStopJob(KS_APPLICATION_ID, &g_HDevice);
      DBG(3, "<=KSStopJob(), ret = %ld\n", static_cast<long>(r));
    }
  } else {
    if (FeederSource(s) && GetADFStatus) {
      BYTE paper = 0;
      const BOOL ok = GetADFStatus(&paper);
      DBG(3, "<=GetADFStatus(), ret = %d, adf_status = %u\n", ok, paper);
    }
    if (EndScanJob) {
      ret = EndScanJob();
      DBG(3, "<=EndScanJob(), ret = %ld\n", ret);
    }
  }
  return ret;
}

// The workers are joined, so nothing can wait on the semaphores any more.
void ResetWorkerState() {
  g_GetScanDataThread_Ret_Status = SANE_STATUS_NO_DOCS;
  g_GetScanDataThread_Done = 0;
  // Each flag is cleared and the cancels' posts under way are waited out
  // before its semaphores go, so that no cancel posts them any more.
  if (RetireSemaphore(g_ScanSemaphoresReady)) {
    sem_destroy(&g_Sem_WaitForUnusedBuffer);
    sem_destroy(&g_Sem_WaitForTransferDone);
  }
  g_DoRawJpegDecodeThread_Ret_Status = SANE_STATUS_NO_DOCS;
  g_DoRawJpegDecodeThread_Done = 0;
  if (RetireSemaphore(g_DecodeSemaphoreReady)) sem_destroy(&g_Sem_WaitForDecodeJob);
}

// The flat driver reads a page in calls of up to the whole page and learns
// of a cancel only through DoCancel: a worker still at work has its read
// cancelled first, so that the read ends within a transfer instead of at
// the page's end. A worker that is done has nothing left to cancel.
bool CancelFlatDriverRead() {
  if (g_bNewKsApi || !DoCancel || !*kScanWorker.started || WorkerDone(kScanWorker)) return false;
  DBG(3, "Cancel the driver's read\n");
  DoCancel();
  return true;
}

}  // namespace

long DoEndJob(Kestova_Scanner* s) {
  DBG(3, "=>DoEndJob()\n");
  const bool flat_read = CancelFlatDriverRead();
  StopWorker(kScanWorker, flat_read);
  StopWorker(kDecodeWorker, false);
  long ret = 0;
  if (s->start_scan) {
    ret = EndDriverPage(s);
    s->start_scan = 0;
  }
  if (s->start_scan_job) {
    ret = EndDriverJob(s);
    AppendJobTotalsToResultLogs(s);
  }
  s->start_scan_job = 0;
  // Further images of a flatbed multi-crop that were never handed out.
  FreeMultipleImages(s);
  ResetWorkerState();
  DBG(3, "<=DoEndJob()\n");
  return ret;
}

void FreeScanBuffers(Kestova_Scanner* s) {
  FreeDriverBuffer(s);
  for (ScanTransferBuffer& slot : g_ScanTransferBuffer) FreeScanTransferBuffer(&slot);
  FreeIPBuffer(s);
}

void EndScanAndFreeBuff(Kestova_Scanner* s) {
  s->scanning = SANE_FALSE;
  ForgetOwedTables(s);
  DoEndJob(s);
}
