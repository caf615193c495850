#include "scan/worker/scan_worker.h"

#include <chrono>
#include <cstring>

#include "backend_state.h"
#include "scan/transfer/image_info.h"
#include "scan/request/job_request_sending.h"
#include "ks_status.h"
#include "loading/lld_binding.h"
#include "scan/end/multifeed_ask.h"
#include "scan/end/multifeed_record.h"
#include "scan/transfer/page_transfer.h"
#include "sanei/sanei_debug.h"
#include "scan/worker/scan_state.h"
#include "scan/worker/slot_ring.h"
#include "scan/worker/slot_storage.h"
#include "scan/worker/worker_log_prefix.h"
#include "scan/worker/worker_signals.h"

namespace {

constexpr int64_t kMultiFeed = KS_NEG(VAZU_MULTI_FEED);
constexpr BYTE kCacheModeNone = 0;
constexpr BYTE kCacheModePageNumber = 1;
constexpr int kAskPollMs = 100;

struct Worker {
  Kestova_Scanner* s;
  unsigned pages_taken;       // delivered or dropped
  bool scanned;               // a page was delivered
  bool sheet_dropped;         // the front page of this duplex sheet was dropped
  int last_answer;
  ScanTransferBuffer* slot;   // claimed and not handed on yet
};

enum class Next { kGoOn, kEnd };

// Whether the next page may start: GOOD while paper waits (or no sensor
// can tell), NO_DOCS for an empty feeder, and the driver's failure as it
// is, so that a device that vanished is not taken for an empty feeder.
KsStatus PaperBeforePage() {
  const KsStatus st = CheckFeederPaper();
  if (st != SANE_STATUS_GOOD && st != SANE_STATUS_NO_DOCS)
    DBG(1, "%sthe paper check failed, status = %d\n", g_WorkerLogPrefix, st);
  return st;
}

// Without read-ahead (cache mode None on the feeder) a sheet is fed only
// once the frontend has asked for its page: a job the frontend ends after
// its pages has fed no sheet it did not take. With a number of pages to
// cache, the driver holds that many ahead and the worker takes none
// beyond the asked ones, so that the pages read ahead stay at that
// number. The rear side of a duplex sheet is already in the device and
// follows its front.
void WaitForTheAsk(const Worker& w) {
  const Kestova_Scanner* s = w.s;
  const BYTE mode = s->adv_setting.CacheMode.Mode;
  if (s->source_mode == KS_NORMAL || (mode != kCacheModeNone && mode != kCacheModePageNumber)) return;
  if (s->source_mode == KS_ADF_DUPLEX && w.pages_taken % 2 == 1) return;
  for (;;) {
    pthread_mutex_lock(&g_ScanThreadMutex);
    const bool asked = w.pages_taken < g_dwPagesAsked;
    pthread_mutex_unlock(&g_ScanThreadMutex);
    if (asked || g_bCancelScan) return;
    TimedSemWait(&g_Sem_WaitForUnusedBuffer, kAskPollMs);
  }
}

// Steps before a page: cancel, page limit, preview, flatbed, paper.
bool PageLoopEnds(Worker& w, KsStatus* status) {
  Kestova_Scanner* s = w.s;
  const auto& cache = s->adv_setting.CacheMode;
  const bool flatbed = s->source_mode == KS_NORMAL;
  *status = SANE_STATUS_NO_DOCS;
  if (g_bCancelScan) {
    *status = SANE_STATUS_CANCELLED;
    return true;
  }
  WaitForTheAsk(w);
  if (g_bCancelScan) {
    *status = SANE_STATUS_CANCELLED;
    return true;
  }
  if (!flatbed && cache.Mode == kCacheModeNone && cache.ImageCount != 0 && s->scan_page_in_thread >= cache.ImageCount)
    return true;
  if ((s->val[OPT_PREVIEW].w || flatbed) && w.scanned) return true;
  if (flatbed) return false;
  *status = PaperBeforePage();
  return *status != SANE_STATUS_GOOD;
}

void Deliver(Worker& w) {
  Kestova_Scanner* s = w.s;
  const auto& jpeg = s->adv_setting.JpegTransferInfo;
  ++w.pages_taken;
  ++s->scan_page_in_thread;
  HandSlotOn(w.slot, !g_bNewKsApi && jpeg.JpegScan && jpeg.DoJpegDecode);
  w.slot = nullptr;
  w.scanned = true;
}

// The page is dropped; its slot takes the next page.
void Drop(Worker& w) { ++w.pages_taken; }

bool AskModeMultiFeed(const Kestova_Scanner* s, int64_t detail) {
  return detail == kMultiFeed && MultiFeedAsksUser(s);
}

// The user is asked on the feeder's simplex sources and on the front side
// of a duplex sheet.
bool AsksUser(const Worker& w) {
  const int src = w.s->source_mode;
  return src == KS_ADF || src == KS_ADF_REAR || (src == KS_ADF_DUPLEX && w.pages_taken % 2 == 0);
}

Next HandleMultiFeedAsk(Worker& w, KsStatus transfer_status, KsStatus* end) {
  if (!AsksUser(w)) {
    if (!w.sheet_dropped) {
      Deliver(w);
    } else if (w.last_answer == KS_ASK_STOP) {
      *end = SANE_STATUS_NO_DOCS;
      return Next::kEnd;
    } else {
      Drop(w);
    }
    return Next::kGoOn;
  }
  const int answer = AskMultiFeedAnswer(w.s, transfer_status, end);
  if (answer < 0) return Next::kEnd;
  w.last_answer = answer;
  switch (answer) {
    case KS_ASK_KEEP: Deliver(w); break;
    case KS_ASK_STOP:
      if (w.s->source_mode != KS_ADF_DUPLEX) {
        *end = SANE_STATUS_NO_DOCS;
        return Next::kEnd;
      }
      Drop(w);
      w.sheet_dropped = true;
      break;
    case KS_ASK_DROP:
      Drop(w);
      w.sheet_dropped = true;
      break;
    default: break;
  }
  return Next::kGoOn;
}

// The slot holds what an earlier page, or the buffer it was exchanged for,
// left in it: every byte the transfer did not write is cleared, so that a
// page shorter than its description ends in zeros and nothing of another
// page shows. Only the rest after the written extent needs it.
void ClearUnwritten(ScanTransferBuffer* slot) {
  if (!slot->pBuffer) return;
  NoteWrittenExtent(slot);
  const uint64_t written = slot->qwWritten < slot->dwBufferSize ? slot->qwWritten : slot->dwBufferSize;
  std::memset(slot->pBuffer + written, 0, static_cast<size_t>(slot->dwBufferSize - written));
}

KsStatus TransferInto(Worker& w, int64_t* detail) {
  Kestova_Scanner* s = w.s;
  ScanTransferBuffer* slot = w.slot;
  InitialImageInfo(s, &slot->imageInfo);
  slot->qwWritten = 0;
  *detail = 0;
  const auto start = std::chrono::steady_clock::now();
  const KsStatus st = GetDataFromScanner(s, &slot->imageInfo, slot, detail);
  ClearUnwritten(slot);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  DBG(3, "%spage %u (id %u) transferred, status = %d, detail = %lld, %.1f ms\n", g_WorkerLogPrefix, w.pages_taken + 1,
      slot->id, st, static_cast<long long>(*detail), ms);
  return st;
}

KsStatus RunPages(Worker& w) {
  for (;;) {
    KsStatus end = SANE_STATUS_GOOD;
    if (PageLoopEnds(w, &end)) return end;
    if (!w.slot) {
      w.slot = ClaimFreeSlot();
      if (!w.slot) return g_bCancelScan ? SANE_STATUS_CANCELLED : SANE_STATUS_NO_MEM;
    }
    if (w.s->source_mode == KS_ADF_DUPLEX && w.pages_taken % 2 == 0) w.sheet_dropped = false;
    int64_t detail = 0;
    const KsStatus st = TransferInto(w, &detail);
    if (st == SANE_STATUS_GOOD) {
      Deliver(w);
      const KsStatus after = TakeFailureAfterWholePage(&detail);
      if (after != SANE_STATUS_GOOD) return after;
      continue;
    }
    if (!AskModeMultiFeed(w.s, detail)) return st;
    if (HandleMultiFeedAsk(w, st, &end) == Next::kEnd) return end;
  }
}

// A slot claimed for a page that never came is free again.
void ReleaseHeldSlot(Worker& w) {
  if (!w.slot) return;
  pthread_mutex_lock(&g_ScanThreadMutex);
  w.slot->isUsing = 0;
  w.slot->isNeedJpegDecode = 0;
  w.slot->isTransferDone = 0;
  pthread_mutex_unlock(&g_ScanThreadMutex);
  w.slot = nullptr;
}

void EndWorker(KsStatus status) {
  pthread_mutex_lock(&g_ScanThreadMutex);
  g_GetScanDataThread_Done = 1;
  g_GetScanDataThread_Ret_Status = status;
  sem_post(&g_Sem_WaitForTransferDone);
  if (g_DecodeSemaphoreReady) sem_post(&g_Sem_WaitForDecodeJob);
  pthread_mutex_unlock(&g_ScanThreadMutex);
  DBG(3, "%sGetDataFromScannerThreadProc() ends, status = %s (%d)\n", g_WorkerLogPrefix, get_error_string(status),
      status);
}

}  // namespace

void* GetDataFromScannerThreadProc(void* handle) {
  g_WorkerLogPrefix = kScanWorkerLogPrefix;
  BlockAsyncSignalsInThisThread();
  Kestova_Scanner* s = handle ? static_cast<Kestova_Scanner*>(handle) : g_pCurrentScanner;
  KsStatus status = SANE_STATUS_INVAL;
  if (s) {
    Worker w{s, 0, false, false, KS_ASK_NONE, nullptr};
    s->scan_page_in_thread = 0;
    status = RunPages(w);
    ReleaseHeldSlot(w);
  }
  EndWorker(status);
  return nullptr;
}
