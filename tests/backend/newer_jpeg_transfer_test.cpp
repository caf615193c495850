// JPEG pages of the newer interface: decoded run by run into one slot, or
// assembled by the image library's crop engine for long paper; the library
// functions are the test's own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "fake_scan_driver.h"
#include "loading/image_library_binding.h"
#include "scan/worker/scan_worker.h"
#include "scan_job_fixture.h"

namespace {

// Raw images and strips are filled with the first byte of their JPEG input.
struct FakeLibrary {
  // A value other than 0 makes FakeJpegDecoder return it before allocating anything.
  long decode_result = 0;
  // The size of each input handed to FakeJpegCrop, in order.
  std::vector<unsigned long> fed;
  int resets = 0;
  int strips_left = 0;
  uint8_t strip_mark = 0;
};
// Global because the fakes are plain functions with no context argument; SetUp makes a new one for
// each test.
FakeLibrary* lib = nullptr;

// Reports failure by its return value alone and leaves the status at 0. On success it allocates
// the raw image with malloc, to match the free in FakeFreeMemory: 10 x 4 x 3 = 120 bytes for the
// fixture's page.
long FakeJpegDecoder(void* src, void** dst, NIDATA* ni, unsigned long*, long* status) {
  *status = 0;
  if (lib->decode_result != 0) return lib->decode_result;
  const size_t size = static_cast<size_t>(ni->InImage.Pixel) * ni->InImage.Line * ni->InImage.SamplePerPixel;
  *dst = std::malloc(size);
  std::memset(*dst, *static_cast<uint8_t*>(src), size);
  return 0;
}

// One entry point with three uses, told apart by null pointers: a source feeds a run, neither
// source nor destination resets the engine, and a destination alone fetches the next strip.
long FakeJpegCrop(void* src, void** dst, NIDATA* ni, unsigned long* dst_size, long* status, unsigned long src_size,
                  long* strip_height) {
  *status = 0;
  if (src) {
    lib->fed.push_back(src_size);
    lib->strip_mark = *static_cast<uint8_t*>(src);
    return 0;
  }
  if (!dst) {
    ++lib->resets;
    lib->strips_left = 2;
    return 0;
  }
  // Two strips of 3 lines of a 10-pixel colour page.
  ni->OutImage.OutMode = NI_MODE_RGB24;
  ni->OutImage.ImageWidth = 10;
  // The height of the whole page, not of this strip.
  ni->OutImage.ImageHeight = 6;
  *strip_height = 3;
  *dst_size = 0;
  *dst = std::malloc(90);
  // Adding the strips left gives each strip its own value, so a swapped order would show.
  std::memset(*dst, lib->strip_mark + lib->strips_left, 90);
  // A status of -1036 says that more strips follow; the last strip leaves it at 0.
  if (--lib->strips_left > 0) *status = -1036;
  return 0;
}

long FakeFreeMemory(void* p) {
  std::free(p);
  return 0;
}

class NewerJpegTransferTest : public ScanJobFixture {
 protected:
  void SetUp() override {
    ScanJobFixture::SetUp();
    lib = new FakeLibrary();
    driver = new FakeScanDriver();
    g_JpegDecoder = FakeJpegDecoder;
    g_JpegCrop = FakeJpegCrop;
    g_FreeMemory = FakeFreeMemory;
    SetPage(10, 4, 24);
    s->source_mode = KS_NORMAL;
    s->adv_setting.JpegTransferInfo.JpegScan = 1;
    s->adv_setting.JpegTransferInfo.DoJpegDecode = 1;
    driver->image_info.Width = 10;
    driver->image_info.Height = 4;
    driver->image_info.BytesPerLine = 30;
  }
  void TearDown() override {
    g_bCancelScan = 1;
    delete driver;
    ScanJobFixture::TearDown();
    g_JpegDecoder = nullptr;
    g_JpegCrop = nullptr;
    g_FreeMemory = nullptr;
    delete lib;
  }
  // One driver run: a "JPEG" of 25 bytes starting with `mark`.
  FakeRun JpegRun(uint8_t mark, int64_t end) {
    FakeRun run;
    std::vector<uint8_t> jpeg(25, 0);
    jpeg[0] = mark;
    run.chunks.push_back({std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 10), {}});
    // The end code comes with the last chunk: -2038 means the page goes on in another run, -2022
    // ends the last page.
    run.chunks.push_back({std::vector<uint8_t>(jpeg.begin() + 10, jpeg.end()), {end}});
    return run;
  }
  long FinalStatus() {
    // The worker sets the status, so it is read only after the join.
    EXPECT_TRUE(JoinWorker());
    return g_GetScanDataThread_Ret_Status;
  }

  FakeScanDriver* driver = nullptr;
};

TEST_F(NewerJpegTransferTest, PageIsDecodedIntoItsSlotWhichGrowsToHoldIt) {
  driver->AddRun(JpegRun(0x41, -2022));
  StartWorker(GetDataFromScannerThreadProc);
  ScanTransferBuffer* slot = TakeDonePage();
  ASSERT_NE(slot, nullptr);
  // The slot must hold the 120 decoded bytes, not just the 25 received.
  EXPECT_GE(slot->dwBufferSize, 120u);
  EXPECT_EQ(Bytes(slot, 120), std::vector<uint8_t>(120, 0x41));
  EXPECT_EQ(slot->imageInfo.Width, 10u);
  EXPECT_EQ(slot->imageInfo.Height, 4u);
  EXPECT_EQ(slot->imageInfo.BytesPerLine, 30u);
  EXPECT_EQ(slot->imageInfo.BitsPerPixel, 24);
  EXPECT_EQ(slot->imageInfo.Resolution, 300);
  FreePage(slot);
  EXPECT_EQ(FinalStatus(), SANE_STATUS_NO_DOCS);
}

TEST_F(NewerJpegTransferTest, RunsOfALongPageAreDecodedOneBehindTheOther) {
  driver->AddRun(JpegRun(0x41, -2038));
  driver->AddRun(JpegRun(0x42, -2038));
  driver->AddRun(JpegRun(0x43, -2022));
  StartWorker(GetDataFromScannerThreadProc);
  ScanTransferBuffer* slot = TakeDonePage();
  ASSERT_NE(slot, nullptr);
  // Three runs of 4 lines each.
  EXPECT_EQ(slot->imageInfo.Height, 12u);
  std::vector<uint8_t> expected;
  for (uint8_t mark : {0x41, 0x42, 0x43}) expected.insert(expected.end(), 120, mark);
  EXPECT_EQ(Bytes(slot, 360), expected);
  FreePage(slot);
  EXPECT_EQ(FinalStatus(), SANE_STATUS_NO_DOCS);
  // Every run needs a start of its own, though all three make one page.
  EXPECT_EQ(driver->Starts(), 3);
}

TEST_F(NewerJpegTransferTest, DecodeFailureWithoutADetailCodeStillFailsThePage) {
  // The status stays 0 here, so the worker has to act on the return value.
  lib->decode_result = -4003;
  driver->AddRun(JpegRun(0x41, -2022));
  StartWorker(GetDataFromScannerThreadProc);
  EXPECT_EQ(FinalStatus(), SANE_STATUS_IO_ERROR);
  EXPECT_EQ(DoneSlots(), 0);
}

TEST_F(NewerJpegTransferTest, LongPaperPageIsAssembledFromItsRunsInStrips) {
  // Long paper sends the page through the crop engine instead of the decoder.
  s->val[OPT_LONG_PAPER_SCAN].w = 1;
  // Two runs of 25 bytes make 50, which fits in 64; the finished page of 180 bytes does not.
  MakeSlots(1, 64);  // both runs' JPEG data stay in the slot until the page end
  driver->AddRun(JpegRun(0x50, -2038));
  driver->AddRun(JpegRun(0x60, -2022));
  StartWorker(GetDataFromScannerThreadProc);
  ScanTransferBuffer* slot = TakeDonePage();
  ASSERT_NE(slot, nullptr) << g_GetScanDataThread_Ret_Status;
  // Each run reaches the engine whole, not in its chunks of 10 and 15 bytes.
  EXPECT_EQ(lib->fed, (std::vector<unsigned long>{25, 25}));
  EXPECT_EQ(lib->resets, 2);
  // The last run fed has the mark 0x60, and the strips add 2 and then 1 to it.
  std::vector<uint8_t> expected(90, 0x62);
  expected.insert(expected.end(), 90, 0x61);
  EXPECT_EQ(Bytes(slot, 180), expected);
  EXPECT_EQ(slot->imageInfo.Width, 10u);
  // Two strips of 3 lines: the height comes from the engine, not from the 4 lines the driver
  // reports.
  EXPECT_EQ(slot->imageInfo.Height, 6u);
  EXPECT_EQ(slot->imageInfo.BytesPerLine, 30u);
  EXPECT_EQ(slot->imageInfo.BitsPerPixel, 24);
  FreePage(slot);
  EXPECT_EQ(FinalStatus(), SANE_STATUS_NO_DOCS);
}

TEST_F(NewerJpegTransferTest, WithoutDecodingTheReceivedSizeIsTheJpegSize) {
  s->adv_setting.JpegTransferInfo.DoJpegDecode = 0;
  driver->AddRun(JpegRun(0x41, -2022));
  StartWorker(GetDataFromScannerThreadProc);
  ScanTransferBuffer* slot = TakeDonePage();
  ASSERT_NE(slot, nullptr);
  // The chunks of 10 and 15 bytes added up; the slot keeps the data as received.
  EXPECT_EQ(s->adv_setting.JpegTransferInfo.OutJpegFileSize, 25u);
  EXPECT_EQ(slot->pBuffer[0], 0x41);
  FreePage(slot);
  EXPECT_EQ(FinalStatus(), SANE_STATUS_NO_DOCS);
}

}  // namespace
