/*
 * Passes page slots between threads: a claim marks a slot used under g_ScanThreadMutex, and
 * handing it on sets one flag and posts the matching semaphore. Waits for a free slot are short
 * and repeated, so a cancel is noticed even without a post.
 */
#include "scan/worker/slot_ring.h"

#include <cerrno>
#include <ctime>

namespace {
// A waiting worker looks at g_bCancelScan this often.
constexpr int kCancelPollMs = 100;
}  // namespace

bool TimedSemWait(sem_t* sem, int ms) {
  timespec until;
  clock_gettime(CLOCK_REALTIME, &until);
  until.tv_sec += ms / 1000;
  until.tv_nsec += static_cast<long>(ms % 1000) * 1000000;
  // tv_nsec must stay below one second: 950000000 plus 100 ms gives 1050000000, carried as one
  // second and 50000000.
  if (until.tv_nsec >= 1000000000) {
    until.tv_sec += 1;
    until.tv_nsec -= 1000000000;
  }
  for (;;) {
    if (sem_timedwait(sem, &until) == 0) return true;
    // The deadline is absolute, so retrying after a signal does not lengthen the wait.
    if (errno != EINTR) return false;
  }
}

ScanTransferBuffer* ClaimFreeSlot() {
  for (;;) {
    if (g_bCancelScan) return nullptr;
    pthread_mutex_lock(&g_ScanThreadMutex);
    const int count = g_bMaxNumScanTransferBuffer;
    for (int i = 0; i < count && i < KS_MAX_SCAN_TRANSFER_BUFFERS; ++i) {
      ScanTransferBuffer* slot = &g_ScanTransferBuffer[i];
      if (slot->isUsing) continue;
      slot->isNeedJpegDecode = 0;
      slot->isUsing = 1;
      slot->isTransferDone = 0;
      slot->id = g_dwScanTransferBufferID++;
      pthread_mutex_unlock(&g_ScanThreadMutex);
      return slot;
    }
    pthread_mutex_unlock(&g_ScanThreadMutex);
    if (count == 0) return nullptr;
    // The result is ignored: after a post or a timeout alike, the slot flags decide.
    TimedSemWait(&g_Sem_WaitForUnusedBuffer, kCancelPollMs);
  }
}

void HandSlotOn(ScanTransferBuffer* slot, bool needs_decode) {
  pthread_mutex_lock(&g_ScanThreadMutex);
  if (needs_decode) {
    slot->isNeedJpegDecode = 1;
    sem_post(&g_Sem_WaitForDecodeJob);
  } else {
    slot->isTransferDone = 1;
    sem_post(&g_Sem_WaitForTransferDone);
  }
  pthread_mutex_unlock(&g_ScanThreadMutex);
}
