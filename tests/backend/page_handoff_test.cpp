// Handing finished pages to the frontend: slot order, page sides, the
// outputs a side owes, patch-code names and blank pages.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "loading/image_library_binding.h"
#include "option_test_handle.h"
#include "scan/worker/scan_buffers.h"
#include "scan/worker/scan_state.h"
#include "start/blank_page.h"
#include "start/image_process.h"
#include "start/multi_image.h"
#include "start/page_side.h"
#include "start/page_slots.h"

namespace {

// Marks slots of the global transfer table as finished by hand, so the tests need no worker
// thread. The table is cleared both before and after each test because it outlives the fixture.
class SlotTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Starts at zero, so each count FreedSlots finds was posted by a release in the test.
    ASSERT_EQ(sem_init(&g_Sem_WaitForUnusedBuffer, 0, 0), 0);
    std::memset(g_ScanTransferBuffer, 0, sizeof g_ScanTransferBuffer);
  }
  void TearDown() override {
    sem_destroy(&g_Sem_WaitForUnusedBuffer);
    std::memset(g_ScanTransferBuffer, 0, sizeof g_ScanTransferBuffer);
    g_bMaxNumScanTransferBuffer = 0;
  }
  void Ready(int i, DWORD id) {
    g_ScanTransferBuffer[i].id = id;
    g_ScanTransferBuffer[i].isUsing = 1;
    g_ScanTransferBuffer[i].isTransferDone = 1;
  }
  // Drains the semaphore without blocking; a second call therefore reports only slots freed since
  // the first.
  int FreedSlots() {
    int n = 0;
    while (sem_trywait(&g_Sem_WaitForUnusedBuffer) == 0) ++n;
    return n;
  }
};

TEST_F(SlotTest, LowestIdFirstWhateverTheSlot) {
  g_bMaxNumScanTransferBuffer = 3;
  Ready(0, 5);
  Ready(1, 3);
  Ready(2, 4);
  for (DWORD expected : {3u, 4u, 5u}) {
    ScanTransferBuffer* b = TakeLowestReadySlot();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->id, expected);
    // Taking a slot ends its readiness at once, before ReleaseSlot; otherwise the next take could
    // return the same id again.
    EXPECT_EQ(b->isTransferDone, 0);
    ReleaseSlot(b);
    EXPECT_EQ(b->isUsing, 0);
    EXPECT_EQ(FreedSlots(), 1);
  }
  EXPECT_EQ(TakeLowestReadySlot(), nullptr);
}

TEST_F(SlotTest, SlotsBeingFilledOrDecodedAreNotReady) {
  g_bMaxNumScanTransferBuffer = 4;
  Ready(0, 2);
  g_ScanTransferBuffer[0].isNeedJpegDecode = 1;
  Ready(1, 1);
  g_ScanTransferBuffer[1].isTransferDone = 0;  // still being filled
  Ready(3, 9);                                 // beyond the slots in use when only three are
  g_bMaxNumScanTransferBuffer = 3;
  EXPECT_EQ(TakeLowestReadySlot(), nullptr);
  // Slot 3 now counts. Its id 9 is taken although ids 1 and 2 are lower, since slot 1 is not
  // filled and slot 0 still waits for its JPEG decode.
  g_bMaxNumScanTransferBuffer = 4;
  ScanTransferBuffer* b = TakeLowestReadySlot();
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->id, 9u);
  b->isTransferDone = 1;  // ready again: taken again
  EXPECT_EQ(TakeLowestReadySlot(), b);
}

TEST(PageSide, BySourceAfterTheFirstPage) {
  // Duplex flips the previous side unless both sides are merged, where 1 stays 1. The rear-only
  // source expects 0 and the other single-sided ones 1.
  struct {
    int source, previous;
    bool merging;
    int expected;
  } cases[] = {{KS_ADF_DUPLEX, 1, false, 0}, {KS_ADF_DUPLEX, 0, false, 1}, {KS_ADF_DUPLEX, 1, true, 1},
               {KS_ADF_REAR, 0, false, 0},   {KS_ADF, 1, false, 1},        {KS_NORMAL, 0, false, 1},
               {KS_TRANSPARENT, 0, false, 1}};
  for (const auto& c : cases)
    EXPECT_EQ(NextPageSide(c.source, c.previous, c.merging), c.expected) << c.source << " " << c.previous;
}

TEST(PageSide, DuplexAlternatesStartingWithTheFront) {
  Kestova_Scanner s{};
  s.source_mode = KS_ADF_DUPLEX;
  s.bFrontScan = 1;  // as the job start sets it
  std::string sides;
  // Page 0 has to keep the preset front side; flipping from the first page on would give bFbFb.
  for (s.page = 0; s.page < 5; ++s.page) {
    SetPageSide(&s);
    sides += s.bFrontScan ? 'F' : 'b';
  }
  EXPECT_EQ(sides, "FbFbF");
}

TEST(OwedOutputs, BySideOfThePage) {
  // The mask interleaves the sides: bits 0, 2 and 4 are the front's, bits 1, 3 and 5 the rear's,
  // and the result packs them into bits 0 to 2. So 0x0A, bits 1 and 3, gives the rear 0x03, and
  // 0x10, bit 4, gives the front 0x04.
  EXPECT_EQ(OwedOutputs(0x3F, true), 0x07);
  EXPECT_EQ(OwedOutputs(0x3F, false), 0x07);
  EXPECT_EQ(OwedOutputs(0x15, false), 0x00);
  EXPECT_EQ(OwedOutputs(0x0A, false), 0x03);
  EXPECT_EQ(OwedOutputs(0x10, true), 0x04);
  EXPECT_EQ(OwedOutputs(0x01, true), 0x01);
}

TEST(PatchCode, DetailCodesNameTypesOneToTen) {
  // The type is -1024 minus the code, so -1034 gives 10; results outside 1 to 10 become 0.
  EXPECT_EQ(PatchCodeType(-1025), 1);
  EXPECT_EQ(PatchCodeType(-1034), 10);
  EXPECT_EQ(PatchCodeType(-1024), 0);
  EXPECT_EQ(PatchCodeType(-1035), 0);
  EXPECT_EQ(PatchCodeType(0), 0);
}

long g_blank_detail = 0;
int g_blank_calls = 0;
// Blankness is reported through the status argument while the return value stays 0, so the detail
// code is no failure.
long FakeBlankPageDetection(void*, void**, NIDATA*, void*, long* status) {
  ++g_blank_calls;
  *status = g_blank_detail;
  return 0;
}

class BlankPageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetAllFeatures(1);
    s = MakeTestHandle();
    g_BlankPageDetection = FakeBlankPageDetection;
    g_blank_calls = 0;
    // mkdtemp writes the final name into its argument, so this has to be a writable array.
    char dir[] = "/tmp/ks_blank_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    home = dir;
    const char* old = std::getenv("HOME");
    old_home = old ? old : "";
    setenv("HOME", home.c_str(), 1);
    s->adv_setting.BlankPageRemoval = 1;
    s->val[OPT_AUTO_CROP_DESKEW].w = 0;
    s->imageInfo = {8, 2, 8, 8, 300};
    s->driver_buffer.pBuffer = page;
    s->driver_buffer.dwBufferSize = sizeof page;
    // Counts from zero; the logs name this page 3.
    s->page = 2;
  }
  void TearDown() override {
    g_BlankPageDetection = nullptr;
    // The buffer is the fixture's own array and must be detached before the handle is freed.
    s->driver_buffer = BUFFER{};
    FreeTestHandle(s);
    setenv("HOME", old_home.c_str(), 1);
    std::system(("rm -rf '" + home + "'").c_str());
  }
  std::string Read(const char* name) {
    std::ifstream f(home + "/" + name);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
  }
  Kestova_Scanner* s = nullptr;
  BYTE page[16] = {};
  std::string home, old_home;
};

TEST_F(BlankPageTest, BlankPageIsDroppedAndCounted) {
  g_blank_detail = kBlankPageDetail;
  KsStatus st = -1;
  EXPECT_TRUE(PageIsBlank(s, &st));
  EXPECT_EQ(st, SANE_STATUS_GOOD);
  EXPECT_EQ(s->dwBlankPageCount, 1u);
  g_blank_detail = 0;
  EXPECT_FALSE(PageIsBlank(s, &st));
  EXPECT_EQ(s->dwBlankPageCount, 1u);
  // With removal switched off the library is not asked at all, hence two detection calls for three
  // checks.
  s->adv_setting.BlankPageRemoval = 0;
  g_blank_detail = kBlankPageDetail;
  EXPECT_FALSE(PageIsBlank(s, &st));
  EXPECT_EQ(g_blank_calls, 2);
}

TEST_F(BlankPageTest, BlankPageIsLoggedInTheHomeFolder) {
  g_blank_detail = kBlankPageDetail;
  KsStatus st = -1;
  ASSERT_TRUE(PageIsBlank(s, &st));
  EXPECT_NE(Read("BlankPage_kestova_ds.log").find("Blank Page Number: [ 3 ]\n"), std::string::npos);
  EXPECT_NE(Read("Additional_Scan_Result.log").find("BlankPagePageNumber : 3\n"), std::string::npos);
}

// The library delivers the further images of a multi-crop one by one; the
// second of three fails.
int g_multi_calls = 0;
long FakeGetMultipleImage(void*, void** out, NIDATA* ni, void*, long* status) {
  *status = 0;
  // Each image is filled with 16 times its call number, which lets the test read from a single
  // byte which image it was served.
  const int n = ++g_multi_calls;
  if (n == 2) return -1;
  auto* img = static_cast<BYTE*>(std::malloc(6));
  std::memset(img, 0x10 * n, 6);
  *out = img;
  ni->OutImage.OutMode = 2;
  ni->OutImage.ImageWidth = 3;
  ni->OutImage.ImageHeight = 2;
  return 0;
}
long FreeWithFree(void* p) {
  std::free(p);
  return 0;
}

TEST(FlatbedMultiCrop, MissingImageIsSkippedNeverServedStale) {
  SetAllFeatures(1);
  Kestova_Scanner* s = MakeTestHandle();
  g_GetMultipleImage = FakeGetMultipleImage;
  g_FreeMemory = FreeWithFree;
  g_multi_calls = 0;
  SANE_Status st;
  ASSERT_TRUE(AllocDriverBuffer(s, 4, &st));
  ASSERT_TRUE(AllocIPBuffer(s, 4, &st));
  const Image_Info current = {3, 2, 3, 8, 300};
  ASSERT_EQ(CollectMultipleImages(s, 3, current), SANE_STATUS_GOOD);
  // The failed second image is not counted, so two of the three requested remain.
  EXPECT_EQ(s->pv_multi_image_info.dwRemainCount, 2u);
  KsStatus status = -1;
  std::string served;
  while (ServeNextMultipleImage(s, &status)) {
    ASSERT_EQ(status, SANE_STATUS_GOOD);
    EXPECT_EQ(s->raw_info.Width, 3u);
    EXPECT_EQ(s->raw_info.Height, 2u);
    // Byte 5 is the last of the 3 x 2 image, so a copy cut at the old 4 bytes would show.
    served += std::to_string(s->driver_buffer.pBuffer[5] / 0x10);
  }
  EXPECT_EQ(served, "13");  // grown from 4 bytes to hold each 6-byte image
  EXPECT_EQ(s->pv_multi_image_info.pImageList, nullptr);
  EXPECT_EQ(s->pv_multi_image_info.dwCount, 0u);
  g_GetMultipleImage = nullptr;
  g_FreeMemory = nullptr;
  FreeDriverBuffer(s);
  FreeIPBuffer(s);
  FreeTestHandle(s);
}

}  // namespace
