// The image callback as the driver's reader thread calls it: what each
// status list means, what is copied, and that nothing is written past the
// slot.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "backend_state.h"
#include "scan/transfer/image_callback.h"
#include "scan/worker/scan_state.h"
#include "scan_job_fixture.h"

namespace {

// Plays the driver's part by calling the image callbacks directly with built status lists and
// small chunks, then checks what they leave in the handle and the buffer. The fixture points the
// handle at the first transfer slot, and the newer callback appends there by moving the slot's
// pData forward. Return value, lXferStatus, lXferMessage and nJpegRecvSize are checked separately,
// because a chunk can be counted without being copied. The older callback and the bare status list
// scan are tested at the end.
class ImageCallbackTest : public ScanJobFixture {
 protected:
  void SetUp() override {
    ScanJobFixture::SetUp();
    slot = &g_ScanTransferBuffer[0];
    s->pScanTransferBuffer = slot;
  }
  // Empty data becomes a status-only call, with a null pointer and the length 0xFFFFFFFF. Entries
  // beyond the given codes stay 0 from the memset, so codes must not outnumber the Status array.
  long Call(std::vector<int64_t> codes, const std::vector<uint8_t>& data) {
    STATUSLIST_VER200 list;
    std::memset(&list, 0, sizeof list);
    list.Version = 200;
    list.Size = sizeof list;
    for (size_t i = 0; i < codes.size(); ++i) list.Status[i] = codes[i];
    void* ptr = data.empty() ? nullptr : const_cast<uint8_t*>(data.data());
    return GetXferImageEx(0x4B53, &g_HDevice, ptr, data.empty() ? 0xFFFFFFFFu : static_cast<DWORD>(data.size()), -1,
                          -1, &list);
  }
  ScanTransferBuffer* slot = nullptr;
};

TEST_F(ImageCallbackTest, StatusListsGiveStatusMessageAndCopy) {
  struct Case {
    std::vector<int64_t> codes;
    long result;
    int64_t status, message;
    bool copied;
  };
  // -2022 and -2038 win over other codes wherever they stand in the list: {-3101, -2022} returns
  // -2022 and keeps -3101 as the message. An error without either of them, such as -2013, copies
  // nothing.
  const Case cases[] = {
      {{}, 0, 0, 0, true},
      {{-2022}, -2022, -2022, 0, true},
      {{-2038}, -2038, -2038, 0, true},
      {{-2022, -2038}, -2022, -2022, -2038, true},
      {{-3101, -2022}, -2022, -2022, -3101, true},
      {{-2039, -2038}, -2038, -2038, -2039, true},
      {{-2013}, -2013, -2013, 0, false},
      {{-3101}, -3101, -3101, 0, false},
  };
  const std::vector<uint8_t> chunk = {1, 2, 3, 4, 5};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    // The callback moves pData on, so each case has to rewind it for the offset of 5 or 0 to hold.
    slot->pData = slot->pBuffer;
    std::memset(slot->pBuffer, 0, 8);
    s->bXferDone = 0;
    s->nJpegRecvSize = 0;
    EXPECT_EQ(Call(c.codes, chunk), c.result);
    EXPECT_EQ(s->bXferDone, 1);
    EXPECT_EQ(s->lXferStatus, c.status);
    EXPECT_EQ(s->lXferMessage, c.message);
    EXPECT_EQ(slot->pData - slot->pBuffer, c.copied ? 5 : 0);
    EXPECT_EQ(slot->pBuffer[0], c.copied ? 1 : 0);
    // The received size grows by 5 even in the cases where the chunk is not copied.
    EXPECT_EQ(s->nJpegRecvSize, 5u);
  }
}

TEST_F(ImageCallbackTest, ChunksAppendBehindEachOther) {
  EXPECT_EQ(Call({}, {1, 2}), 0);
  EXPECT_EQ(Call({}, {3}), 0);
  // The chunk that arrives together with an end code still belongs to the page and is appended.
  EXPECT_EQ(Call({-2022}, {4, 5}), -2022);
  EXPECT_EQ(Bytes(slot, 5), (std::vector<uint8_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(s->nJpegRecvSize, 5u);
}

TEST_F(ImageCallbackTest, StatusOnlyCallCopiesNothingAndCountsNothing) {
  EXPECT_EQ(Call({-2022}, {}), -2022);
  EXPECT_EQ(slot->pData, slot->pBuffer);
  // The length 0xFFFFFFFF of a status-only call must not be added to the received size.
  EXPECT_EQ(s->nJpegRecvSize, 0u);
}

TEST_F(ImageCallbackTest, AChunkPastTheSlotEndIsRefused) {
  std::vector<uint8_t> big(30, 7);
  EXPECT_EQ(Call({}, big), 0);
  EXPECT_EQ(Call({-2022}, big), -2006);  // 60 bytes into a 40-byte slot
  EXPECT_EQ(s->lXferStatus, -2006);
  // The second chunk is refused whole, not cut to the 10 bytes that are left, and -2006 takes the
  // place of the -2022 from the list.
  EXPECT_EQ(slot->pData - slot->pBuffer, 30);
  EXPECT_TRUE(GuardsIntact());
}

TEST_F(ImageCallbackTest, AGivenUpTransferStopsTheDriverReading) {
  s->pScanTransferBuffer = nullptr;
  EXPECT_EQ(Call({}, {1, 2}), 1);
  EXPECT_EQ(s->bXferDone, 0);
}

// The older callback gathers the page in the handle's driver buffer.
TEST_F(ImageCallbackTest, OlderCallbackAppendsToTheDriverBuffer) {
  // Only the first 8 bytes are offered as capacity; the guard bytes behind them show a write past
  // the end.
  std::vector<uint8_t> buffer(8 + kGuard, kGuardByte);
  s->driver_buffer = BUFFER{buffer.data(), 8, buffer.data(), 0};
  s->adv_setting.JpegTransferInfo.JpegScan = 0;
  STATUSLIST_VER200 list;
  std::memset(&list, 0, sizeof list);
  uint8_t chunk[5] = {1, 2, 3, 4, 5};
  EXPECT_EQ(GetXferImage(0, &g_HDevice, chunk, 5, 1, 5, &list), 0);
  list.Status[0] = -2013;
  EXPECT_EQ(GetXferImage(0, &g_HDevice, chunk, 5, 1, 5, &list), -2013);
  EXPECT_EQ(s->driver_buffer.pData - buffer.data(), 5) << "an error copies nothing";
  list.Status[0] = -2022;
  EXPECT_EQ(GetXferImage(0, &g_HDevice, chunk, 5, 1, 5, &list), -2006) << "3 bytes were free";
  EXPECT_EQ(s->driver_buffer.pData - buffer.data(), 5);
  for (size_t i = 8; i < buffer.size(); ++i) ASSERT_EQ(buffer[i], kGuardByte);
  EXPECT_EQ(s->lXferStatus, -2006);
  EXPECT_EQ(s->bXferDone, 1);
  // The vector owns this memory and dies with the test, so the handle must not keep pointing into
  // it.
  s->driver_buffer = BUFFER{};
}

TEST(ImageStatusList, ScanFindsEndsAndTheLastOtherCode) {
  STATUSLIST_VER200 list;
  std::memset(&list, 0, sizeof list);
  // The 0 in the middle does not end the scan, since -2038 behind it still counts. Of the
  // remaining codes, -3101 replaces the earlier -2039.
  const int64_t codes[] = {-2039, -2022, -3101, 0, -2038, 0};
  std::memcpy(list.Status, codes, sizeof codes);
  const XferStatusScan scan = ScanXferStatusList(&list);
  EXPECT_TRUE(scan.end_of_page);
  EXPECT_TRUE(scan.end_of_data);
  EXPECT_EQ(scan.other, -3101);
  const XferStatusScan none = ScanXferStatusList(nullptr);
  EXPECT_FALSE(none.end_of_page || none.end_of_data || none.other);
}

}  // namespace
