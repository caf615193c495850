// The job start's settings: the real source, the images per side, the
// device's colour mode, the blank-page size and the cache counts, on a
// handle built the way sane_open builds it with fake driver functions.
#include <gtest/gtest.h>

#include "backend_state.h"
#include "loading/lld_binding.h"
#include "option_test_handle.h"
#include "options/option_helpers.h"
#include "scan/worker/scan_state.h"
#include "start/job_settings.h"
#include "start/scan_source.h"
#include "start/stream_modes.h"

namespace {

// Both fakes report this value as the feeder's paper state: 1 for paper present, 0 for an empty
// feeder.
BYTE g_paper = 1;
LONG g_sensor_result = 0;
int g_sensor_calls = 0;
// Stands in for the newer interface's sensor call. It checks that selector and item are both 0,
// and it writes the paper state even when the result is a failure, so code that ignores the status
// would still find a plausible answer.
LONG FakeSensor(DWORD, DWORD*, LONG* selector, BYTE* out, DWORD item) {
  ++g_sensor_calls;
  EXPECT_EQ(*selector, 0);
  EXPECT_EQ(item, 0u);
  *out = g_paper;
  return g_sensor_result;
}
BOOL g_adf_ok = 1;
// The flat interface's counterpart, where a nonzero return means success and 0 means failure.
BOOL FakeAdfStatus(BYTE* status) {
  *status = g_paper;
  return g_adf_ok;
}

class JobStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetAllFeatures(1);
    s = MakeTestHandle();
    KSSensorStatus = FakeSensor;
    GetADFStatus = FakeAdfStatus;
    // The fakes' state is global and outlives a test, so each test starts again with paper present
    // and both sensors succeeding.
    g_paper = 1;
    g_sensor_result = 0;
    g_sensor_calls = 0;
    g_adf_ok = 1;
  }
  void TearDown() override {
    KSSensorStatus = nullptr;
    GetADFStatus = nullptr;
    // Some tests switch to the flat interface; the newer one is put back for whatever runs next.
    g_bNewKsApi = 1;
    FreeTestHandle(s);
  }
  Kestova_Scanner* s = nullptr;
};

// One row of the source table: the interface in use, the source asked for, what the sensor and the
// duplex capability say, and the source that must come out.
struct SourceCase {
  int newer;
  int source;
  BYTE paper;
  int duplex_capable;
  const char* auto_setting;
  int expected;
};

// Only the automatic source depends on the paper. With paper present, "ADF Duplex" gives the
// duplex feeder if the scanner is capable of it and KS_ADF if not; without paper the flatbed is
// taken. Merging two sides needs both sides, so it becomes duplex even with an empty feeder, and
// the unlisted source 9 falls back to KS_NORMAL.
TEST_F(JobStartTest, RealSourceByOptionPaperAndDuplex) {
  const SourceCase cases[] = {
      {1, KS_AUTOMATIC, 1, 1, "ADF Duplex", KS_ADF_DUPLEX}, {1, KS_AUTOMATIC, 1, 1, "ADF Front", KS_ADF},
      {1, KS_AUTOMATIC, 1, 0, "ADF Duplex", KS_ADF},        {1, KS_AUTOMATIC, 0, 1, "ADF Duplex", KS_NORMAL},
      {0, KS_AUTOMATIC, 0, 1, "ADF Duplex", KS_NORMAL},  // flat interface, feeder empty
      {0, KS_AUTOMATIC, 1, 1, "ADF Front", KS_ADF},         {1, KS_MERGE_TWO_SIDES, 0, 1, "ADF Front", KS_ADF_DUPLEX},
      {1, KS_ADF_REAR, 0, 1, "ADF Front", KS_ADF_REAR},     {1, 9, 1, 1, "ADF Front", KS_NORMAL},
  };
  for (const SourceCase& c : cases) {
    g_bNewKsApi = c.newer;
    g_paper = c.paper;
    g_bSupportDuplex = c.duplex_capable;
    SetStringValue(s, OPT_AUTO_SCAN_SOURCE_SETTING, c.auto_setting);
    // The function overwrites source_mode with its choice, so the request is set anew for each
    // row.
    s->source_mode = c.source;
    EXPECT_EQ(GetActualSourceMode(s), SANE_STATUS_GOOD);
    EXPECT_EQ(s->source_mode, c.expected)
        << "source " << c.source << " paper " << int(c.paper) << " newer " << c.newer << " " << c.auto_setting;
  }
}

// A sensor that fails tells nothing of the paper: the automatic source is
// not taken for the flatbed, the job start fails with the driver's status.
TEST_F(JobStartTest, SensorFailureChoosesNoSource) {
  g_sensor_result = -2019;
  s->source_mode = KS_AUTOMATIC;
  EXPECT_NE(GetActualSourceMode(s), SANE_STATUS_GOOD);
  EXPECT_EQ(s->source_mode, KS_AUTOMATIC);
  // One failed reading is enough to end the attempt; the sensor is not asked again.
  EXPECT_EQ(g_sensor_calls, 1);
  g_bNewKsApi = 0;
  g_adf_ok = 0;
  s->source_mode = KS_AUTOMATIC;
  EXPECT_NE(GetActualSourceMode(s), SANE_STATUS_GOOD);
  EXPECT_EQ(s->source_mode, KS_AUTOMATIC);
  // Sources that need no sensor are chosen whatever it would say.
  s->source_mode = KS_ADF;
  // The flat status call is still set to fail here, so success shows that its answer was not
  // needed.
  EXPECT_EQ(GetActualSourceMode(s), SANE_STATUS_GOOD);
  EXPECT_EQ(s->source_mode, KS_ADF);
}

struct StreamCase {
  BYTE multistream;
  int c_mode;
  BYTE list_mode;
  int source;
  BYTE expected;
};

// The expected values pair a front and a rear bit for each image type: 0x01 and 0x02 for BW, 0x04
// and 0x08 for grey, 0x10 and 0x20 for colour. Grey with BW from the rear is therefore 0x08 + 0x02
// = 0x0A. A nonzero multistream value takes precedence over the mode and the list. In 0x45 the bit
// 0x40 stays while 0x05 gives way to front colour 0x10, which makes 0x50.
TEST(MultiStreamInternal, TableAndChoice) {
  const StreamCase cases[] = {
      {0, KS_GRAYSCALE, 1, KS_ADF_REAR, 0x0A},    // grey + BW, rear only
      {0, KS_TRUECOLOR, 4, KS_ADF_DUPLEX, 0x3F},  // colour + grey + BW, duplex
      {0, KS_TRUECOLOR, 2, KS_ADF, 0x14},
      {0, KS_TRUECOLOR, 3, KS_ADF_REAR, 0x22},
      {0, KS_TRUECOLOR, 0, KS_NORMAL, 0x10},
      {0, KS_GRAYSCALE, 0, KS_ADF_DUPLEX, 0x0C},
      {0, KS_THRESHOLDED, 1, KS_ADF_DUPLEX, 0x03},
      {0, KS_THRESHOLDED, 0, KS_ADF, 0x01},
      {0, KS_AUTO_DETECTION, 2, KS_ADF_REAR, 0x20},
      {0x3F, KS_TRUECOLOR, 0, KS_ADF, 0x15},          // rear bits cleared
      {0x3F, KS_TRUECOLOR, 0, KS_ADF_REAR, 0x2A},     // front bits cleared
      {0x3F, KS_TRUECOLOR, 0, KS_TRANSPARENT, 0x3F},  // both kept
      {0x45, KS_TRUECOLOR, 0, KS_ADF, 0x50},          // automatic colour replaces grey and BW by colour
      {0x8A, KS_TRUECOLOR, 0, KS_ADF_DUPLEX, 0xA0},
  };
  for (const StreamCase& c : cases)
    EXPECT_EQ(MultiStreamInternalMode(c.multistream, c.c_mode, c.list_mode, c.source), c.expected)
        << "multistream " << int(c.multistream) << " mode " << c.c_mode << " list " << int(c.list_mode) << " source "
        << c.source;
}

// A BW-only stream (0x01) is scanned in grey, and one colour bit on either side is enough for true
// colour. AdvanceDrop also forces colour when it is set for a type that the stream contains: grey
// for 0x04, BW for 0x01.
TEST_F(JobStartTest, DeviceIsNeverAskedForBlackAndWhite) {
  struct {
    BYTE internal;
    BYTE gray_adv, bw_adv;
    int expected;
  } cases[] = {{0x01, 0, 0, KS_GRAYSCALE}, {0x0F, 0, 0, KS_GRAYSCALE}, {0x10, 0, 0, KS_TRUECOLOR},
               {0x22, 0, 0, KS_TRUECOLOR}, {0x04, 1, 0, KS_TRUECOLOR}, {0x01, 0, 1, KS_TRUECOLOR}};
  for (const auto& c : cases) {
    s->adv_setting.MultistreamInternal = c.internal;
    s->adv_setting.Gray.AdvanceDrop = c.gray_adv;
    s->adv_setting.BW.AdvanceDrop = c.bw_adv;
    EXPECT_EQ(GetIPColorMode(s), c.expected) << int(c.internal);
  }
}

// The size is rounded to one decimal first, then multiplied by 1024 with the fraction dropped:
// 2.56 becomes 2.6, and 2.6 * 1024 = 2662.4 gives 2662.
TEST(BlankPageSize, KilobytesRoundedToOneDecimal) {
  EXPECT_EQ(BlankPageImageBytes(SANE_FIX(3.0)), 3072u);
  EXPECT_EQ(BlankPageImageBytes(SANE_FIX(0.1)), 102u);
  EXPECT_EQ(BlankPageImageBytes(SANE_FIX(2.56)), 2662u);  // 2.6 KB
  EXPECT_EQ(BlankPageImageBytes(SANE_FIX(10.0)), 10240u);
}

// A setting that is not in use goes back to a fixed value and ignores its option. In threshold
// mode the size is 3072 although the option still holds 0.1, and with removal off the threshold is
// 50 although the option still holds 70.
TEST_F(JobStartTest, BlankPageSettingsFromTheOptions) {
  s->val[OPT_BLANKPAGE_REMOVAL].w = 1;
  SetStringValue(s, OPT_BLANKPAGE_REMOVAL_MODE, "Image Size");
  s->val[OPT_BLANKPAGE_IMAGE_SIZE].w = SANE_FIX(0.1);
  GetAllSetting(s);
  EXPECT_EQ(s->adv_setting.BlankPageRemoval, 1);
  EXPECT_EQ(s->adv_setting.BlankPageRemovalMode, 1);
  EXPECT_EQ(s->adv_setting.BlankPageImageSize, 102u);
  SetStringValue(s, OPT_BLANKPAGE_REMOVAL_MODE, "Threshold");
  s->val[OPT_BLANKPAGE_THRESHOLD].w = 70;
  GetAllSetting(s);
  EXPECT_EQ(s->adv_setting.BlankPageRemovalMode, 0);
  EXPECT_EQ(s->adv_setting.BlankPageThreshold, 70);
  EXPECT_EQ(s->adv_setting.BlankPageImageSize, 3072u);
  s->val[OPT_BLANKPAGE_REMOVAL].w = 0;
  GetAllSetting(s);
  EXPECT_EQ(s->adv_setting.BlankPageRemoval, 0);
  EXPECT_EQ(s->adv_setting.BlankPageThreshold, 50);
}

// One option value, 7, lands in the field that the mode selects, and the other two must be 0. The
// default switch suppresses the value in modes 0 and 2 but not in mode 1, and mode 3 uses none.
// The rows share one handle, so a count left over from the row before would show up.
TEST_F(JobStartTest, CacheCountsByMode) {
  struct {
    BYTE mode;
    int use_default;
    DWORD image_count, page_number, memory_size;
  } cases[] = {{0, 0, 7, 0, 0}, {0, 1, 0, 0, 0}, {1, 1, 0, 7, 0}, {1, 0, 0, 7, 0},
               {2, 0, 0, 0, 7}, {2, 1, 0, 0, 0}, {3, 0, 0, 0, 0}};
  s->val[OPT_CACHE_MODE_SETTING_2].w = 7;
  for (const auto& c : cases) {
    s->adv_setting.CacheMode.Mode = c.mode;
    s->val[OPT_CACHE_MODE_SETTING_1].w = c.use_default;
    SetCacheCounts(s);
    EXPECT_EQ(s->adv_setting.CacheMode.ImageCount, c.image_count) << int(c.mode) << " " << c.use_default;
    EXPECT_EQ(s->adv_setting.CacheMode.PageNumber, c.page_number) << int(c.mode) << " " << c.use_default;
    EXPECT_EQ(s->adv_setting.CacheMode.MemorySize, c.memory_size) << int(c.mode) << " " << c.use_default;
  }
}

// 0x1000 alone does not enable JPEG transfer; 0x11000, which adds 0x10000, does, and it turns on
// decoding as well.
TEST_F(JobStartTest, JpegTransferNeedsBothImageTypeBits) {
  s->newAbility.ImageType = 0x1000;
  ScannerCanDoJpegScan(s);
  EXPECT_EQ(g_bScannerSupportJpegScan, 0);
  EXPECT_EQ(s->adv_setting.JpegTransferInfo.JpegScan, 0);
  EXPECT_EQ(s->adv_setting.JpegTransferInfo.Quality, 50);
  s->newAbility.ImageType = 0x11000;
  ScannerCanDoJpegScan(s);
  EXPECT_EQ(g_bScannerSupportJpegScan, 1);
  EXPECT_EQ(s->adv_setting.JpegTransferInfo.JpegScan, 1);
  EXPECT_EQ(s->adv_setting.JpegTransferInfo.DoJpegDecode, 1);
  // This flag is global and TearDown does not reset it, so it is cleared here to keep it from
  // reaching later tests.
  g_bScannerSupportJpegScan = 0;
}

// The option stays on for the first two calls, so only the source decides between them. The last
// call starts with the flag at 1 and shows that switching the option off clears it.
TEST_F(JobStartTest, CentringOnlyOffTheFlatbed) {
  s->val[OPT_CENTER_ALIGNMENT].w = 1;
  s->source_mode = KS_NORMAL;
  GetActualCenterAlignmentMode(s);
  EXPECT_EQ(s->bCenterAlignment, 0);
  s->source_mode = KS_ADF;
  GetActualCenterAlignmentMode(s);
  EXPECT_EQ(s->bCenterAlignment, 1);
  s->val[OPT_CENTER_ALIGNMENT].w = 0;
  GetActualCenterAlignmentMode(s);
  EXPECT_EQ(s->bCenterAlignment, 0);
}

}  // namespace
