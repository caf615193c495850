#include "page_take.h"

#include <cstring>
#include <utility>

#include "library_step.h"
#include "page_buffers.h"
#include "page_slots.h"
#include "frontend/deferred_cancel.h"
#include "pv/pv_wrappers.h"
#include "sanei/sanei_debug.h"
#include "scan/transfer/image_info.h"
#include "scan/end/job_end.h"
#include "scan/worker/scan_state.h"

namespace {

// The front side of a sheet that waits for its rear. Its data are copied
// into ip_buffer and its slot is released at once, so that the scan worker
// can fill the rear even when the job has only one slot.
struct MergeFront {
  bool held = false;
  Image_Info info{};
};
MergeFront g_front;

PageTake Stop(Kestova_Scanner* s, KsStatus* status, KsStatus st, bool end_job) {
  if (end_job) EndScanAndFreeBuff(s);
  *status = st;
  return PageTake::kStop;
}

// The driver buffer is not cleared before a page (ClearDriverBuffer): the
// bytes behind the `covered` ones that a page wrote are cleared here.
void ClearUncovered(BUFFER* b, uint64_t covered) {
  if (b->pBuffer && covered < b->dwBufferSize) std::memset(b->pBuffer + covered, 0, b->dwBufferSize - covered);
}

// The page changes hands instead of being copied when the two allocations
// have the same size (as the job allocates them): `dest` takes the slot's
// allocation and the slot dest's, of which the worker clears every byte
// that its next page does not write. Every buffer keeps its size and `dest`
// holds exactly the bytes a copy would have given it.
bool HandOverSlot(ScanTransferBuffer* slot, BUFFER* dest) {
  if (!slot->pBuffer || !dest->pBuffer || slot->dwBufferSize != dest->dwBufferSize) return false;
  std::swap(slot->pBuffer, dest->pBuffer);
  slot->pData = slot->pBuffer;
  dest->pData = dest->pBuffer;
  return true;
}

// Moves a slot's page into `dest` (both buffers grown to the slot's size
// first) and gives the slot back to the worker.
KsStatus CopyOutOfSlot(Kestova_Scanner* s, ScanTransferBuffer* slot, BUFFER* dest) {
  if (s->driver_buffer.dwBufferSize < slot->dwBufferSize)
    DBG(3, "s->driver_buffer.dwBufferSize < pScanTransferBuffer->dwBufferSize\n");
  const KsStatus st = EnsurePageBuffers(s, slot->dwBufferSize);
  if (st == SANE_STATUS_GOOD && !HandOverSlot(slot, dest)) {
    std::memcpy(dest->pBuffer, slot->pBuffer, slot->dwBufferSize);
    dest->pData = dest->pBuffer;
    // The driver buffer is not cleared before a page is taken into it
    // (ClearDriverBuffer): what the page does not cover is cleared here.
    if (dest == &s->driver_buffer) ClearUncovered(dest, slot->dwBufferSize);
  }
  ReleaseSlot(slot);
  return st;
}

PageTake MergeWithFront(Kestova_Scanner* s, ScanTransferBuffer* rear, KsStatus* status) {
  g_front.held = false;
  s->imageInfo = g_front.info;
  NIDATA ni;
  InitialNiData(s, &ni, &s->imageInfo);
  const CropArguments c = CropArgumentsFor(s, s->imageInfo.Resolution);
  const BYTE mode = s->adv_setting.MergeTwoSidesMode;
  DBG(3, "=>PV_Merge2Side(), MergeTwoSidesMode = %d, bRotate = %d, bAOMode = %d, bEnableBadPixelRemoval = %d\n", mode,
      c.bRotate, c.bAOMode, c.bEnableBadPixelRemoval);
  BYTE* out = nullptr;
  long detail = 0;
  const long ret = PV_Merge2Side(s->ip_buffer.pBuffer, rear->pBuffer, &out, &ni, mode, c.bRotate, c.bAOMode, c.margins,
                                 c.bEnableBadPixelRemoval, &detail);
  DBG(3, "<=PV_Merge2Side(), status = %ld, %ld\n", ret, detail);
  ReleaseSlot(rear);
  if (ret != 0 || !out) {
    // Neither side alone is the image the user asked for: the sheet is dropped.
    DBG(1, "merging the two sides failed (%ld), the sheet is dropped\n", ret);
    return PageTake::kDropped;
  }
  const bool copied = out != s->ip_buffer.pBuffer;
  const KsStatus st = TakeLibraryImage(s, s->ip_buffer.pBuffer, out, &s->driver_buffer, &ni, &s->imageInfo);
  if (st != SANE_STATUS_GOOD) return Stop(s, status, st, true);
  ClearUncovered(&s->driver_buffer, copied ? s->driver_buffer.dwDataSize : 0);
  return PageTake::kReady;
}

// What taking one slot gave.
enum class SlotResult { kPage, kFrontKept, kDropped, kFailed };

SlotResult TakeSlot(Kestova_Scanner* s, ScanTransferBuffer* slot, KsStatus* status) {
  const bool merging = s->adv_setting.MergeTwoSides != 0;
  if (merging && g_front.held) {
    switch (MergeWithFront(s, slot, status)) {
      case PageTake::kReady:
        return SlotResult::kPage;
      case PageTake::kDropped:
        return SlotResult::kDropped;
      case PageTake::kStop:
        return SlotResult::kFailed;
    }
  }
  const Image_Info info = slot->imageInfo;
  const KsStatus st = CopyOutOfSlot(s, slot, merging ? &s->ip_buffer : &s->driver_buffer);
  if (st != SANE_STATUS_GOOD) {
    Stop(s, status, st, true);
    return SlotResult::kFailed;
  }
  if (!merging) {
    s->imageInfo = info;
    return SlotResult::kPage;
  }
  g_front.held = true;
  g_front.info = info;
  return SlotResult::kFrontKept;
}

}  // namespace

void ForgetMergeFront() { g_front = MergeFront{}; }

PageTake TakeFinishedPage(Kestova_Scanner* s, KsStatus* status) {
  pthread_mutex_lock(&g_ScanThreadMutex);
  ++g_dwPagesAsked;
  pthread_mutex_unlock(&g_ScanThreadMutex);  // a worker waiting for the ask sees it at its next look
  for (;;) {
    // The frontend asked for the cancel (its signal handler, during this
    // call): a page already waiting is not handed out, the job ends now.
    if (CancelOwed()) return Stop(s, status, SANE_STATUS_CANCELLED, true);
    if (ScanTransferBuffer* slot = TakeLowestReadySlot()) {
      switch (TakeSlot(s, slot, status)) {
        case SlotResult::kPage:
          return PageTake::kReady;
        case SlotResult::kDropped:
          return PageTake::kDropped;
        case SlotResult::kFailed:
          return PageTake::kStop;
        case SlotResult::kFrontKept:
          continue;  // now its rear
      }
    }
    const WorkerState w = ReadWorkerState(s);
    switch (w.verdict) {
      case WorkerVerdict::kMultifeedAsk:
        return Stop(s, status, w.status, false);
      case WorkerVerdict::kJobOver:
        ForgetMergeFront();  // a front without its rear is not handed out
        return Stop(s, status, w.status, true);
      case WorkerVerdict::kScanFailed:
        g_bCancelScan = 1;
        DBG(3, "sem_post(&g_Sem_WaitForDecodeJob) - (bGetScanDataThread_Done && !bDoRawJpegDecodeThread_Done)\n");
        sem_post(&g_Sem_WaitForDecodeJob);
        return Stop(s, status, w.status, true);
      case WorkerVerdict::kDecodeFailed:
        g_bCancelScan = 1;
        DBG(3, "sem_post(&g_Sem_WaitForUnusedBuffer) - (bGetScanDataThread_Done && !bDoRawJpegDecodeThread_Done)\n");
        sem_post(&g_Sem_WaitForUnusedBuffer);
        return Stop(s, status, w.status, true);
      case WorkerVerdict::kWait:
        // A worker that never started posts nothing: stop waiting then.
        if (!WaitForTransferDone() && (CancelOwed() || !g_GetScanDataThread_Started))
          return Stop(s, status, SANE_STATUS_CANCELLED, true);
        break;
    }
  }
}
