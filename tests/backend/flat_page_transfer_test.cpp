// The page transfer of the flat interface against flat driver functions of
// the test's own: the read loops, the page end and its multi-feed rule.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "loading/lld_binding.h"
#include "scan/transfer/image_info.h"
#include "scan/transfer/page_transfer.h"
#include "scan_job_fixture.h"

namespace {

// Plays a flat-interface driver whose answers and counters live in the one global fake, and runs
// whole page transfers against it. The fixture resets that state and binds the global driver
// pointers. Window then describes a page and prepares its slot, and Transfer runs
// GetDataFromScanner on both, so Window has to come first. Cropped pages arrive through
// FakeReadScanEx, which can stop early, uncropped ones through FakeReadScan, and each fills the
// slot with its own byte value, so the pixels show which path ran.
struct FlatFake {
  BYTE adf_status = 1;
  BOOL start_ok = TRUE, stop_ok = TRUE, read_ok = TRUE;
  long last_code = 0;
  DWORD page_lines = 0;  // lines the device has; a variable-length read ends there
  DWORD bytes_per_line = 0;
  DWORD lines_read = 0;
  std::vector<DWORD> requests;
  int stops = 0;
};
FlatFake fake;

BOOL FakeGetADFStatus(BYTE* status) {
  *status = fake.adf_status;
  return TRUE;
}
BOOL FakeStartScan() { return fake.start_ok; }
BOOL FakeStopScan() {
  ++fake.stops;
  return fake.stop_ok;
}
// Reading the code also clears it, so one failure cannot be reported twice and a looping test has
// to set last_code again for each case.
BOOL FakeGetLastStatusCode(void*, long* code) {
  *code = fake.last_code;
  fake.last_code = 0;
  return TRUE;
}
BOOL FakeReadScanEx(IO_STATUS* io) {
  fake.requests.push_back(io->dwRequestedBytes);
  if (!fake.read_ok) return FALSE;
  // Needs bytes_per_line from Window, as zero would divide by zero. With 10-byte lines a request
  // of 40000 bytes wants 4000 lines; if the device has 3000, 30000 bytes are reported.
  const DWORD want = io->dwRequestedBytes / fake.bytes_per_line;
  const DWORD left = fake.page_lines - fake.lines_read;
  const DWORD lines = want < left ? want : left;
  std::memset(io->pBuffer, 0x5A, static_cast<size_t>(lines) * fake.bytes_per_line);
  io->dwEffectiveLines = lines;
  io->dwEffectiveBytes = lines * fake.bytes_per_line;
  fake.lines_read += lines;
  return TRUE;
}
// Has no way to report a short read, so it fills the whole count and ignores page_lines.
BOOL FakeReadScan(BYTE*, BYTE* buffer, DWORD count) {
  fake.requests.push_back(count);
  if (!fake.read_ok) return FALSE;
  std::memset(buffer, 0x33, count);
  return TRUE;
}

class FlatPageTransferTest : public ScanJobFixture {
 protected:
  void SetUp() override {
    ScanJobFixture::SetUp();
    fake = FlatFake();
    g_bNewKsApi = 0;
    GetADFStatus = FakeGetADFStatus;
    StartScan = FakeStartScan;
    StopScan = FakeStopScan;
    GetLastStatusCode = FakeGetLastStatusCode;
    ReadScanEx = FakeReadScanEx;
    ReadScan = FakeReadScan;
    s->source_mode = KS_ADF;
  }
  // A grey window of `lines` lines of `bpl` bytes and one slot for it.
  void Window(WORD bpl, WORD lines) {
    s->scanParam.PixelNum = bpl;
    s->scanParam.LineNum = lines;
    s->scanParam.BitsPerPixel = 8;
    s->scanParam.XRes = 300;
    fake.bytes_per_line = bpl;
    // Widened before multiplying, since two WORD values promote to int and 65535 * 65535 would
    // overflow it.
    MakeSlots(1, static_cast<uint64_t>(bpl) * lines);
    slot = &g_ScanTransferBuffer[0];
    InitialImageInfo(s, &slot->imageInfo);
  }
  KsStatus Transfer() { return GetDataFromScanner(s, &slot->imageInfo, slot, &detail); }

  ScanTransferBuffer* slot = nullptr;
  // Starts at -1 so that an expected detail of 0 proves the transfer wrote it.
  int64_t detail = -1;
};

TEST_F(FlatPageTransferTest, CroppedFeederPageEndsWhereTheDeviceStops) {
  s->val[OPT_AUTO_CROP_DESKEW].w = 1;
  Window(10, 4000);
  // The slot holds 4000 lines, so the height must come from what the device delivered, and the
  // last byte written is 3000 * 10 - 1 = 29999.
  fake.page_lines = 3000;
  EXPECT_EQ(Transfer(), SANE_STATUS_GOOD);
  EXPECT_EQ(slot->imageInfo.Height, 3000u);
  EXPECT_EQ(slot->pBuffer[29999], 0x5A);
  EXPECT_EQ(slot->pData, slot->pBuffer);
  EXPECT_EQ(fake.stops, 1);
  EXPECT_EQ(s->start_scan, SANE_FALSE);
  EXPECT_TRUE(GuardsIntact());
}

TEST_F(FlatPageTransferTest, VariableReadsAskForWholeLinesOfAtMostTenMebibytes) {
  s->val[OPT_AUTO_CROP_DESKEW].w = 1;
  const WORD bpl = 60000;  // 174 lines fit into 10 MiB
  Window(bpl, 400);
  // The third request asks for 400 - 348 = 52 lines and gets 390 - 348 = 42. That short read ends
  // the page: no fourth request follows for the 10 lines still free.
  fake.page_lines = 390;
  EXPECT_EQ(Transfer(), SANE_STATUS_GOOD);
  ASSERT_EQ(fake.requests.size(), 3u);
  EXPECT_EQ(fake.requests[0], 174u * bpl);
  EXPECT_EQ(fake.requests[1], 174u * bpl);
  EXPECT_EQ(fake.requests[2], 52u * bpl);  // the rest of the slot
  EXPECT_EQ(slot->imageInfo.Height, 390u);
}

TEST_F(FlatPageTransferTest, UncroppedPageIsReadToTheFullWindow) {
  // page_lines stays 0 here, which would give an empty page if this transfer went through
  // ReadScanEx.
  s->val[OPT_AUTO_CROP_DESKEW].w = 0;
  Window(10, 4000);
  EXPECT_EQ(Transfer(), SANE_STATUS_GOOD);
  EXPECT_EQ(slot->imageInfo.Height, 4000u);
  ASSERT_EQ(fake.requests.size(), 1u);
  EXPECT_EQ(fake.requests[0], 40000u);
  EXPECT_EQ(slot->pBuffer[39999], 0x33);
  EXPECT_TRUE(GuardsIntact());
}

TEST_F(FlatPageTransferTest, PageStartFailures) {
  struct Case {
    BYTE adf;
    BOOL start_ok;
    long code;
    KsStatus status;
  };
  // An empty feeder is reported as no documents, with detail 0. When the start fails, the driver's
  // code picks the status and is also handed out as the detail.
  const Case cases[] = {
      {0, TRUE, 0, SANE_STATUS_NO_DOCS},
      {1, FALSE, 2013, SANE_STATUS_JAMMED},
      {1, FALSE, 0, SANE_STATUS_IO_ERROR},  // failed without a code: still a failure
  };
  Window(10, 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    fake.adf_status = c.adf;
    fake.start_ok = c.start_ok;
    fake.last_code = c.code;
    EXPECT_EQ(Transfer(), c.status);
    EXPECT_EQ(detail, c.code);
  }
}

TEST_F(FlatPageTransferTest, MultiFeedAtThePageEndFollowsTheContinueRule) {
  struct Case {
    const char* ultrasonic;
    int stop_after;
    KsStatus status;
    int64_t detail;
    DWORD counted;
  };
  // The page is forgiven and counted only with ultrasonic detection enabled and no stop asked for.
  // Otherwise 3101 itself comes back as both status and detail, and the count stays 0.
  const Case cases[] = {
      {"Enable", 0, SANE_STATUS_GOOD, 0, 1},
      {"Enable", 1, 3101, 3101, 0},
      {"Disable", 0, 3101, 3101, 0},
  };
  Window(10, 4);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ultrasonic);
    SetOption(OPT_ULTRASONIC, c.ultrasonic);
    s->val[OPT_STOP_SCANNING_AFTER_MULTIFEED].w = c.stop_after;
    s->dwMultiFeedCount = 0;
    // The multi-feed shows up as a failed StopScan, after the page's data has been read.
    fake.stop_ok = FALSE;
    fake.last_code = 3101;
    EXPECT_EQ(Transfer(), c.status);
    EXPECT_EQ(detail, c.detail);
    EXPECT_EQ(s->dwMultiFeedCount, c.counted);
  }
}

TEST_F(FlatPageTransferTest, ReadFailureEndsThePageWithTheDriverStatus) {
  Window(10, 4);
  fake.read_ok = FALSE;
  fake.last_code = 2013;
  EXPECT_EQ(Transfer(), SANE_STATUS_JAMMED);
  EXPECT_EQ(s->start_scan, SANE_TRUE) << "the job end stops the open page";
}

// JPEG pages come through ReadScanEx2; without it, or without the end of
// the page before the slot is full, the page fails and nothing overflows.
TEST_F(FlatPageTransferTest, JpegPageWithoutItsEndFailsInsideTheSlot) {
  Window(10, 4);
  s->adv_setting.JpegTransferInfo.JpegScan = 1;
  // Set explicitly because the pointer is global and SetUp does not bind it, so another test's
  // function could still be there.
  ReadScanEx2 = nullptr;
  EXPECT_EQ(Transfer(), SANE_STATUS_UNSUPPORTED);
  // Delivers at most 16 bytes a call and never marks the page end, so the 40-byte page runs out of
  // room.
  ReadScanEx2 = [](IO_STATUS2* io) -> BOOL {
    const DWORD n = io->dwBufferSize < 16 ? io->dwBufferSize : 16;
    std::memset(io->pBuffer, 0x77, n);
    io->dwEffectiveSize = n;
    return TRUE;
  };
  EXPECT_EQ(Transfer(), SANE_STATUS_NO_MEM);
  EXPECT_TRUE(GuardsIntact());
  // Success with zero bytes makes no progress, so a loop that waited only for the page end or a
  // full slot would never finish.
  ReadScanEx2 = [](IO_STATUS2* io) -> BOOL {
    io->dwEffectiveSize = 0;
    return TRUE;
  };
  EXPECT_EQ(Transfer(), SANE_STATUS_IO_ERROR) << "reads that bring nothing end";
}

}  // namespace
