/*
 * Sets up the global state that a scan worker thread runs on and plays the consumer that empties
 * its page slots. A test starts a worker, takes finished pages in the order of their ids and frees
 * each one, which wakes a worker waiting for a slot. Slot flags and the worker's status are read
 * and changed under g_ScanThreadMutex, while the semaphores only signal that something may have
 * changed.
 */
#include "scan_job_fixture.h"

#include <semaphore.h>
#include <unistd.h>

#include <chrono>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "backend_state.h"
#include "loading/lld_binding.h"
#include "option_test_handle.h"
#include "options/option_helpers.h"
#include "scan/worker/scan_buffers.h"
#include "scan/worker/scan_state.h"

void ScanJobFixture::SetUp() {
  char dir[] = "/tmp/ks_scan_job_XXXXXX";
  // mkdtemp fills in the X characters in place, so dir holds the real path from here on.
  ASSERT_NE(mkdtemp(dir), nullptr);
  home = dir;
  setenv("HOME", dir, 1);
  s = MakeTestHandle();
  g_pCurrentScanner = s;
  g_bNewKsApi = 1;
  s->source_mode = KS_ADF;
  s->bFrontScan = 1;
  s->adv_setting.CacheMode.Mode = 2;  // read-ahead (Memory Size), the option's default
  g_dwPagesAsked = 0;
  SetPage(10, 4);
  sem_init(&g_Sem_WaitForUnusedBuffer, 0, 0);
  sem_init(&g_Sem_WaitForTransferDone, 0, 0);
  sem_init(&g_Sem_WaitForDecodeJob, 0, 0);
  g_ScanSemaphoresReady = g_DecodeSemaphoreReady = 1;
  g_bCancelScan = 0;
  g_dwScanTransferBufferID = 1;
  g_GetScanDataThread_Done = g_DoRawJpegDecodeThread_Done = 0;
  g_GetScanDataThread_Ret_Status = g_DoRawJpegDecodeThread_Ret_Status = SANE_STATUS_NO_DOCS;
  // One page of 10 x 4 pixels at 8 bits is exactly 40 bytes, so a single byte too many lands in
  // the guard.
  MakeSlots(4, 40);
}

void ScanJobFixture::TearDown() {
  if (thread_running) {
    // The flag goes up before the posts, so a worker woken from either wait finds the cancellation
    // already set.
    g_bCancelScan = 1;
    sem_post(&g_Sem_WaitForUnusedBuffer);
    sem_post(&g_Sem_WaitForDecodeJob);
    JoinWorker();
  }
  ClearLldBindings();
  ReleaseSlots();
  g_bMaxNumScanTransferBuffer = 0;
  sem_destroy(&g_Sem_WaitForUnusedBuffer);
  sem_destroy(&g_Sem_WaitForTransferDone);
  sem_destroy(&g_Sem_WaitForDecodeJob);
  g_ScanSemaphoresReady = g_DecodeSemaphoreReady = 0;
  g_bCancelScan = 0;
  g_pCurrentScanner = nullptr;
  FreeTestHandle(s);
  std::system(("rm -rf " + home).c_str());
}

void ScanJobFixture::SetPage(DWORD pixels, DWORD lines, WORD bits) {
  SCANPARAMETER_VER200& p = s->newScanParam;
  p.PixelNum = pixels;
  p.LineNum = lines;
  p.BitsPerPixel = static_cast<BYTE>(bits);
  p.BytesPerLine = pixels * (bits == 24 ? 3 : 1);
  p.XRes = p.YRes = 300;
}

void ScanJobFixture::ReleaseSlots() {
  for (auto& slot : g_ScanTransferBuffer) {
    // A slot the backend grew holds an allocation of the backend's own.
    const bool own = std::find(storage.begin(), storage.end(), slot.pBuffer) != storage.end();
    // Blocks from MakeSlots came from malloc and go back with free; a replaced buffer must go
    // through the backend's release.
    if (own || !slot.pBuffer) {
      std::free(slot.pBuffer);
    } else {
      FreeScanTransferBuffer(&slot);
    }
    std::memset(&slot, 0, sizeof slot);
  }
  storage.clear();
  sizes.clear();
}

void ScanJobFixture::MakeSlots(int count, uint64_t size) {
  ReleaseSlots();
  for (int i = 0; i < count; ++i) {
    // The whole block gets the guard byte, so a fresh slot is not zeroed. dwBufferSize leaves the
    // guard out.
    auto* block = static_cast<uint8_t*>(std::malloc(size + kGuard));
    std::memset(block, kGuardByte, size + kGuard);
    storage.push_back(block);
    sizes.push_back(size);
    g_ScanTransferBuffer[i].pBuffer = block;
    g_ScanTransferBuffer[i].pData = block;
    g_ScanTransferBuffer[i].dwBufferSize = size;
  }
  g_bMaxNumScanTransferBuffer = static_cast<BYTE>(count);
}

bool ScanJobFixture::GuardsIntact() const {
  for (size_t i = 0; i < storage.size(); ++i) {
    if (g_ScanTransferBuffer[i].pBuffer != storage[i]) continue;  // replaced: the old block is gone
    for (size_t j = 0; j < kGuard; ++j)
      if (storage[i][sizes[i] + j] != kGuardByte) return false;
  }
  return true;
}

void ScanJobFixture::StartWorker(void* (*routine)(void*)) {
  ASSERT_EQ(pthread_create(&thread, nullptr, routine, s), 0);
  thread_running = true;
}

bool ScanJobFixture::JoinWorker() {
  if (!thread_running) return true;
  timespec until;
  clock_gettime(CLOCK_REALTIME, &until);
  until.tv_sec += 10;
  // The deadline is an absolute wall-clock time. After a timeout thread_running stays set, so a
  // later call can try the join again.
  if (pthread_timedjoin_np(thread, nullptr, &until) != 0) return false;
  thread_running = false;
  return true;
}

ScanTransferBuffer* ScanJobFixture::TakeDonePage() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    ScanTransferBuffer* oldest = nullptr;
    pthread_mutex_lock(&g_ScanThreadMutex);
    for (int i = 0; i < g_bMaxNumScanTransferBuffer; ++i) {
      ScanTransferBuffer* slot = &g_ScanTransferBuffer[i];
      if (slot->isUsing && slot->isTransferDone && !slot->isNeedJpegDecode && (!oldest || slot->id < oldest->id))
        oldest = slot;
    }
    // Read under the same lock as the slots, so a page finished before the worker ended is still
    // returned ahead of the null.
    const bool done = g_GetScanDataThread_Done != 0;
    pthread_mutex_unlock(&g_ScanThreadMutex);
    if (oldest) return oldest;
    if (done) return nullptr;
    timespec until;
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_nsec += 50 * 1000000;
    // sem_timedwait rejects a nanosecond field of a full second or more: 980 ms plus 50 ms must
    // become the next second and 30 ms.
    if (until.tv_nsec >= 1000000000) {
      until.tv_sec += 1;
      until.tv_nsec -= 1000000000;
    }
    // The result doesn't matter: after a post or a timeout the slots are searched again.
    sem_timedwait(&g_Sem_WaitForTransferDone, &until);
  }
  return nullptr;
}

void ScanJobFixture::FreePage(ScanTransferBuffer* slot) {
  pthread_mutex_lock(&g_ScanThreadMutex);
  // Cleared before the post, so the woken worker finds the slot free.
  slot->isUsing = slot->isTransferDone = slot->isNeedJpegDecode = 0;
  pthread_mutex_unlock(&g_ScanThreadMutex);
  sem_post(&g_Sem_WaitForUnusedBuffer);
}

std::vector<uint8_t> ScanJobFixture::Bytes(const ScanTransferBuffer* slot, size_t n) const {
  return std::vector<uint8_t>(slot->pBuffer, slot->pBuffer + n);
}

bool ScanJobFixture::WaitForWorkerStatus(long status) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    pthread_mutex_lock(&g_ScanThreadMutex);
    const long now = g_GetScanDataThread_Ret_Status;
    const bool done = g_GetScanDataThread_Done != 0;
    pthread_mutex_unlock(&g_ScanThreadMutex);
    // Checked before the end flag, so a status the worker ended with still counts.
    if (now == status) return true;
    if (done) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

int ScanJobFixture::DoneSlots() const {
  int n = 0;
  pthread_mutex_lock(&g_ScanThreadMutex);
  for (int i = 0; i < g_bMaxNumScanTransferBuffer; ++i) n += g_ScanTransferBuffer[i].isTransferDone;
  pthread_mutex_unlock(&g_ScanThreadMutex);
  return n;
}

void ScanJobFixture::SetOption(int option, const char* value) { SetStringValue(s, option, value); }
