/*
 * Passes a status and message from the driver's callback to the waiting worker through handle
 * fields guarded by g_Mutex. The fields hold one event, not a queue: a second signal before the
 * worker takes the first overwrites it. Each wait starts a fresh silence limit.
 */
#include "scan/transfer/transfer_handover.h"

#include <ctime>

#include "scan/worker/scan_state.h"

int64_t g_XferSilenceLimitMs = 300 * 1000;

namespace {

// The wait wakes this often to look at g_bCancelScan.
constexpr int64_t kCancelPollMs = 100;

int64_t NowMs() {
  timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

timespec AbsTime(int64_t ms) {
  timespec t;
  t.tv_sec = static_cast<time_t>(ms / 1000);
  t.tv_nsec = static_cast<long>(ms % 1000) * 1000000;
  return t;
}

}  // namespace

void SignalXferLocked(Kestova_Scanner* s, int64_t status, int64_t message) {
  s->lXferStatus = status;
  s->lXferMessage = message;
  s->bXferDone = 1;
  pthread_cond_signal(&g_CondVar);
}

XferWait WaitForXfer(Kestova_Scanner* s, int64_t* status, int64_t* message) {
  const int64_t deadline = NowMs() + g_XferSilenceLimitMs;
  XferWait result = XferWait::kEvent;
  pthread_mutex_lock(&g_Mutex);
  // The flag is tested before cancel and deadline, so a signalled event wins over both; spurious
  // wakeups just loop.
  while (!s->bXferDone) {
    if (g_bCancelScan) {
      result = XferWait::kCancelled;
      break;
    }
    const int64_t now = NowMs();
    if (now >= deadline) {
      result = XferWait::kSilent;
      break;
    }
    // Never sleeps past the deadline: with 30 ms left it wakes after 30, not 100.
    const int64_t wake = now + kCancelPollMs < deadline ? now + kCancelPollMs : deadline;
    const timespec until = AbsTime(wake);
    pthread_cond_timedwait(&g_CondVar, &g_Mutex, &until);
  }
  if (result == XferWait::kEvent) {
    *status = s->lXferStatus;
    *message = s->lXferMessage;
    s->bXferDone = 0;
  }
  pthread_mutex_unlock(&g_Mutex);
  return result;
}

void DetachXferSlot(Kestova_Scanner* s) {
  pthread_mutex_lock(&g_Mutex);
  s->pScanTransferBuffer = nullptr;
  pthread_mutex_unlock(&g_Mutex);
}
