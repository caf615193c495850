// Taking finished pages out of the page slots: merging two sides, a failed
// merge, a front left without its rear, the multi-feed question and a
// failed worker, with slots filled by the test instead of a scan worker.
#include "start/page_take.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>
#include <stdlib.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "frontend/deferred_cancel.h"
#include "loading/image_library_binding.h"
#include "option_test_handle.h"
#include "scan/worker/scan_buffers.h"
#include "scan/worker/scan_state.h"

namespace {

constexpr DWORD kWidth = 4, kHeight = 2;

long FreeWithFree(void* p) {
  std::free(p);
  return 0;
}

int g_merge_result = 0;
// Puts the rear below the front, as a vertical merge does.
long FakeMerge(void* front, void** out, NIDATA* ni, void* rear, long* status) {
  *status = 0;
  if (g_merge_result != 0) return g_merge_result;
  auto* img = static_cast<BYTE*>(std::malloc(kWidth * kHeight * 2));
  std::memcpy(img, front, kWidth * kHeight);
  std::memcpy(img + kWidth * kHeight, rear, kWidth * kHeight);
  *out = img;
  ni->OutImage.OutMode = 2;
  ni->OutImage.ImageWidth = kWidth;
  ni->OutImage.ImageHeight = kHeight * 2;
  return 0;
}

class PageTakeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetAllFeatures(1);
    s = MakeTestHandle();
    char dir[] = "/tmp/ks_take_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    home = dir;
    const char* old = std::getenv("HOME");
    old_home = old ? old : "";
    setenv("HOME", home.c_str(), 1);
    g_FreeMemory = FreeWithFree;
    g_Merge2Side = FakeMerge;
    g_merge_result = 0;
    SANE_Status st;
    ASSERT_TRUE(AllocDriverBuffer(s, 16, &st));
    ASSERT_TRUE(AllocIPBuffer(s, 16, &st));
    ASSERT_EQ(sem_init(&g_Sem_WaitForUnusedBuffer, 0, 0), 0);
    ASSERT_EQ(sem_init(&g_Sem_WaitForTransferDone, 0, 0), 0);
    g_ScanSemaphoresReady = 1;
    g_GetScanDataThread_Done = 0;
    g_GetScanDataThread_Ret_Status = SANE_STATUS_NO_DOCS;
    std::memset(g_ScanTransferBuffer, 0, sizeof g_ScanTransferBuffer);
    g_bMaxNumScanTransferBuffer = 2;
    s->start_scan_job = SANE_TRUE;
    ForgetMergeFront();
  }
  void TearDown() override {
    if (g_ScanSemaphoresReady) {
      sem_destroy(&g_Sem_WaitForUnusedBuffer);
      sem_destroy(&g_Sem_WaitForTransferDone);
      g_ScanSemaphoresReady = 0;
    }
    std::memset(g_ScanTransferBuffer, 0, sizeof g_ScanTransferBuffer);
    g_bMaxNumScanTransferBuffer = 0;
    g_GetScanDataThread_Done = 0;
    g_Merge2Side = nullptr;
    g_FreeMemory = nullptr;
    FreeDriverBuffer(s);
    FreeIPBuffer(s);
    FreeTestHandle(s);
    setenv("HOME", old_home.c_str(), 1);
    std::system(("rm -rf '" + home + "'").c_str());
  }
  // A finished page of one byte value in slot i.
  void Fill(int i, DWORD id, BYTE value) {
    ScanTransferBuffer& b = g_ScanTransferBuffer[i];
    b.pBuffer = pages[i];
    b.dwBufferSize = sizeof pages[i];
    std::memset(pages[i], value, sizeof pages[i]);
    b.imageInfo = {kWidth, kHeight, kWidth, 8, 300};
    b.id = id;
    b.isUsing = 1;
    b.isTransferDone = 1;
  }
  int FreedSlots() {
    int n = 0;
    while (sem_trywait(&g_Sem_WaitForUnusedBuffer) == 0) ++n;
    return n;
  }
  void WorkersEnded(long status) {
    g_GetScanDataThread_Done = 1;
    g_GetScanDataThread_Ret_Status = status;
  }
  Kestova_Scanner* s = nullptr;
  BYTE pages[2][kWidth * kHeight] = {};
  std::string home, old_home;
};

TEST_F(PageTakeTest, PlainPageIsCopiedAndItsSlotFreed) {
  Fill(0, 1, 0x5A);
  KsStatus st = SANE_STATUS_GOOD;
  ASSERT_EQ(TakeFinishedPage(s, &st), PageTake::kReady);
  EXPECT_EQ(s->imageInfo.Height, kHeight);
  EXPECT_EQ(s->driver_buffer.pBuffer[0], 0x5A);
  EXPECT_EQ(g_ScanTransferBuffer[0].isUsing, 0);
  EXPECT_EQ(FreedSlots(), 1);
}

// The driver buffer is not cleared before a page is taken: a page smaller
// than the buffer leaves the rest cleared, and a slot of the buffer's own
// size hands its allocation over in place of a copy.
TEST_F(PageTakeTest, TakenPageCoversTheWholeDriverBuffer) {
  SANE_Status as = SANE_STATUS_GOOD;
  const uint64_t page = sizeof pages[0];
  ASSERT_TRUE(AllocDriverBuffer(s, 2 * page, &as));
  ASSERT_TRUE(AllocIPBuffer(s, 2 * page, &as));
  std::memset(s->driver_buffer.pBuffer, 0xEE, 2 * page);
  Fill(0, 1, 0x5A);
  KsStatus st = SANE_STATUS_GOOD;
  ASSERT_EQ(TakeFinishedPage(s, &st), PageTake::kReady);
  const std::vector<BYTE> got(s->driver_buffer.pBuffer, s->driver_buffer.pBuffer + 2 * page);
  std::vector<BYTE> want(2 * page, 0);
  std::fill(want.begin(), want.begin() + page, BYTE{0x5A});
  EXPECT_EQ(got, want);

  // Same size: the slot's allocation becomes the driver buffer.
  ScanTransferBuffer& b = g_ScanTransferBuffer[1];
  ASSERT_TRUE(AllocScanTransferBuffer(&b, s->driver_buffer.dwBufferSize, &as));
  std::memset(b.pBuffer, 0x77, b.dwBufferSize);
  BYTE* const slot_memory = b.pBuffer;
  BYTE* const driver_memory = s->driver_buffer.pBuffer;
  b.imageInfo = {kWidth, kHeight, kWidth, 8, 300};
  b.id = 2;
  b.isUsing = 1;
  b.isTransferDone = 1;
  ASSERT_EQ(TakeFinishedPage(s, &st), PageTake::kReady);
  EXPECT_EQ(s->driver_buffer.pBuffer, slot_memory);
  EXPECT_EQ(s->driver_buffer.dwBufferSize, 2 * page);
  EXPECT_EQ(s->driver_buffer.pBuffer[2 * page - 1], 0x77);
  EXPECT_EQ(b.pBuffer, driver_memory);
  EXPECT_EQ(b.dwBufferSize, 2 * page);
  FreeScanTransferBuffer(&b);
}

// The merged image covers the start of the driver buffer, whatever an
// earlier page left there, and the rest of it reads as zero.
TEST_F(PageTakeTest, TwoSidesMergeIntoOneImage) {
  s->adv_setting.MergeTwoSides = 1;
  const uint64_t page = sizeof pages[0];
  SANE_Status as = SANE_STATUS_GOOD;
  ASSERT_TRUE(AllocDriverBuffer(s, 3 * page, &as));
  ASSERT_TRUE(AllocIPBuffer(s, 3 * page, &as));
  std::memset(s->driver_buffer.pBuffer, 0xEE, 3 * page);
  Fill(0, 2, 0x22);  // rear
  Fill(1, 1, 0x11);  // front: the lower id
  KsStatus st = SANE_STATUS_GOOD;
  ASSERT_EQ(TakeFinishedPage(s, &st), PageTake::kReady);
  EXPECT_EQ(s->imageInfo.Height, kHeight * 2);
  const std::vector<BYTE> got(s->driver_buffer.pBuffer, s->driver_buffer.pBuffer + s->driver_buffer.dwBufferSize);
  std::vector<BYTE> want(3 * page, 0);
  std::fill(want.begin(), want.begin() + page, BYTE{0x11});
  std::fill(want.begin() + page, want.begin() + 2 * page, BYTE{0x22});
  EXPECT_EQ(got, want);
  EXPECT_EQ(FreedSlots(), 2);
  EXPECT_EQ(g_ScanTransferBuffer[0].isUsing + g_ScanTransferBuffer[1].isUsing, 0);
}

TEST_F(PageTakeTest, FailedMergeFreesBothSlotsAndDropsTheSheet) {
  s->adv_setting.MergeTwoSides = 1;
  g_merge_result = -4005;
  Fill(0, 1, 0x11);
  Fill(1, 2, 0x22);
  KsStatus st = SANE_STATUS_GOOD;
  EXPECT_EQ(TakeFinishedPage(s, &st), PageTake::kDropped);
  EXPECT_EQ(FreedSlots(), 2);
  EXPECT_EQ(g_ScanTransferBuffer[0].isUsing + g_ScanTransferBuffer[1].isUsing, 0);
  // The next sheet pairs up again from its front.
  g_merge_result = 0;
  Fill(0, 3, 0x33);
  Fill(1, 4, 0x44);
  ASSERT_EQ(TakeFinishedPage(s, &st), PageTake::kReady);
  EXPECT_EQ(s->driver_buffer.pBuffer[0], 0x33);
  EXPECT_EQ(s->driver_buffer.pBuffer[kWidth * kHeight], 0x44);
}

// A cancel asked for during sane_start (from the frontend's SIGINT
// handler) ends the job although a finished page waits in its slot.
TEST_F(PageTakeTest, CancelAskedDuringTheCallHandsOutNoWaitingPage) {
  Fill(0, 1, 0x5A);
  BeginCall(EntryCall::kStart);
  RequestCancel();
  KsStatus st = SANE_STATUS_GOOD;
  EXPECT_EQ(TakeFinishedPage(s, &st), PageTake::kStop);
  EndCall(true);
  EXPECT_EQ(st, SANE_STATUS_CANCELLED);
  EXPECT_EQ(s->start_scan_job, SANE_FALSE);
  EXPECT_TRUE(s->driver_buffer.pBuffer == nullptr || s->driver_buffer.pBuffer[0] != 0x5A);
}

TEST_F(PageTakeTest, FrontWithoutRearIsNotHandedOut) {
  s->adv_setting.MergeTwoSides = 1;
  Fill(0, 1, 0x11);
  WorkersEnded(SANE_STATUS_NO_DOCS);
  KsStatus st = SANE_STATUS_GOOD;
  EXPECT_EQ(TakeFinishedPage(s, &st), PageTake::kStop);
  EXPECT_EQ(st, SANE_STATUS_NO_DOCS);
  EXPECT_EQ(s->start_scan_job, SANE_FALSE);
}

// With one slot the front's slot must be free before the worker can scan
// the rear: a worker stand-in waits for the free slot, then delivers.
TEST_F(PageTakeTest, MergeWorksWithASingleSlot) {
  s->adv_setting.MergeTwoSides = 1;
  g_bMaxNumScanTransferBuffer = 1;
  Fill(0, 1, 0x11);
  std::thread worker([this] {
    timespec until;
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += 10;
    if (sem_timedwait(&g_Sem_WaitForUnusedBuffer, &until) != 0) return;
    pthread_mutex_lock(&g_ScanThreadMutex);
    Fill(0, 2, 0x22);
    pthread_mutex_unlock(&g_ScanThreadMutex);
    sem_post(&g_Sem_WaitForTransferDone);
  });
  KsStatus st = SANE_STATUS_GOOD;
  const PageTake t = TakeFinishedPage(s, &st);
  worker.join();
  ASSERT_EQ(t, PageTake::kReady);
  EXPECT_EQ(s->driver_buffer.pBuffer[0], 0x11);
  EXPECT_EQ(s->driver_buffer.pBuffer[kWidth * kHeight], 0x22);
}

TEST_F(PageTakeTest, MultifeedQuestionKeepsTheJob) {
  s->adv_setting.StopScanMultifeedMode = 1;
  g_GetScanDataThread_Ret_Status = KS_STATUS_MULTIFEED_ASK;
  KsStatus st = SANE_STATUS_GOOD;
  EXPECT_EQ(TakeFinishedPage(s, &st), PageTake::kStop);
  EXPECT_EQ(st, KS_STATUS_MULTIFEED_ASK);
  EXPECT_EQ(g_GetScanDataThread_Ret_Status, 0);
  EXPECT_EQ(s->start_scan_job, SANE_TRUE);
}

TEST_F(PageTakeTest, WorkerFailureEndsTheJobWithItsStatus) {
  WorkersEnded(SANE_STATUS_JAMMED);
  KsStatus st = SANE_STATUS_GOOD;
  EXPECT_EQ(TakeFinishedPage(s, &st), PageTake::kStop);
  EXPECT_EQ(st, SANE_STATUS_JAMMED);
  EXPECT_EQ(s->start_scan_job, SANE_FALSE);
}

TEST_F(PageTakeTest, PagesStillReadyAreServedBeforeTheEnd) {
  Fill(0, 1, 0x11);
  WorkersEnded(SANE_STATUS_NO_DOCS);
  KsStatus st = SANE_STATUS_GOOD;
  EXPECT_EQ(TakeFinishedPage(s, &st), PageTake::kReady);
  EXPECT_EQ(TakeFinishedPage(s, &st), PageTake::kStop);
  EXPECT_EQ(st, SANE_STATUS_NO_DOCS);
}

}  // namespace
