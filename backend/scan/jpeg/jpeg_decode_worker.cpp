/*
 * Turns the JPEG data waiting in page slots into raw lines on a thread of its own. The loop picks
 * a slot under the mutex, decodes it with the mutex released, then marks it done and posts the
 * transfer semaphore. It ends on cancel, on the first failed decode, or once the scan worker is
 * done and no slot waits. The end status is stored under the same mutex that guards the slot
 * flags.
 */
#include "scan/jpeg/jpeg_decode_worker.h"

#include <chrono>

#include "backend_state.h"
#include "scan/jpeg/raw_jpeg_decode.h"
#include "sanei/sanei_debug.h"
#include "scan/worker/scan_state.h"
#include "scan/worker/slot_ring.h"
#include "status/status_mapping.h"
#include "scan/worker/worker_log_prefix.h"
#include "scan/worker/worker_signals.h"

namespace {

constexpr int kCancelPollMs = 100;

// The waiting slot with the lowest id, or null; *scan_done tells whether
// the scan worker has ended.
ScanTransferBuffer* OldestWaitingSlot(bool* scan_done) {
  ScanTransferBuffer* oldest = nullptr;
  // One lock covers the search and the done flag, so null with the flag set means that no slot was
  // left waiting.
  pthread_mutex_lock(&g_ScanThreadMutex);
  for (int i = 0; i < g_bMaxNumScanTransferBuffer && i < KS_MAX_SCAN_TRANSFER_BUFFERS; ++i) {
    ScanTransferBuffer* slot = &g_ScanTransferBuffer[i];
    if (!slot->isUsing || !slot->isNeedJpegDecode || slot->isTransferDone) continue;
    // Ids give the page order, not ring positions: with 7, 5 and 6 waiting, 5 goes first.
    if (!oldest || slot->id < oldest->id) oldest = slot;
  }
  *scan_done = g_GetScanDataThread_Done != 0;
  pthread_mutex_unlock(&g_ScanThreadMutex);
  return oldest;
}

JPEGRAWINFO RawInfoOf(const Image_Info& info) {
  return JPEGRAWINFO{info.Width, info.Height, info.BytesPerLine, info.Resolution, info.BitsPerPixel};
}

// Decodes one slot; GOOD, or the status the worker ends with.
KsStatus DecodeSlot(Kestova_Scanner* s, ScanTransferBuffer* slot) {
  // DoRawJpegDecode looks for the stream just before the write position, so that is set behind the
  // data.
  slot->pData = slot->pBuffer + slot->dwDataSize;
  int64_t code = 0;
  const auto start = std::chrono::steady_clock::now();
  const int ok = DoRawJpegDecode(s, slot, RawInfoOf(slot->imageInfo), slot->dwDataSize, &code);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  DBG(3, "%sDoRawJpegDecode used time:%fms\n", g_WorkerLogPrefix, ms);
  if (!ok) {
    const KsStatus st = GetSaneStatus(ERR_TYPE_PICTAVO, &code);
    // A failure must not read as the normal end of the pages.
    return (st == SANE_STATUS_GOOD || st == SANE_STATUS_NO_DOCS) ? SANE_STATUS_IO_ERROR : st;
  }
  // Both flags change under one lock, so OldestWaitingSlot cannot pick this slot again.
  pthread_mutex_lock(&g_ScanThreadMutex);
  slot->isTransferDone = 1;
  slot->isNeedJpegDecode = 0;
  sem_post(&g_Sem_WaitForTransferDone);
  pthread_mutex_unlock(&g_ScanThreadMutex);
  return SANE_STATUS_GOOD;
}

KsStatus RunDecodes(Kestova_Scanner* s) {
  for (;;) {
    if (g_bCancelScan) return SANE_STATUS_CANCELLED;
    bool scan_done = false;
    ScanTransferBuffer* slot = OldestWaitingSlot(&scan_done);
    if (slot) {
      const KsStatus st = DecodeSlot(s, slot);
      if (st != SANE_STATUS_GOOD) return st;
      continue;
    }
    // Tested only after the search found nothing, so waiting pages are decoded before the normal
    // end.
    if (scan_done) return g_bCancelScan ? SANE_STATUS_CANCELLED : SANE_STATUS_NO_DOCS;
    TimedSemWait(&g_Sem_WaitForDecodeJob, kCancelPollMs);
  }
}

void EndDecodeWorker(KsStatus status) {
  pthread_mutex_lock(&g_ScanThreadMutex);
  g_DoRawJpegDecodeThread_Done = 1;
  g_DoRawJpegDecodeThread_Ret_Status = status;
  // Wakes a consumer waiting for a page that will not come.
  sem_post(&g_Sem_WaitForTransferDone);
  pthread_mutex_unlock(&g_ScanThreadMutex);
  DBG(3, "%sDoRawJpegDecodeThreadProc() ends, status = %s (%d)\n", g_WorkerLogPrefix, get_error_string(status),
      status);
}

}  // namespace

void* DoRawJpegDecodeThreadProc(void* handle) {
  g_WorkerLogPrefix = kDecodeWorkerLogPrefix;
  BlockAsyncSignalsInThisThread();
  Kestova_Scanner* s = handle ? static_cast<Kestova_Scanner*>(handle) : g_pCurrentScanner;
  EndDecodeWorker(s ? RunDecodes(s) : SANE_STATUS_INVAL);
  return nullptr;
}
