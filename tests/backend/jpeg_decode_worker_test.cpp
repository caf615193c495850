// The decode worker of flat-interface JPEG jobs with an image library
// decoder of the test's own: order of ids, sizes of the decoded pages, and
// how the worker ends.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "loading/image_library_binding.h"
#include "loading/lld_binding.h"
#include "scan/jpeg/jpeg_decode_worker.h"
#include "scan_job_fixture.h"

namespace {

// The fake decoder marks the raw image with the first byte of the "JPEG".
struct FakeDecoder {
  // Guards order and frees, which the worker thread changes through the fakes; the tests read them
  // only after joining the worker.
  std::mutex mutex;
  std::vector<int> order;
  // A non-zero value is returned before anything is allocated, so dst stays unwritten.
  long result = 0;
  int frees = 0;
};
FakeDecoder* decoder = nullptr;

// The status is set to 0 even for a failure, so only the return value reports it. The raw image
// comes from malloc to match the free in FakeFreeMemory.
long FakeJpegDecoder(void* src, void** dst, NIDATA* ni, unsigned long*, long* status) {
  const uint8_t mark = *static_cast<uint8_t*>(src);
  std::lock_guard<std::mutex> lock(decoder->mutex);
  decoder->order.push_back(mark);
  *status = 0;
  if (decoder->result != 0) return decoder->result;
  const size_t size = static_cast<size_t>(ni->InImage.Pixel) * ni->InImage.Line * ni->InImage.SamplePerPixel;
  void* raw = std::malloc(size);
  std::memset(raw, mark, size);
  *dst = raw;
  return 0;
}
long FakeFreeMemory(void* p) {
  std::free(p);
  std::lock_guard<std::mutex> lock(decoder->mutex);
  ++decoder->frees;
  return 0;
}

class JpegDecodeWorkerTest : public ScanJobFixture {
 protected:
  // The worker reaches the fakes through these global pointers, so they are set before a test
  // starts it. A slot of 16000 bytes holds the largest page used here, 100 x 50 x 3 = 15000 bytes,
  // without growing.
  void SetUp() override {
    ScanJobFixture::SetUp();
    decoder = new FakeDecoder();
    g_bNewKsApi = 0;
    g_JpegDecoder = FakeJpegDecoder;
    g_FreeMemory = FakeFreeMemory;
    MakeSlots(4, 16000);
  }
  // The decoder goes last because both fakes dereference it on each call.
  void TearDown() override {
    ScanJobFixture::TearDown();
    g_JpegDecoder = nullptr;
    g_FreeMemory = nullptr;
    delete decoder;
  }
  // A slot waiting for the decoder with a 100 x 50 page of `bits`.
  void Waiting(int index, DWORD id, WORD bits) {
    ScanTransferBuffer& slot = g_ScanTransferBuffer[index];
    slot.id = id;
    slot.isUsing = slot.isNeedJpegDecode = 1;
    slot.isTransferDone = 0;
    slot.dwDataSize = 300;
    std::memset(slot.pBuffer, static_cast<int>(id), 300);
    slot.imageInfo = Image_Info{100, 50, static_cast<DWORD>(bits == 24 ? 300 : 100), bits, 300};
  }
  // The flag is set before the post, so a worker woken by the post already finds it.
  void ScanWorkerEnded() {
    pthread_mutex_lock(&g_ScanThreadMutex);
    g_GetScanDataThread_Done = 1;
    pthread_mutex_unlock(&g_ScanThreadMutex);
    sem_post(&g_Sem_WaitForDecodeJob);
  }
  long DecodeStatus() {
    EXPECT_TRUE(JoinWorker());
    EXPECT_EQ(g_DoRawJpegDecodeThread_Done, 1);
    return g_DoRawJpegDecodeThread_Ret_Status;
  }
};

TEST_F(JpegDecodeWorkerTest, PagesDecodeInTheOrderOfTheirIds) {
  // The higher id sits in the lower slot, so a worker going by slot index would record 7, 6. The
  // scan has already ended when the worker starts, yet both pages must be decoded before it stops.
  Waiting(0, 7, 24);
  Waiting(1, 6, 24);
  ScanWorkerEnded();
  StartWorker(DoRawJpegDecodeThreadProc);
  EXPECT_EQ(DecodeStatus(), SANE_STATUS_NO_DOCS);
  EXPECT_EQ(decoder->order, (std::vector<int>{6, 7}));
  for (int i = 0; i < 2; ++i) {
    const ScanTransferBuffer& slot = g_ScanTransferBuffer[i];
    EXPECT_EQ(slot.isTransferDone, 1);
    EXPECT_EQ(slot.isNeedJpegDecode, 0);
  }
  EXPECT_EQ(decoder->frees, 2);
}

TEST_F(JpegDecodeWorkerTest, DecodedSizeFollowsThePixelDepth) {
  struct Case {
    WORD bits;
    size_t bytes;
  };
  for (const Case c : {Case{24, 15000}, Case{8, 5000}}) {
    SCOPED_TRACE(c.bits);
    // The previous round left this at 1, which would satisfy the check in DecodeStatus without the
    // new worker setting it.
    g_DoRawJpegDecodeThread_Done = 0;
    Waiting(0, 1, c.bits);
    ScanTransferBuffer& slot = g_ScanTransferBuffer[0];
    // Clears the raw page of the round before: its 15000 marks would otherwise still cover byte
    // 5000, which must read 0 after the 8-bit page.
    std::memset(slot.pBuffer + 300, 0, 16000 - 300);
    ScanWorkerEnded();
    StartWorker(DoRawJpegDecodeThreadProc);
    EXPECT_EQ(DecodeStatus(), SANE_STATUS_NO_DOCS);
    // pData ends just past the last decoded byte, so its distance from pBuffer is the raw size.
    EXPECT_EQ(slot.pData - slot.pBuffer, static_cast<ptrdiff_t>(c.bytes));
    EXPECT_EQ(slot.pBuffer[c.bytes - 1], 1);
    EXPECT_EQ(slot.pBuffer[c.bytes], 0);
    EXPECT_TRUE(GuardsIntact());
  }
}

TEST_F(JpegDecodeWorkerTest, RawPageLargerThanTheSlotGrowsIt) {
  // Room for the 300 bytes of JPEG data but not for the 15000 of the raw page.
  MakeSlots(1, 1000);
  Waiting(0, 1, 24);
  ScanWorkerEnded();
  StartWorker(DoRawJpegDecodeThreadProc);
  EXPECT_EQ(DecodeStatus(), SANE_STATUS_NO_DOCS);
  const ScanTransferBuffer& slot = g_ScanTransferBuffer[0];
  EXPECT_GE(slot.dwBufferSize, 15000u);
  EXPECT_EQ(slot.pData - slot.pBuffer, 15000);
  EXPECT_EQ(slot.isTransferDone, 1);
}

TEST_F(JpegDecodeWorkerTest, ADecodeFailureIsNeverTheNormalEnd) {
  decoder->result = -4003;
  Waiting(0, 1, 24);
  // The end of the scan is not signalled, so the worker has to stop because of the failure itself.
  StartWorker(DoRawJpegDecodeThreadProc);
  EXPECT_EQ(DecodeStatus(), SANE_STATUS_IO_ERROR);
  EXPECT_EQ(g_ScanTransferBuffer[0].isTransferDone, 0);
  EXPECT_EQ(g_ScanTransferBuffer[0].isNeedJpegDecode, 1) << "the failed slot keeps its JPEG data";
}

TEST_F(JpegDecodeWorkerTest, WaitsForPagesUntilTheScanWorkerEnds) {
  StartWorker(DoRawJpegDecodeThreadProc);
  // Gives the worker time to find no page and start waiting.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  pthread_mutex_lock(&g_ScanThreadMutex);
  Waiting(2, 3, 8);
  pthread_mutex_unlock(&g_ScanThreadMutex);
  sem_post(&g_Sem_WaitForDecodeJob);
  ScanWorkerEnded();
  EXPECT_EQ(DecodeStatus(), SANE_STATUS_NO_DOCS);
  EXPECT_EQ(g_ScanTransferBuffer[2].isTransferDone, 1);
}

// Nothing is posted after the flag is set, so the waiting worker has to notice the cancel by
// itself.
TEST_F(JpegDecodeWorkerTest, CancelEndsTheWaitingWorker) {
  StartWorker(DoRawJpegDecodeThreadProc);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  g_bCancelScan = 1;
  EXPECT_EQ(DecodeStatus(), SANE_STATUS_CANCELLED);
}

}  // namespace
