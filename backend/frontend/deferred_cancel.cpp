#include "deferred_cancel.h"

#include <semaphore.h>

#include <atomic>

#include "cancel_thread.h"
#include "device/nvram.h"
#include "loading/lld_binding.h"
#include "sanei/sanei_debug.h"
#include "scan/end/job_end.h"
#include "scan/worker/cancel_posts.h"
#include "scan/worker/scan_state.h"

namespace {

// One word, so that a cancel learns the call it met and gets its number in
// one step: the running entry point in the low byte, the cancels asked for
// above it. A cancel and the start of a call can then never both take the
// same cancel for their own.
constexpr uint64_t kCallBits = 0xff;
constexpr uint64_t kOneCancel = 0x100;
std::atomic<uint64_t> g_cancelWord{0};

// The other three counts of deferred_cancel.h. `finished` changes in the
// entry lock only; `met` and `settled` are raised by cancels and calls.
std::atomic<uint64_t> g_cancelsFinished{0};
std::atomic<uint64_t> g_latestMet{0};
std::atomic<uint64_t> g_settledUpTo{0};

// The call each of the latest cancels met, by its number (for the log).
constexpr uint64_t kMetRing = 16;
std::atomic<uint8_t> g_cancelMet[kMetRing];

static_assert(std::atomic<uint64_t>::is_always_lock_free, "a signal handler may only use lock-free atomics");

const char* const kCallNames[] = {"no call", "sane_start()", "sane_read()", "sane_get_parameters()",
                                  "sane_control_option()", "sane_close()"};

const char* CallName(uint8_t call) {
  return call < sizeof kCallNames / sizeof kCallNames[0] ? kCallNames[call] : kCallNames[0];
}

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

// Lock-free: a count only grows, whoever raises it last.
void RaiseTo(std::atomic<uint64_t>& count, uint64_t to) {
  uint64_t now = count.load();
  while (now < to && !count.compare_exchange_weak(now, to)) {
  }
}

uint64_t SwapCall(EntryCall call) {
  uint64_t word = g_cancelWord.load();
  while (!g_cancelWord.compare_exchange_weak(word, (word & ~kCallBits) | static_cast<uint64_t>(call))) {
  }
  return word / kOneCancel;
}

// The log lines of the cancels after `from` up to `upto`; only the latest
// ones' calls are still known.
void LogCallsMet(uint64_t from, uint64_t upto) {
  if (upto - from > kMetRing) {
    DBG(3, "sane_cancel: %llu cancels\n", static_cast<unsigned long long>(upto - from));
    from = upto - kMetRing;
  }
  for (uint64_t n = from + 1; n <= upto; ++n) DBG(2, "sane_cancel: met %s\n", CallName(g_cancelMet[n % kMetRing]));
}

}  // namespace

void RequestCancel() {
  uint64_t word = g_cancelWord.load();
  while (!g_cancelWord.compare_exchange_weak(word, word + kOneCancel)) {
  }
  const uint64_t number = word / kOneCancel + 1;
  const uint8_t met = static_cast<uint8_t>(word & kCallBits);
  g_cancelMet[number % kMetRing] = met;
  RaiseTo(met != static_cast<uint8_t>(EntryCall::kNone) ? g_latestMet : g_settledUpTo, number);
  // After the counts: a worker start that cleared the flag before this
  // line finds the cancel owed, or has the flag set again here.
  g_bCancelScan = 1;
  // A semaphore is posted only while it exists (cancel_posts.h).
  PostIfReady(g_ScanSemaphoresReady, &g_Sem_WaitForTransferDone);
  PostIfReady(g_ScanSemaphoresReady, &g_Sem_WaitForUnusedBuffer);
  PostIfReady(g_DecodeSemaphoreReady, &g_Sem_WaitForDecodeJob);
  WakeCancelThread();
}

uint64_t CancelsAsked() { return g_cancelWord.load() / kOneCancel; }

bool CancelsUnfinished() { return CancelsAsked() > g_cancelsFinished.load(); }

bool CancelOwed() {
  const uint64_t met = g_latestMet.load();
  return met > g_settledUpTo.load();
}

void ResetWorkerCancelFlag() {
  g_bCancelScan = 0;
  if (CancelOwed()) g_bCancelScan = 1;
}

uint64_t BeginCall(EntryCall call) { return SwapCall(call); }

void EndCall(bool cancelled) {
  const uint64_t asked = SwapCall(EntryCall::kNone);
  if (cancelled) RaiseTo(g_settledUpTo, asked);
}

bool CallUnderWay() { return (g_cancelWord.load() & kCallBits) != static_cast<uint64_t>(EntryCall::kNone); }

bool FinishCancels(Kestova_Scanner* s, uint64_t upto, bool refresh) {
  const uint64_t from = g_cancelsFinished.load();
  if (upto <= from) return false;
  DBG(2, "=>sane_cancel()\n");
  LogCallsMet(from, upto);
  g_cancelsFinished = upto;
  if (s) {
    DoEndJob(s);
    // Cleared after the job has ended, so nothing can set it again behind us.
    s->scanning = 0;
  }
  if (s && refresh) {
    KsStatus st = SANE_STATUS_GOOD;
    ReadScannerNVRAM(s, &st);
    ShowCounters(s);
    s->val[OPT_STOP_SCANNING_AFTER_MULTIFEED_ASK_MODE_STATUS].w = 0;
  }
  DBG(2, "<=sane_cancel()\n");
  return true;
}

void ForgetCancels() {
  const uint64_t asked = CancelsAsked();
  g_cancelsFinished = asked;
  RaiseTo(g_settledUpTo, asked);
}
