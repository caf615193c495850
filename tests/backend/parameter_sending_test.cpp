// The per-page set-up against recording driver functions: the calls and
// their order, the buffers and slots, the paper check, the retried request
// and the hardware processing decision.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "backend_state.h"
#include "fake_bound_driver.h"
#include "loading/lld_binding.h"
#include "option_test_handle.h"
#include "options/option_helpers.h"
#include "scan/request/hardware_processing.h"
#include "scan/end/job_end.h"
#include "scan/request/parameter_sending.h"
#include "scan/worker/scan_state.h"
#include "temp_home.h"

namespace {

using Calls = std::vector<std::string>;

// Runs the set-up against a recording driver. The same 100 x 50 grey page at 300 dpi is kept in
// both request layouts, so a test can switch the interface and reuse the rest. The tests read the
// outcome from the recorded calls, the handle's buffers, the global slot table and the
// software-processing flags.
class ParameterSending : public ::testing::Test {
 protected:
  void SetUp() override {
    s_ = MakeTestHandle();
    InstallNewerInterfaceFakes();
    SetAllFeatures(0);
    g_bScannerSupportJpegScan = 0;
    // Marks the page that sends the whole job; with 0 the set-up only counts the page.
    s_->first_page_scan = 1;
    s_->source_mode = KS_ADF;
    s_->nRealRes = 300;
    request_.XRes = request_.YRes = 300;
    request_.PixelNum = 100;
    request_.LineNum = 50;
    request_.BitsPerPixel = 8;
    flat_.XRes = flat_.YRes = 300;
    flat_.PixelNum = 100;
    flat_.LineNum = 50;
    flat_.BitsPerPixel = 8;
    // The first byte of table t is 10 * t, so the recorded bytes 10, 20, 30 show which tables were
    // sent.
    for (int t = 0; t < 4; ++t) gamma_[t][0] = static_cast<BYTE>(10 * t);
  }
  void TearDown() override {
    FreeScanBuffers(s_);
    FreeTestHandle(s_);
    ClearLldBindings();
    SetAllFeatures(0);
  }
  // Returns 1 on success and 0 on failure, with the reason in st. The parameters travel as a void
  // pointer, so their layout has to match the bound interface, which g_bNewKsApi tells.
  int Run(SANE_Status* st) {
    return SetParameterAndAllocBuffer(s_, g_bNewKsApi ? static_cast<void*>(&request_) : static_cast<void*>(&flat_),
                                      gamma_, st);
  }
  void UseFlatInterface() {
    InstallFlatInterfaceFakes();
  }
  // Abilities and options under which the device would crop, deskew and
  // orient the page itself.
  void OfferHardwareCrop() {
    SetAllFeatures(1);
    // Grants only crop and deskew; a test that wants the device to rotate or orient adds those
    // abilities itself.
    s_->hw_ability.AutoCrop = s_->hw_ability.AutoDeskew = 1;
    s_->val[OPT_AUTO_CROP_DESKEW].w = 1;
    s_->val[OPT_FLATBED_MULTICROP].w = 0;
  }

  TempHome home_;
  Kestova_Scanner* s_ = nullptr;
  SCANPARAMETER_VER200 request_{};
  SCANPARAMETER flat_{};
  BYTE gamma_[4][256] = {};
};

TEST_F(ParameterSending, FirstPageSendsTheJobInOrderAndLaterPagesOnlyCount) {
  OfferHardwareCrop();
  SANE_Status st = SANE_STATUS_INVAL;
  ASSERT_EQ(Run(&st), 1);
  EXPECT_EQ(st, SANE_STATUS_GOOD);
  EXPECT_EQ(g_fake_driver.calls, (Calls{"KSSensorStatus(0,0)", "KSSetParameter", "KSSetGamma(1,256,8,0)",
                                        "KSSetGamma(2,256,8,0)", "KSSetGamma(3,256,8,0)", "KSSetHWProcess"}));
  EXPECT_EQ(g_fake_driver.gamma_first_bytes, (std::vector<BYTE>{10, 20, 30}));  // never the intensity table
  EXPECT_EQ(g_fake_driver.hw_side, 0u);
  EXPECT_EQ(home_.Read("BlankPage_kestova_ds.log"), "");

  // A later page: no driver call, the page counted. The driver buffer is
  // left to the take, which overwrites it from a slot or with the merged
  // image of two sides and clears what that does not cover.
  s_->first_page_scan = 0;
  s_->page = 0;
  g_fake_driver.calls.clear();
  // Both ends get marked with 0xFF below, so a clearing of the buffer would show at either one.
  BYTE* first = s_->driver_buffer.pBuffer;
  BYTE* last = first + s_->driver_buffer.dwBufferSize - 1;
  *first = *last = 0xFF;
  ASSERT_EQ(Run(&st), 1);
  EXPECT_EQ(st, SANE_STATUS_GOOD);
  EXPECT_TRUE(g_fake_driver.calls.empty());
  EXPECT_EQ(s_->page, 1u);
  EXPECT_EQ(*first, 0xFF);
  EXPECT_EQ(*last, 0xFF);
  s_->adv_setting.MergeTwoSides = 1;
  ASSERT_EQ(Run(&st), 1);
  EXPECT_EQ(s_->page, 2u);
  EXPECT_EQ(*first, 0xFF);
  EXPECT_EQ(*last, 0xFF);
}

TEST_F(ParameterSending, FlatbedSkipsThePaperCheck) {
  s_->source_mode = KS_NORMAL;
  // A feeder job would end here with NO_DOCS; the flatbed must not ask.
  g_fake_driver.paper = 0;
  SANE_Status st;
  ASSERT_EQ(Run(&st), 1);
  EXPECT_EQ(g_fake_driver.calls.front(), "KSSetParameter");
}

// An empty feeder fails before any log is emptied or buffer allocated.
TEST_F(ParameterSending, EmptyFeederIsNoDocsBeforeAnythingElse) {
  home_.Write("BlankPage_kestova_ds.log", "old\n");
  g_fake_driver.paper = 0;
  SANE_Status st = SANE_STATUS_GOOD;
  EXPECT_EQ(Run(&st), 0);
  EXPECT_EQ(st, SANE_STATUS_NO_DOCS);
  EXPECT_EQ(g_fake_driver.calls, (Calls{"KSSensorStatus(0,0)"}));
  EXPECT_EQ(home_.Read("BlankPage_kestova_ds.log"), "old\n");
  EXPECT_EQ(s_->driver_buffer.pBuffer, nullptr);
}

TEST_F(ParameterSending, FlatEmptyFeederIsNoDocs) {
  UseFlatInterface();
  g_fake_driver.adf_status = 0x02;  // bit 0 clear: no paper
  SANE_Status st = SANE_STATUS_GOOD;
  EXPECT_EQ(Run(&st), 0);
  EXPECT_EQ(st, SANE_STATUS_NO_DOCS);
  EXPECT_EQ(g_fake_driver.calls, (Calls{"GetADFStatus"}));
}

// Each row breaks one step and leaves the others working. The field calls tells where the sequence
// stopped: 1 means the paper check failed, 2 that the parameter request did.
struct DriverErrorCase {
  const char* what;
  bool newer;
  LONG sensor_result;       // newer: paper sensor result
  std::deque<LONG> set_parameter;  // newer: KSSetParameter answers
  BOOL adf_ok;              // flat: GetADFStatus result
  long last_code;           // flat: code behind a FALSE
  SANE_Status expected;
  size_t calls;
};

class DriverErrors : public ParameterSending, public ::testing::WithParamInterface<DriverErrorCase> {};

TEST_P(DriverErrors, AreMappedToTheirStatus) {
  const DriverErrorCase& c = GetParam();
  if (!c.newer) UseFlatInterface();
  g_fake_driver.sensor_result = c.sensor_result;
  g_fake_driver.set_parameter_results = c.set_parameter;
  g_fake_driver.adf_ok = c.adf_ok;
  g_fake_driver.last_code = c.last_code;
  SANE_Status st = SANE_STATUS_GOOD;
  EXPECT_EQ(Run(&st), 0) << c.what;
  EXPECT_EQ(st, c.expected) << c.what;
  EXPECT_EQ(g_fake_driver.calls.size(), c.calls) << c.what;
  EXPECT_EQ(g_fake_driver.pauses, 0) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Sensors, DriverErrors,
    ::testing::Values(DriverErrorCase{"jam at the sensor", true, -2013, {}, 1, 0, SANE_STATUS_JAMMED, 1},
                      DriverErrorCase{"busy, not retried", true, 0, {-2001}, 1, 0, SANE_STATUS_DEVICE_BUSY, 2},
                      DriverErrorCase{"code without status", true, 0, {-2023}, 1, 0, SANE_STATUS_IO_ERROR, 2},
                      DriverErrorCase{"flat cover open", false, 0, {}, 0, 2014, SANE_STATUS_COVER_OPEN, 1}));

TEST_F(ParameterSending, BusyRequestIsRepeatedUntilAccepted) {
  // Each -2009 costs one pause and one more try: three refusals and the acceptance make 4 calls
  // and 3 pauses.
  g_fake_driver.set_parameter_results = {-2009, -2009, -2009, 0};
  SANE_Status st;
  ASSERT_EQ(Run(&st), 1);
  EXPECT_EQ(st, SANE_STATUS_GOOD);
  EXPECT_EQ(g_fake_driver.pauses, 3);
  EXPECT_EQ(std::count(g_fake_driver.calls.begin(), g_fake_driver.calls.end(), "KSSetParameter"), 4);
}

TEST_F(ParameterSending, BusyRequestGivesUpAfter32Tries) {
  // Forty refusals outlast the limit, so the set-up itself has to stop. No pause follows the 32nd
  // try, which leaves 31.
  g_fake_driver.set_parameter_results = std::deque<LONG>(40, -2009);
  SANE_Status st;
  EXPECT_EQ(Run(&st), 0);
  EXPECT_EQ(st, SANE_STATUS_DEVICE_BUSY);
  EXPECT_EQ(std::count(g_fake_driver.calls.begin(), g_fake_driver.calls.end(), "KSSetParameter"), 32);
  EXPECT_EQ(g_fake_driver.pauses, 31);
}

TEST_F(ParameterSending, FlatRequestRetriesBusyCodesOnly) {
  UseFlatInterface();
  // Both codes count as busy here, the positive 2009 and the negative -2000. Once the two are used
  // up the fake accepts, so the request goes out three times.
  g_fake_driver.set_scan_parameter_codes = {2009, -2000};
  SANE_Status st;
  ASSERT_EQ(Run(&st), 1);
  EXPECT_EQ(g_fake_driver.pauses, 2);
  EXPECT_EQ(g_fake_driver.calls, (Calls{"GetADFStatus", "SetScanParameter", "SetScanParameter", "SetScanParameter",
                                        "SetGammaTable(1,256)", "SetGammaTable(2,256)", "SetGammaTable(3,256)"}));

  g_fake_driver.calls.clear();
  // 2001 also maps to DEVICE_BUSY but ends the run after one try, so the status alone does not
  // tell whether a code is repeated.
  g_fake_driver.set_scan_parameter_codes = {2001};
  EXPECT_EQ(Run(&st), 0);
  EXPECT_EQ(st, SANE_STATUS_DEVICE_BUSY);
  EXPECT_EQ(std::count(g_fake_driver.calls.begin(), g_fake_driver.calls.end(), "SetScanParameter"), 1);
}

struct BatchCase {
  BYTE mode;
  DWORD expected_pages;
  DWORD expected_size;
  bool sent;
};

TEST_F(ParameterSending, FlatBatchLimitsFollowTheCacheMode) {
  // Mode 1 limits the pages and passes 9 on unchanged; mode 2 limits the memory and turns 5 into 5
  // << 20 = 5242880; mode 0 sends no limits.
  const BatchCase cases[] = {{0, 0, 0, false}, {1, 9, 0, true}, {2, 0, 5u << 20, true}};
  for (const BatchCase& c : cases) {
    // Installing the fakes again gives each case an empty record; the fixed index below relies on
    // that.
    UseFlatInterface();
    s_->adv_setting.CacheMode.Mode = c.mode;
    s_->adv_setting.CacheMode.PageNumber = 9;
    s_->adv_setting.CacheMode.MemorySize = 5;
    SANE_Status st;
    ASSERT_EQ(Run(&st), 1);
    // Index 1 follows the GetADFStatus call of the feeder source, so the limits must go out before
    // the scan parameters.
    const bool sent = !g_fake_driver.calls.empty() && g_fake_driver.calls[1] == "SetBatchScanParameter";
    EXPECT_EQ(sent, c.sent) << int(c.mode);
    EXPECT_EQ(+g_fake_driver.batch.dwMaximumCachePage, c.expected_pages);
    EXPECT_EQ(+g_fake_driver.batch.dwMaximumCacheSize, c.expected_size);
  }
}

TEST_F(ParameterSending, FailedBatchLimitsOrGammaTableAreMapped) {
  UseFlatInterface();
  s_->adv_setting.CacheMode.Mode = 1;
  // A flat call reports only FALSE; the reason comes from the separate last code, here 2006 for
  // NO_MEM.
  g_fake_driver.batch_ok = 0;
  g_fake_driver.last_code = 2006;
  SANE_Status st = SANE_STATUS_GOOD;
  EXPECT_EQ(Run(&st), 0);
  EXPECT_EQ(st, SANE_STATUS_NO_MEM);
  EXPECT_EQ(g_fake_driver.calls, (Calls{"GetADFStatus", "SetBatchScanParameter"}));

  InstallNewerInterfaceFakes();
  g_fake_driver.gamma_result = -2019;
  EXPECT_EQ(Run(&st), 0);
  EXPECT_EQ(st, SANE_STATUS_INVAL);
  EXPECT_EQ(g_fake_driver.calls.back(), "KSSetGamma(1,256,8,0)");  // the first failure ends it
}

struct SlotCase {
  int long_paper;
  WORD requested_res;
  unsigned slots;
};

class SlotCount : public ParameterSending, public ::testing::WithParamInterface<SlotCase> {};

// 600 dpi itself still gets four slots; 1200 dpi drops to one, as does long paper at just 300 dpi.
TEST_P(SlotCount, OneSlotForLongPaperOrAbove600Dpi) {
  const SlotCase& c = GetParam();
  s_->val[OPT_LONG_PAPER_SCAN].w = c.long_paper;
  s_->nRealRes = c.requested_res;
  request_.XRes = c.requested_res;
  // Slot 3 lies outside the one-slot jobs, so this also shows that slots not in use are reset.
  g_ScanTransferBuffer[3].id = 77;  // left over from an earlier job
  SANE_Status st;
  ASSERT_EQ(Run(&st), 1);
  EXPECT_EQ(g_bMaxNumScanTransferBuffer, c.slots);
  for (unsigned i = 0; i < KS_MAX_SCAN_TRANSFER_BUFFERS; ++i) {
    const ScanTransferBuffer& slot = g_ScanTransferBuffer[i];
    EXPECT_EQ(slot.id, 0u);
    EXPECT_EQ(slot.isUsing, 0);
    if (i < c.slots) {
      ASSERT_NE(slot.pBuffer, nullptr) << i;
      // Equal sizes let a finished page be taken by exchanging allocations in place of a copy.
      EXPECT_EQ(slot.dwBufferSize, s_->driver_buffer.dwBufferSize);
      EXPECT_EQ(slot.pData, slot.pBuffer);
    } else {
      EXPECT_EQ(slot.pBuffer, nullptr) << i;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Jobs, SlotCount,
                         ::testing::Values(SlotCase{0, 300, 4}, SlotCase{0, 600, 4}, SlotCase{1, 300, 1},
                                           SlotCase{0, 1200, 1}));

struct SizeCase {
  const char* what;
  bool newer;
  WORD xres, requested;
  DWORD pixels, lines;
  BYTE bits;
  int jpeg;
  uint64_t expected;
};

class BufferSize : public ParameterSending, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(BufferSize, SizesTheBuffersForThePage) {
  const SizeCase& c = GetParam();
  if (!c.newer) UseFlatInterface();
  s_->nRealRes = c.requested;
  g_bScannerSupportJpegScan = c.jpeg;
  request_.XRes = flat_.XRes = c.xres;
  request_.PixelNum = c.pixels;
  flat_.PixelNum = static_cast<WORD>(c.pixels);
  request_.LineNum = c.lines;
  flat_.LineNum = static_cast<WORD>(c.lines);
  request_.BitsPerPixel = flat_.BitsPerPixel = c.bits;
  SANE_Status st;
  ASSERT_EQ(Run(&st), 1) << c.what;
  EXPECT_EQ(s_->driver_buffer.dwBufferSize, c.expected) << c.what;
  EXPECT_EQ(s_->ip_buffer.dwBufferSize, c.expected) << c.what;
  EXPECT_EQ(g_ScanTransferBuffer[0].dwBufferSize, c.expected) << c.what;
}

// The size is bytes per line times lines, and only a request above the scan resolution scales it.
// From 600 to 1200 dpi both directions double: 200 bytes * 100 lines = 20000. A 600 dpi scan for a
// 300 dpi request keeps its full 15000 bytes. JPEG on the newer interface adds 4096, giving 19096.
INSTANTIATE_TEST_SUITE_P(
    Pages, BufferSize,
    ::testing::Values(SizeCase{"grey as scanned", true, 300, 300, 101, 50, 8, 0, 50 * 101},
                      SizeCase{"colour above the request", true, 600, 300, 100, 50, 24, 0, 50 * 300},
                      SizeCase{"grey enlarged 2x", true, 600, 1200, 100, 50, 8, 0, 4 * 50 * 100},
                      SizeCase{"newer JPEG room", true, 300, 300, 100, 50, 24, 1, 50 * 300 + 4096},
                      SizeCase{"flat JPEG has no room added", false, 300, 300, 100, 50, 24, 1, 50 * 300},
                      // 101 pixels round up to 104 first: 100 lines of 208 bits.
                      SizeCase{"flat bilevel enlarged", false, 600, 1200, 101, 50, 1, 0, 100 * 26}));

TEST_F(ParameterSending, FlatBilevelWidthIsRoundedInTheRequest) {
  UseFlatInterface();
  flat_.BitsPerPixel = 1;
  // 101 is no multiple of 8, so the set-up writes 104 back into the caller's struct; the width in
  // the request then agrees with the buffer size.
  flat_.PixelNum = 101;
  SANE_Status st;
  ASSERT_EQ(Run(&st), 1);
  EXPECT_EQ(+flat_.PixelNum, 104);
}

TEST_F(ParameterSending, FlatLineCountIncludesItsHighWord) {
  UseFlatInterface();
  // The low word alone would give zero lines; with the high word the size is (1 << 16) * 8 =
  // 524288 bytes.
  flat_.LineNum = 0;
  flat_.HiWordLineNum = 1;  // 65536 lines
  flat_.PixelNum = 8;
  SANE_Status st;
  ASSERT_EQ(Run(&st), 1);
  EXPECT_EQ(s_->driver_buffer.dwBufferSize, 65536u * 8);
}

TEST_F(ParameterSending, ImpossibleBufferIsNoMem) {
  // A line would take 12884901885 bytes and the page about 5.5e19, more than 64 bits can hold, so
  // a plain product would wrap to a smaller size.
  request_.PixelNum = 0xFFFFFFFFu;
  request_.LineNum = 0xFFFFFFFFu;
  request_.BitsPerPixel = 24;
  SANE_Status st = SANE_STATUS_GOOD;
  EXPECT_EQ(Run(&st), 0);
  EXPECT_EQ(st, SANE_STATUS_NO_MEM);
  EXPECT_EQ(g_fake_driver.calls, (Calls{"KSSensorStatus(0,0)"}));  // nothing sent
  EXPECT_EQ(home_.Read("BlankPage_kestova_ds.log"), "");          // the logs were emptied
}

TEST_F(ParameterSending, RequestWithoutResolutionIsRefused) {
  request_.XRes = 0;
  SANE_Status st = SANE_STATUS_GOOD;
  EXPECT_EQ(Run(&st), 0);
  EXPECT_EQ(st, SANE_STATUS_INVAL);
}

TEST_F(ParameterSending, HardwareCropAt300DpiClearsTheSoftwareCrop) {
  OfferHardwareCrop();
  // Opposite signs show that the margin's sign survives: both are 23 pixels, the negative one with
  // bit 15 set.
  s_->val[OPT_AUTO_CROP_DESKEW_ADJ_TOP].w = SANE_FIX(-2.0);
  s_->val[OPT_AUTO_CROP_DESKEW_ADJ_BOTTOM].w = SANE_FIX(2.0);
  SANE_Status st;
  ASSERT_EQ(Run(&st), 1);
  EXPECT_EQ(+g_fake_driver.hw.Version, 200);
  EXPECT_EQ(+g_fake_driver.hw.Size, 132);
  EXPECT_EQ(+g_fake_driver.hw.CropDeskew, 3);
  EXPECT_EQ(+g_fake_driver.hw.CropDeskewMarginTop, 23 | 0x8000);
  EXPECT_EQ(+g_fake_driver.hw.CropDeskewMarginBottom, 23);
  EXPECT_EQ(g_SWImageProcess_Crop, 0);
  // The handle claims no ability to rotate or orient, so these two stay with the software.
  EXPECT_EQ(g_SWImageProcess_AutoOrientation, 1);
  EXPECT_EQ(g_SWImageProcess_Rotate, 1);
}

struct NoHardwareCase {
  const char* what;
  WORD xres;
  int long_paper;
};

class NoHardwareProcessing : public ParameterSending, public ::testing::WithParamInterface<NoHardwareCase> {};

TEST_P(NoHardwareProcessing, LeavesTheCropToSoftware) {
  const NoHardwareCase& c = GetParam();
  OfferHardwareCrop();
  // Offers something besides the crop, so the missing call shows that the whole record is withheld
  // and not just its crop part.
  s_->hw_ability.Horz_Magnification_Correction = 1;
  request_.XRes = c.xres;
  s_->nRealRes = c.xres;
  s_->val[OPT_LONG_PAPER_SCAN].w = c.long_paper;
  g_SWImageProcess_Crop = 0;  // from an earlier job
  SANE_Status st;
  ASSERT_EQ(Run(&st), 1) << c.what;
  EXPECT_EQ(std::count(g_fake_driver.calls.begin(), g_fake_driver.calls.end(), "KSSetHWProcess"), 0) << c.what;
  // Left at 0, the page would be cropped by neither the device nor the software.
  EXPECT_EQ(g_SWImageProcess_Crop, 1) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Requests, NoHardwareProcessing,
                         ::testing::Values(NoHardwareCase{"400 dpi", 400, 0}, NoHardwareCase{"long paper", 300, 1}));

TEST_F(ParameterSending, NothingForTheDeviceSendsNoRecord) {
  SANE_Status st;
  ASSERT_EQ(Run(&st), 1);
  EXPECT_EQ(std::count(g_fake_driver.calls.begin(), g_fake_driver.calls.end(), "KSSetHWProcess"), 0);
}

TEST_F(ParameterSending, HardwareProcessingFailureIsMapped) {
  // One correction ability is enough to send the record, even with the features switched off.
  s_->hw_ability.Vert_Magnification_Correction = 1;
  g_fake_driver.hw_result = -2019;
  SANE_Status st;
  EXPECT_EQ(Run(&st), 0);
  EXPECT_EQ(st, SANE_STATUS_INVAL);
  EXPECT_EQ(+g_fake_driver.hw.Ver_MagSwitch, 1);
  EXPECT_EQ(+g_fake_driver.hw.Hori_MagSwitch, 0);
}

struct RotationCase {
  const char* option;
  BYTE rotate;
  BYTE auto_orientation;
};

TEST_F(ParameterSending, RotationAndOrientationGoToTheDeviceWhenItCan) {
  const RotationCase cases[] = {
      {"90", 1, 0}, {"180", 2, 0}, {"270", 3, 0}, {"Auto Orientation", 0, 1}, {"None", 0, 0}};
  for (const RotationCase& c : cases) {
    // A fresh record per row keeps the rotation of the row before out of the checks.
    InstallNewerInterfaceFakes();
    SetAllFeatures(1);
    s_->hw_ability.Rotate = 1;
    s_->hw_ability.AutoOrientation = 1;
    SetStringValue(s_, OPT_ROTATION, c.option);
    SANE_Status st;
    ASSERT_EQ(Run(&st), 1) << c.option;
    EXPECT_EQ(+g_fake_driver.hw.Rotate, c.rotate) << c.option;
    EXPECT_EQ(+g_fake_driver.hw.AutoOrientation, c.auto_orientation) << c.option;
    // Whatever the device takes over is cleared for the software, or it would be done twice. With
    // None nothing is handed over, so both flags stay 1.
    EXPECT_EQ(g_SWImageProcess_Rotate, c.rotate ? 0 : 1) << c.option;
    EXPECT_EQ(g_SWImageProcess_AutoOrientation, c.auto_orientation ? 0 : 1) << c.option;
  }
}

TEST_F(ParameterSending, MergingTwoSidesKeepsEveryOperationInSoftware) {
  // These abilities and options would otherwise send a crop and a rotation. With merging the two
  // sides are joined by the host later, so the device must not change either side first.
  OfferHardwareCrop();
  s_->hw_ability.Rotate = 1;
  s_->adv_setting.MergeTwoSides = 1;
  SetStringValue(s_, OPT_ROTATION, "90");
  SANE_Status st;
  ASSERT_EQ(Run(&st), 1);
  EXPECT_EQ(std::count(g_fake_driver.calls.begin(), g_fake_driver.calls.end(), "KSSetHWProcess"), 0);
  EXPECT_EQ(g_SWImageProcess_Crop, 1);
  EXPECT_EQ(g_SWImageProcess_Rotate, 1);
}

TEST(HardwareCropMargin, MillimetresToDevicePixels) {
  // Millimetres times dpi over 25.4, with the fraction dropped: 2 * 300 / 25.4 = 23.6 gives 23. A
  // negative margin keeps its magnitude and sets bit 15, so -10 mm at 200 dpi is 78.7, cut to 78,
  // plus 0x8000 = 32846.
  EXPECT_EQ(HardwareCropMargin(SANE_FIX(2.0), 300), 23);
  EXPECT_EQ(HardwareCropMargin(SANE_FIX(-2.0), 300), 23 | 0x8000);
  EXPECT_EQ(HardwareCropMargin(0, 300), 0);
  EXPECT_EQ(HardwareCropMargin(SANE_FIX(-10.0), 200), 78 | 0x8000);
}

}  // namespace
