// The page buffers: allocation, release, the refusal of impossible sizes and
// the take-over of a page the image library returned.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "loading/image_library_binding.h"
#include "scan/worker/scan_buffers.h"
#include "scan/worker/page_memory.h"
#include "scan/worker/scan_state.h"
#include "scan/worker/slot_storage.h"

namespace {

std::vector<void*> g_released;

long RecordingFreeMemory(void* p) {
  g_released.push_back(p);
  std::free(p);
  return 0;
}

class ScanBuffers : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(&s_, 0, sizeof s_);
    g_released.clear();
    g_FreeMemory = RecordingFreeMemory;
  }
  void TearDown() override {
    FreeDriverBuffer(&s_);
    FreeIPBuffer(&s_);
    FreeScanTransferBuffer(&slot_);
    g_FreeMemory = nullptr;
  }
  // A page "returned by the image library": w x h at `bits`, filled with `fill`.
  BYTE* LibraryPage(DWORD w, DWORD h, BYTE bits, BYTE fill, NIDATA* ni) {
    std::memset(ni, 0, sizeof *ni);
    ni->OutImage.ImageWidth = w;
    ni->OutImage.ImageHeight = h;
    ni->InImage.BitsPerPixel = bits;
    const size_t size = static_cast<size_t>(h) * ((static_cast<size_t>(w) * bits + 7) / 8);
    auto* p = static_cast<BYTE*>(std::malloc(size ? size : 1));
    std::memset(p, fill, size);
    return p;
  }
  Kestova_Scanner s_;
  ScanTransferBuffer slot_{};
};

bool AllZero(const BYTE* p, uint64_t n) {
  for (uint64_t i = 0; i < n; ++i)
    if (p[i]) return false;
  return true;
}

TEST_F(ScanBuffers, AllocationIsZeroedAndStartsEmpty) {
  SANE_Status st = SANE_STATUS_INVAL;
  ASSERT_EQ(AllocDriverBuffer(&s_, 1000, &st), 1);
  EXPECT_EQ(st, SANE_STATUS_GOOD);
  EXPECT_EQ(s_.driver_buffer.dwBufferSize, 1000u);
  EXPECT_EQ(s_.driver_buffer.pData, s_.driver_buffer.pBuffer);
  EXPECT_EQ(s_.driver_buffer.dwDataSize, 0u);
  EXPECT_TRUE(AllZero(s_.driver_buffer.pBuffer, 1000));

  // A second allocation replaces the first, whatever was written to it.
  std::memset(s_.driver_buffer.pBuffer, 0xAB, 1000);
  s_.driver_buffer.dwDataSize = 1000;
  s_.driver_buffer.pData += 10;
  ASSERT_EQ(AllocDriverBuffer(&s_, 2000, &st), 1);
  EXPECT_EQ(s_.driver_buffer.dwBufferSize, 2000u);
  EXPECT_EQ(s_.driver_buffer.dwDataSize, 0u);
  EXPECT_EQ(s_.driver_buffer.pData, s_.driver_buffer.pBuffer);
  EXPECT_TRUE(AllZero(s_.driver_buffer.pBuffer, 2000));

  ASSERT_EQ(AllocIPBuffer(&s_, 64, &st), 1);
  EXPECT_EQ(s_.ip_buffer.dwBufferSize, 64u);
  ASSERT_EQ(AllocScanTransferBuffer(&slot_, 128, &st), 1);
  EXPECT_EQ(slot_.dwBufferSize, 128u);
  EXPECT_EQ(slot_.pData, slot_.pBuffer);
  EXPECT_TRUE(AllZero(slot_.pBuffer, 128));
}

// Below and from the size where buffers are mapped on their own: every
// allocation reads as zero, a slot grown across that size keeps its data,
// and buffers of one size change places and are released by either holder.
TEST_F(ScanBuffers, PageSizedBuffersAreZeroedGrowAndChangePlaces) {
  SANE_Status st = SANE_STATUS_INVAL;
  for (uint64_t size : {KS_PAGE_MAPPING_THRESHOLD - 1, KS_PAGE_MAPPING_THRESHOLD, 3 * KS_PAGE_MAPPING_THRESHOLD + 5}) {
    SCOPED_TRACE(size);
    ASSERT_EQ(AllocDriverBuffer(&s_, size, &st), 1);
    ASSERT_TRUE(AllZero(s_.driver_buffer.pBuffer, size));
    std::memset(s_.driver_buffer.pBuffer, 0x5A, size);
    ASSERT_EQ(AllocDriverBuffer(&s_, size, &st), 1);
    EXPECT_TRUE(AllZero(s_.driver_buffer.pBuffer, size));
  }
  ASSERT_EQ(AllocScanTransferBuffer(&slot_, 1000, &st), 1);
  std::memset(slot_.pBuffer, 0x77, 1000);
  slot_.pData = slot_.pBuffer + 1000;
  ASSERT_TRUE(GrowSlot(&slot_, 2 * KS_PAGE_MAPPING_THRESHOLD));
  EXPECT_EQ(slot_.pData, slot_.pBuffer + 1000);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(slot_.pBuffer[i], 0x77);
  EXPECT_TRUE(AllZero(slot_.pBuffer + 1000, 2 * KS_PAGE_MAPPING_THRESHOLD - 1000));

  ASSERT_EQ(AllocDriverBuffer(&s_, slot_.dwBufferSize, &st), 1);
  std::swap(s_.driver_buffer.pBuffer, slot_.pBuffer);
  EXPECT_EQ(s_.driver_buffer.pBuffer[999], 0x77);
}

TEST_F(ScanBuffers, FreeClearsEveryField) {
  SANE_Status st;
  ASSERT_EQ(AllocIPBuffer(&s_, 10, &st), 1);
  s_.ip_buffer.dwDataSize = 5;
  FreeIPBuffer(&s_);
  EXPECT_EQ(s_.ip_buffer.pBuffer, nullptr);
  EXPECT_EQ(s_.ip_buffer.pData, nullptr);
  EXPECT_EQ(s_.ip_buffer.dwBufferSize, 0u);
  EXPECT_EQ(s_.ip_buffer.dwDataSize, 0u);

  ASSERT_EQ(AllocScanTransferBuffer(&slot_, 10, &st), 1);
  slot_.id = 7;
  slot_.isUsing = 1;
  slot_.dwDataSize = 3;
  FreeScanTransferBuffer(&slot_);
  EXPECT_EQ(slot_.pBuffer, nullptr);
  EXPECT_EQ(slot_.pData, nullptr);
  EXPECT_EQ(slot_.dwBufferSize, 0u);
  EXPECT_EQ(slot_.dwDataSize, 0u);
  EXPECT_EQ(slot_.id, 7u);  // the flags belong to the slot protocol
  EXPECT_EQ(slot_.isUsing, 1);
}

// An impossible size fails cleanly; the old buffer is released, not kept
// half-described (the leak checker sees anything left behind).
TEST_F(ScanBuffers, ImpossibleSizeIsNoMemAndLeavesNothing) {
  const uint64_t sizes[] = {KS_MAX_PAGE_BUFFER_SIZE + 1, UINT64_MAX};
  for (uint64_t size : sizes) {
    SANE_Status st = SANE_STATUS_GOOD;
    ASSERT_EQ(AllocDriverBuffer(&s_, 100, &st), 1);
    EXPECT_EQ(AllocDriverBuffer(&s_, size, &st), 0);
    EXPECT_EQ(st, SANE_STATUS_NO_MEM);
    EXPECT_EQ(s_.driver_buffer.pBuffer, nullptr);
    EXPECT_EQ(s_.driver_buffer.dwBufferSize, 0u);
    EXPECT_EQ(s_.driver_buffer.pData, nullptr);

    st = SANE_STATUS_GOOD;
    EXPECT_EQ(AllocIPBuffer(&s_, size, &st), 0);
    EXPECT_EQ(st, SANE_STATUS_NO_MEM);
    ASSERT_EQ(AllocScanTransferBuffer(&slot_, 100, &st), 1);
    EXPECT_EQ(AllocScanTransferBuffer(&slot_, size, &st), 0);
    EXPECT_EQ(st, SANE_STATUS_NO_MEM);
    EXPECT_EQ(slot_.pBuffer, nullptr);
    EXPECT_EQ(slot_.dwBufferSize, 0u);
  }
}

TEST_F(ScanBuffers, UpdateIpBufferGrowsBothBuffersAndCopiesThePage) {
  SANE_Status st;
  ASSERT_EQ(AllocDriverBuffer(&s_, 16, &st), 1);
  ASSERT_EQ(AllocIPBuffer(&s_, 16, &st), 1);
  NIDATA ni;
  BYTE* page = LibraryPage(10, 4, 24, 0x5A, &ni);  // 4 lines of 30 bytes
  ASSERT_EQ(UpdateIpBuffer(&s_, page, &s_.ip_buffer, &ni), SANE_STATUS_GOOD);
  EXPECT_EQ(s_.ip_buffer.dwBufferSize, 120u);
  EXPECT_EQ(s_.driver_buffer.dwBufferSize, 120u);
  EXPECT_EQ(s_.ip_buffer.dwDataSize, 120u);
  for (int i = 0; i < 120; ++i) ASSERT_EQ(s_.ip_buffer.pBuffer[i], 0x5A) << i;
  ASSERT_EQ(g_released.size(), 1u);
  EXPECT_EQ(g_released[0], page);
}

TEST_F(ScanBuffers, UpdateIpBufferKeepsALargeEnoughBuffer) {
  SANE_Status st;
  ASSERT_EQ(AllocDriverBuffer(&s_, 1000, &st), 1);
  ASSERT_EQ(AllocIPBuffer(&s_, 1000, &st), 1);
  BYTE* const ip = s_.ip_buffer.pBuffer;
  std::memset(s_.driver_buffer.pBuffer, 0x11, 1000);
  NIDATA ni;
  BYTE* page = LibraryPage(9, 3, 8, 0x77, &ni);  // 27 bytes
  ASSERT_EQ(UpdateIpBuffer(&s_, page, &s_.driver_buffer, &ni), SANE_STATUS_GOOD);
  EXPECT_EQ(s_.ip_buffer.pBuffer, ip);
  EXPECT_EQ(s_.driver_buffer.dwBufferSize, 1000u);
  EXPECT_EQ(s_.driver_buffer.dwDataSize, 27u);
  EXPECT_EQ(s_.driver_buffer.pBuffer[26], 0x77);
  EXPECT_EQ(s_.driver_buffer.pBuffer[27], 0x11);
  EXPECT_EQ(g_released.size(), 1u);
}

// A 1-bit page 13 pixels wide has 2 bytes a line: all of them are copied.
TEST_F(ScanBuffers, UpdateIpBufferCopiesWholeBytesOfA1BitPage) {
  SANE_Status st;
  ASSERT_EQ(AllocDriverBuffer(&s_, 1000, &st), 1);
  ASSERT_EQ(AllocIPBuffer(&s_, 1000, &st), 1);
  std::memset(s_.ip_buffer.pBuffer, 0x11, 1000);
  NIDATA ni;
  BYTE* page = LibraryPage(13, 5, 1, 0xA5, &ni);
  ASSERT_EQ(UpdateIpBuffer(&s_, page, &s_.ip_buffer, &ni), SANE_STATUS_GOOD);
  EXPECT_EQ(s_.ip_buffer.dwDataSize, 10u);
  EXPECT_EQ(s_.ip_buffer.pBuffer[9], 0xA5);
  EXPECT_EQ(s_.ip_buffer.pBuffer[10], 0x11);
}

// A page too large to hold: NO_MEM, and the library's page is still released.
TEST_F(ScanBuffers, UpdateIpBufferWithAnImpossiblePageReleasesIt) {
  SANE_Status st;
  ASSERT_EQ(AllocDriverBuffer(&s_, 16, &st), 1);
  ASSERT_EQ(AllocIPBuffer(&s_, 16, &st), 1);
  NIDATA ni;
  BYTE* page = LibraryPage(1, 1, 8, 0, &ni);
  ni.OutImage.ImageWidth = 0xFFFFFFFFu;
  ni.OutImage.ImageHeight = 0xFFFFFFFFu;
  EXPECT_EQ(UpdateIpBuffer(&s_, page, &s_.ip_buffer, &ni), SANE_STATUS_NO_MEM);
  ASSERT_EQ(g_released.size(), 1u);
  EXPECT_EQ(g_released[0], page);
}

// Only the handle's buffers grow; a smaller outside destination is refused
// instead of overrun.
TEST_F(ScanBuffers, UpdateIpBufferRefusesASmallForeignDestination) {
  BYTE storage[8] = {};
  BUFFER foreign{storage, sizeof storage, storage, 0};
  NIDATA ni;
  BYTE* page = LibraryPage(4, 4, 8, 0x33, &ni);
  EXPECT_EQ(UpdateIpBuffer(&s_, page, &foreign, &ni), SANE_STATUS_NO_MEM);
  EXPECT_EQ(storage[7], 0);
  EXPECT_EQ(g_released.size(), 1u);
}

}  // namespace
