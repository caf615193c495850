// The driver's scan request built from the handle's options, for the newer
// and the flat interface.
#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <vector>

#include "backend_state.h"
#include "loading/lld_binding.h"
#include "option_test_handle.h"
#include "options/option_helpers.h"
#include "scan/request/scan_parameter_builder.h"
#include "scan/worker/scan_state.h"
#include "start/stream_modes.h"

namespace {

// The records are packed: their fields are compared by value.
template <typename T>
T V(T value) {
  // The test macros take their arguments by reference, which a packed field can't be bound to; the
  // returned copy can.
  return value;
}

// Calls made through the TuneScanLength hook, in order, as direction, lines and portion.
std::vector<std::tuple<int, int, int>> g_tune_calls;
DWORD RecordTune(WORD direction, WORD lines, BYTE portion) {
  g_tune_calls.emplace_back(direction, lines, portion);
  return 0;
}

// Every test starts from the same request: grayscale from the feeder at 300 dpi, a window of 100 x
// 200 mm and the optional features off. A test changes only the settings it is about and builds
// the record again, so a difference in the record comes from that change. The handle is new for
// each test, but the interface flag, the JPEG flag, the hook and the feature switches are globals
// and are put back in TearDown.
class ScanRequest : public ::testing::Test {
 protected:
  void SetUp() override {
    s = MakeTestHandle();
    // The floor for the newer interface: a request for 50 dpi is raised to this.
    s->newAbility.MinimumRes = 100;
    s->c_mode = KS_GRAYSCALE;
    s->source_mode = KS_ADF;
    s->val[OPT_RESOLUTION].w = 300;
    Window(10, 20, 110, 220);
    for (int o : {OPT_PREVIEW, OPT_AUTO_CROP_DESKEW, OPT_DESCREEN, OPT_LONG_PAPER_SCAN, OPT_EJECT_PAPER_OPPOSITE_SIDE,
                  OPT_STOP_EJECT_AFTER_SCAN_LENGTH, OPT_STOP_SCANNING_AFTER_MULTIFEED})
      s->val[o].w = 0;
    s->val[OPT_ADDITIONAL_LENGTH_DETECTION_LENGTH].w = 0;
    SetStringValue(s, OPT_ULTRASONIC, "Disable");
    SetStringValue(s, OPT_ADDITIONAL_LENGTH_DETECTION, "Disable");
    SetStringValue(s, OPT_SOURCE, "ADF Front");
    // Ranges are in millimetres as 16.16 fixed point; the step of 655 is about 0.01 mm.
    s->hw->x_range = {0, SANE_FIX(220), 655};
    s->hw->y_range = {0, SANE_FIX(350), 655};
    // The four edges have different lengths, so two edges swapped in the builder would change the
    // expected numbers: 5, 3, 2 and 4 mm are 59, 35, 23 and 47 pixels at 300 dpi.
    s->hw->overscan_top_range = {0, SANE_FIX(5), 655};
    s->hw->overscan_bottom_range = {0, SANE_FIX(3), 655};
    s->hw->overscan_left_range = {0, SANE_FIX(2), 655};
    s->hw->overscan_right_range = {0, SANE_FIX(4), 655};
    s->adv_setting = Kestova_AdvancedSetting{};
    g_bScannerSupportJpegScan = 0;
    g_tune_calls.clear();
  }
  void TearDown() override {
    // UseFlat turns this off, and the global would otherwise carry over into the next test.
    g_bNewKsApi = 1;
    g_bScannerSupportJpegScan = 0;
    TuneScanLength = nullptr;
    SetAllFeatures(0);
    FreeTestHandle(s);
  }
  // Left, top, right and bottom edges in millimetres. The corners are positions, not a width and a
  // height.
  void Window(double l, double t, double r, double b) {
    s->val[OPT_TL_X].w = SANE_FIX(l);
    s->val[OPT_TL_Y].w = SANE_FIX(t);
    s->val[OPT_BR_X].w = SANE_FIX(r);
    s->val[OPT_BR_Y].w = SANE_FIX(b);
  }
  SCANPARAMETER_VER200 New(int mode = KS_GRAYSCALE) {
    SCANPARAMETER_VER200 p{};
    // Starts as an error, so the check for GOOD shows that the builder itself wrote the status.
    SANE_Status st = SANE_STATUS_IO_ERROR;
    EXPECT_EQ(BuildNewScanParameter(s, &p, mode, &st), 1);
    EXPECT_EQ(st, SANE_STATUS_GOOD);
    return p;
  }
  // Switches to the flat interface, which takes its limits from ability_ex instead of newAbility.
  // The maximum sizes are in units of 1/300 inch: 2550 is 8.5 inches and 3508 is 297 mm.
  void UseFlat() {
    g_bNewKsApi = 0;
    SCANNERABILITYEX& a = s->ability_ex;
    a.OpticalRes = 600;
    a.FlatbedMaxWidth = 2550;
    a.FlatbedMaxLength = 3508;
    a.ADFMaxWidth = 2550;
    a.ADFMaxLength = 4200;
    a.LineartPixelBound = a.GrayPixelBound = a.ColorPixelBound = 8;
  }
  // Like New, for the flat record. UseFlat has to come first, or the limits it reads are not set.
  SCANPARAMETER Flat(int mode = KS_GRAYSCALE) {
    SCANPARAMETER p{};
    SANE_Status st = SANE_STATUS_IO_ERROR;
    EXPECT_EQ(BuildScanParameter(s, &p, mode, &st), 1);
    EXPECT_EQ(st, SANE_STATUS_GOOD);
    return p;
  }
  Kestova_Scanner* s = nullptr;
};

// The window of 10, 20 to 110, 220 mm in pixels at 300 and 600 dpi: edges
// 118.1/1299.2/236.2/2598.4 and 236.2/2598.4/472.4/5196.9, truncated.
TEST_F(ScanRequest, WindowInBaseUnitsAndPixels) {
  const SCANPARAMETER_VER200 p = New();
  EXPECT_EQ(V(p.Version), 200);
  EXPECT_EQ(V(p.Size), 116);
  EXPECT_EQ(V(p.BaseRes), 300);
  EXPECT_EQ(V(p.XRes), 300);
  EXPECT_EQ(V(p.YRes), 300);
  EXPECT_EQ(V(p.Left), 118u);
  EXPECT_EQ(V(p.Top), 236u);
  EXPECT_EQ(V(p.PixelNum), 1176u);  // 1181 down to the 8-pixel boundary
  EXPECT_EQ(V(p.LineNum), 2362u);
  // Width keeps the 1181 units of the window; only PixelNum is cut to the boundary.
  EXPECT_EQ(V(p.Width), 1181u);
  EXPECT_EQ(V(p.Length), 2362u);
  EXPECT_EQ(V(p.BytesPerLine), 1176u);
  EXPECT_EQ(V(p.ScanMethod), 1);
  EXPECT_EQ(V(p.Highlight), 255);
  EXPECT_EQ(V(p.Threshold), 128);
  EXPECT_EQ(V(p.CtrlMode), 0x1 | 0x2);  // no cache on the feeder; area from the options
  EXPECT_EQ(V(p.ExtParam0), 0u);
  EXPECT_EQ(V(p.DetectFeedLength), 0u);
  EXPECT_EQ(p.TuneScanLengthTop | p.TuneScanLengthBottom | p.TuneScanLengthLeft | V(p.TuneScanLengthRight), 0);

  s->val[OPT_RESOLUTION].w = 600;
  const SCANPARAMETER_VER200 q = New();
  EXPECT_EQ(V(q.XRes), 600);
  // Left, Top, Width and Length stay in units of BaseRes whatever the resolution. Only PixelNum
  // and LineNum double: 2362 pixels, cut to 2360, and 4724 lines.
  EXPECT_EQ(V(q.Left), 118u);
  EXPECT_EQ(V(q.PixelNum), 2360u);
  EXPECT_EQ(V(q.LineNum), 4724u);
  EXPECT_EQ(V(q.Width), 1181u);
  EXPECT_EQ(V(q.Length), 2362u);
}

TEST_F(ScanRequest, ResolutionFloorCapAndDescreen) {
  struct Case {
    int requested;
    bool descreen;
    int expected;
  } cases[] = {{1200, false, 600}, {600, false, 600}, {50, false, 100}, {200, true, 300},
               {400, true, 600}, {100, true, 300},   {1200, true, 600}};
  // Without descreen the request is held between 100 and 600. With it the result is 300 or 600,
  // whichever is the next one up: 200 gives 300, 400 gives 600, and 1200 is still capped at 600.
  for (const Case& c : cases) {
    s->val[OPT_RESOLUTION].w = c.requested;
    s->val[OPT_DESCREEN].w = c.descreen;
    const SCANPARAMETER_VER200 p = New();
    EXPECT_EQ(V(p.XRes), c.expected) << c.requested << " " << c.descreen;
    EXPECT_EQ(V(p.YRes), c.expected) << c.requested << " " << c.descreen;
  }
}

TEST_F(ScanRequest, ModesOfTheNewerInterface) {
  struct Case {
    int mode, jpeg;
    DWORD scan_mode;
    int bits, bytes_per_pixel, compression;
  } cases[] = {{KS_THRESHOLDED, 0, 0x2, 8, 1, 0},          {KS_GRAYSCALE, 0, 0x2, 8, 1, 0},
               {KS_TRUECOLOR, 0, 0x4, 24, 3, 0},           {KS_THRESHOLDED, 1, 0x6000002, 8, 1, 0x84},
               {KS_GRAYSCALE, 1, 0x6000002, 8, 1, 0x84},   {KS_TRUECOLOR, 1, 0x5000004, 24, 3, 0x84}};
  // Black and white is requested just like grayscale, as 8 bits a pixel. BytesPerLine describes
  // the unpacked line even with JPEG on: 1176 pixels in colour are 3528 bytes.
  for (const Case& c : cases) {
    g_bScannerSupportJpegScan = c.jpeg;
    const SCANPARAMETER_VER200 p = New(c.mode);
    EXPECT_EQ(V(p.ScanMode), c.scan_mode) << c.mode << c.jpeg;
    EXPECT_EQ(V(p.BitsPerPixel), c.bits) << c.mode << c.jpeg;
    EXPECT_EQ(V(p.BytesPerLine), p.PixelNum * c.bytes_per_pixel) << c.mode << c.jpeg;
    EXPECT_EQ(V(p.Compression), c.compression) << c.mode << c.jpeg;
  }
}

TEST_F(ScanRequest, ScanMethodPerSource) {
  // Merging two sides needs both of them, so it scans with the duplex method.
  const std::pair<int, int> cases[] = {{KS_NORMAL, 0}, {KS_TRANSPARENT, 2}, {KS_ADF, 1},
                                       {KS_ADF_REAR, 5}, {KS_ADF_DUPLEX, 4}, {KS_MERGE_TWO_SIDES, 4}};
  for (auto [source, method] : cases) {
    s->source_mode = source;
    EXPECT_EQ(V(New().ScanMethod), method) << source;
  }
}

TEST_F(ScanRequest, RejectsEmptyWindowsAndUnknownModes) {
  SCANPARAMETER_VER200 p;
  // A pattern instead of zeros: a rejected request must leave the caller's record untouched, and
  // the comparison at the end would miss zeros written over zeros.
  std::memset(&p, 0x5A, sizeof p);
  SCANPARAMETER_VER200 before = p;
  SANE_Status st = SANE_STATUS_GOOD;
  EXPECT_EQ(BuildNewScanParameter(s, &p, 3, &st), 0);
  EXPECT_EQ(st, SANE_STATUS_INVAL);
  Window(10, 20, 10.5, 220);  // five pixels, narrower than the boundary
  st = SANE_STATUS_GOOD;
  EXPECT_EQ(BuildNewScanParameter(s, &p, KS_GRAYSCALE, &st), 0);
  EXPECT_EQ(st, SANE_STATUS_INVAL);
  Window(10, 20, 110, 220);
  // A boundary of zero gives nothing to align the width to, so the request is refused even though
  // the window is good.
  s->newAbility.GrayPixelBound = 0;
  st = SANE_STATUS_GOOD;
  EXPECT_EQ(BuildNewScanParameter(s, &p, KS_GRAYSCALE, &st), 0);
  EXPECT_EQ(st, SANE_STATUS_INVAL);
  EXPECT_EQ(std::memcmp(&p, &before, sizeof p), 0);
}

// Crop and deskew on the feeder: the whole option range (220 x 350 mm,
// 2598 x 4133 pixels) plus the overscan of every supported edge.
TEST_F(ScanRequest, CropOnTheFeederAddsTheOverscan) {
  s->val[OPT_AUTO_CROP_DESKEW].w = 1;
  s->bSupportVertOverScan = s->bSupportHorzOverScan = 1;
  const SCANPARAMETER_VER200 p = New();
  EXPECT_EQ(V(p.Left), 0u);
  EXPECT_EQ(V(p.Top), 0u);
  // Each edge is truncated on its own before it is added: 5 mm is 59.05 lines and 3 mm is 35.4.
  // Across, 2598 + 23 + 47 is 2668, which the 8-pixel boundary cuts to 2664.
  EXPECT_EQ(V(p.LineNum), 4133u + 59 + 35);
  EXPECT_EQ(V(p.Width), 2598u + 23 + 47);
  EXPECT_EQ(V(p.PixelNum), 2664u);
  EXPECT_EQ(V(p.Length), V(p.LineNum));
  EXPECT_EQ(V(p.CtrlMode), 0x1);  // the area is the option range
  // At the optical 600 dpi: 118.1, 70.9, 47.2 and 94.5 lines, extended.
  EXPECT_EQ(V(p.TuneScanLengthTop), 0x8000 | 118);
  EXPECT_EQ(V(p.TuneScanLengthBottom), 0x8000 | 70);
  EXPECT_EQ(V(p.TuneScanLengthLeft), 0x8000 | 47);
  EXPECT_EQ(V(p.TuneScanLengthRight), 0x8000 | 94);

  // A negative length keeps its size but loses the 0x8000 bit: 2 mm at 600 dpi is 47.2 lines,
  // stored as a plain 47.
  s->hw->overscan_top_range.max = SANE_FIX(-2);
  EXPECT_EQ(V(New().TuneScanLengthTop), 47);

  // The flatbed still scans the whole option range when cropping, but without overscan on any
  // edge.
  s->source_mode = KS_NORMAL;
  const SCANPARAMETER_VER200 flatbed = New();
  EXPECT_EQ(V(flatbed.LineNum), 4133u);
  EXPECT_EQ(V(flatbed.Width), 2598u);
  EXPECT_EQ(flatbed.TuneScanLengthTop | flatbed.TuneScanLengthBottom | flatbed.TuneScanLengthLeft |
                V(flatbed.TuneScanLengthRight),
            0);
}

TEST_F(ScanRequest, OverscanOnlyOnSupportedEdges) {
  // Merging two sides asks for the whole area just as cropping does, though the crop option is off
  // here. Only the vertical overscan is supported, so the width and the left edge get nothing.
  s->adv_setting.MergeTwoSides = 1;
  s->bSupportVertOverScan = 1;
  const SCANPARAMETER_VER200 p = New();
  EXPECT_EQ(V(p.LineNum), 4133u + 59 + 35);
  EXPECT_EQ(V(p.Width), 2598u);
  EXPECT_EQ(V(p.TuneScanLengthLeft), 0);
  EXPECT_EQ(V(p.TuneScanLengthTop), 0x8000 | 118);
}

// The feeder is 2000 units wide, the flatbed 2550: a 190 mm window is cut
// to the feeder's 169.333 mm and moved to the left edge.
TEST_F(ScanRequest, AutomaticSourceClipsToTheNarrowerPath) {
  SetStringValue(s, OPT_SOURCE, "Automatic");
  s->newAbility.ADFMaxWidth = 2000;
  Window(10, 20, 200, 220);
  const SCANPARAMETER_VER200 p = New();
  EXPECT_EQ(V(p.Left), 0u);
  // The 2000 units make a trip through 169.333 mm and come back as 1999.96, truncated to 1999; the
  // boundary then leaves 1992 pixels.
  EXPECT_EQ(V(p.Width), 1999u);
  EXPECT_EQ(V(p.PixelNum), 1992u);
  EXPECT_EQ(V(p.Top), 236u);  // the length fits

  // The flatbed clips its length when long paper is on, whatever the feeder.
  s->source_mode = KS_NORMAL;
  s->newAbility.ADFMaxLength = 3000;
  // A window 380 mm long, more than the 297 mm of the flatbed, but only 90 mm wide, so the left
  // edge stays put when the length is clipped.
  Window(10, 20, 100, 400);
  EXPECT_EQ(V(New().Top), 236u);
  s->val[OPT_LONG_PAPER_SCAN].w = 1;
  const SCANPARAMETER_VER200 q = New();
  EXPECT_EQ(V(q.Top), 0u);
  EXPECT_EQ(V(q.Left), 118u);
  EXPECT_EQ(V(q.LineNum), 3508u);  // 297.011 mm at 300 dpi, 3508.004 truncated
}

TEST_F(ScanRequest, CentreAlignmentUsesTheSourceMaximum) {
  s->bCenterAlignment = 1;
  // The window's own left edge of 118 is ignored: (2550 - 1181) / 2 is 684.
  EXPECT_EQ(V(New().Left), (2550u - 1181) / 2);
}

TEST_F(ScanRequest, ColourDropoutFilter) {
  struct Case {
    BYTE grey, grey_adv, bw, bw_adv, expected;
  } cases[] = {{0, 0, 0, 0, 0}, {2, 0, 0, 0, 2}, {1, 1, 3, 0, 3}, {1, 1, 0, 0, 0}, {2, 0, 1, 0, 1}, {3, 0, 3, 1, 3}};
  // A plain black-and-white dropout wins over the grey one: 2 and 1 give 1. A setting marked
  // advanced is left out, so 3 advanced in black and white falls back to the grey value, and grey
  // 1 advanced with nothing else gives 0.
  for (const Case& c : cases) {
    s->adv_setting.Gray.ColorDropOut = c.grey;
    s->adv_setting.Gray.AdvanceDrop = c.grey_adv;
    s->adv_setting.BW.ColorDropOut = c.bw;
    s->adv_setting.BW.AdvanceDrop = c.bw_adv;
    EXPECT_EQ(V(New().ColorFilter), c.expected) << int(c.grey) << int(c.bw);
  }
}

// A page cropped from the whole area is scanned in colour and its channel
// taken after the crop: in the channel alone the paper may read as the
// backing. Without the crop the device drops the channel itself.
TEST_F(ScanRequest, ChannelDropoutWaitsForTheCropInAColourScan) {
  struct Case {
    int crop, merge;
    BYTE grey, grey_adv, bw;
    BYTE filter;
    int scan_mode;
  } cases[] = {
      {0, 0, 1, 0, 0, 1, KS_GRAYSCALE}, {1, 0, 1, 0, 0, 0, KS_TRUECOLOR}, {0, 1, 2, 0, 0, 0, KS_TRUECOLOR},
      {1, 0, 0, 0, 3, 0, KS_TRUECOLOR}, {1, 0, 0, 0, 0, 0, KS_GRAYSCALE}, {1, 0, 4, 0, 0, 0, KS_GRAYSCALE},
      {1, 0, 1, 1, 0, 0, KS_TRUECOLOR},  // the library's advanced dropout works on colour anyway
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "crop " << c.crop << ", merge " << c.merge << ", grey " << int(c.grey)
                                    << (c.grey_adv ? " advanced" : "") << ", bw " << int(c.bw));
    s->val[OPT_AUTO_CROP_DESKEW].w = c.crop;
    s->adv_setting.MergeTwoSides = static_cast<BYTE>(c.merge);
    s->adv_setting.MultistreamInternal = 0x04;
    s->adv_setting.Gray.ColorDropOut = c.grey;
    s->adv_setting.Gray.AdvanceDrop = c.grey_adv;
    s->adv_setting.BW.ColorDropOut = c.bw;
    // Filter and colour mode have to agree. If the scan is in colour for the sake of a later
    // dropout, the filter must be 0, or the device would already have removed the channel. A grey
    // value of 4 asks for neither: filter 0 and a grayscale scan.
    EXPECT_EQ(V(New().ColorFilter), c.filter);
    EXPECT_EQ(GetIPColorMode(s), c.scan_mode);
  }
}

TEST_F(ScanRequest, CacheModes) {
  struct Case {
    int source;
    BYTE mode;
    DWORD pages, mib;
    int cache_mode;
    DWORD cache_size;
    int page_by_page;
  } cases[] = {{KS_ADF, 1, 7, 0, 1, 7, 0},          {KS_ADF, 2, 0, 256, 0, 256u << 20, 0},
               {KS_ADF, 2, 0, 5000, 0, 0, 0},       {KS_ADF, 2, 0, 4095, 0, 4095u << 20, 0},
               {KS_ADF, 0, 7, 256, 0, 0, 1},        {KS_NORMAL, 1, 7, 256, 0, 0, 0}};
  // Mode 1 passes the page count on, mode 2 a size in bytes. The size field has 32 bits: 4095 MiB
  // still fits, while 5000 MiB doesn't and becomes 0 instead of a wrapped value. Mode 0 on the
  // feeder sets bit 0x1; on the flatbed nothing is set, whatever the mode.
  for (const Case& c : cases) {
    s->source_mode = c.source;
    s->adv_setting.CacheMode.Mode = c.mode;
    s->adv_setting.CacheMode.PageNumber = c.pages;
    s->adv_setting.CacheMode.MemorySize = c.mib;
    const SCANPARAMETER_VER200 p = New();
    EXPECT_EQ(V(p.CacheMode), c.cache_mode) << c.mode << " " << c.mib;
    EXPECT_EQ(V(p.CacheSize), c.cache_size) << c.mode << " " << c.mib;
    EXPECT_EQ(p.CtrlMode & 0x1, c.page_by_page) << c.mode << " " << c.mib;
  }
}

TEST_F(ScanRequest, SwitchBits) {
  // This cache mode leaves bit 0x1 clear, so where the bit appears below, one of the switches has
  // set it.
  s->adv_setting.CacheMode.Mode = 1;
  s->val[OPT_PREVIEW].w = 1;
  EXPECT_EQ(V(New().CtrlMode), 0x3);
  s->val[OPT_PREVIEW].w = 0;
  s->val[OPT_EJECT_PAPER_OPPOSITE_SIDE].w = 1;
  s->val[OPT_LONG_PAPER_SCAN].w = 1;
  s->val[OPT_STOP_EJECT_AFTER_SCAN_LENGTH].w = 1;
  const SCANPARAMETER_VER200 p = New();
  EXPECT_EQ(V(p.ExtParam0), 0x1u | 0x400 | 0x8000);
  // A long page ends with its sheet: its length is never a fixed one.
  EXPECT_EQ(V(p.CtrlMode), 0x1);
  // Only long paper changes here: bit 0x2 comes back, and 0x1 stays.
  s->val[OPT_LONG_PAPER_SCAN].w = 0;
  EXPECT_EQ(V(New().CtrlMode), 0x3);
}

TEST_F(ScanRequest, UltrasonicMultifeed) {
  struct Case {
    int stop, mode;
    WORD ability;
    DWORD ext;
    WORD lcd;
  } cases[] = {{0, 0, 0, 0x8, 0},          {1, 0, 0, 0x8 | 0x20, 0},          {1, 1, 0, 0x8 | 0x10, 0},
               {1, 1, 0x8000, 0x18, 0x8000}, {0, 1, 0x8000, 0x8, 0}};
  SetStringValue(s, OPT_ULTRASONIC, "Enable");
  s->adv_setting.UltrasonicSensitivity = 3;
  // Bit 0x8 is there whenever the sensor is on. Stopping adds 0x20 in mode 0 and 0x10 in mode 1.
  // The display bit needs all three: stopping, mode 1 and a device that reports it. The last case
  // shows that the mode counts for nothing without stopping.
  for (const Case& c : cases) {
    s->val[OPT_STOP_SCANNING_AFTER_MULTIFEED].w = c.stop;
    s->adv_setting.StopScanMultifeedMode = static_cast<BYTE>(c.mode);
    s->newAbility.ShowSelectionsLCD = c.ability;
    const SCANPARAMETER_VER200 p = New();
    EXPECT_EQ(V(p.ExtParam0), c.ext) << c.stop << c.mode << c.ability;
    EXPECT_EQ(V(p.ShowSelectionsLCD), c.lcd) << c.stop << c.mode << c.ability;
    EXPECT_EQ(V(p.UltrasonicSensitivity), 3);
  }
}

TEST_F(ScanRequest, LengthDetection) {
  SetStringValue(s, OPT_ADDITIONAL_LENGTH_DETECTION, "Enable");
  s->val[OPT_STOP_SCANNING_AFTER_MULTIFEED].w = 1;
  s->adv_setting.StopScanMultifeedMode = 1;
  SCANPARAMETER_VER200 p = New();
  // With no extra length set, the limit is one unit above the window: 2363 for a window of 2362.
  EXPECT_EQ(V(p.DetectFeedLength), p.Length + 1);
  // The sensor is disabled, so its bit 0x8 is missing and only the stop bit remains.
  EXPECT_EQ(V(p.ExtParam0), 0x10u);
  EXPECT_EQ(V(p.ShowSelectionsLCD), 0x8000);  // without asking the ability

  s->val[OPT_ADDITIONAL_LENGTH_DETECTION_LENGTH].w = SANE_FIX(0.5);
  p = New();
  // 200 mm is 2362 units at 300 dpi; half an inch more.
  EXPECT_EQ(V(p.DetectFeedLength), static_cast<DWORD>(300 * (2362 / 300.0 + SANE_UNFIX(SANE_FIX(0.5)))));
  // Guards the unit of the option, which is inches: half an inch adds 150 units and gives about
  // 2512, while half a millimetre would add only about 6.
  EXPECT_GT(V(p.DetectFeedLength), 2500u);

  // Length detection is dropped when cropping, and on the flatbed as well.
  s->val[OPT_AUTO_CROP_DESKEW].w = 1;
  EXPECT_EQ(V(New().DetectFeedLength), 0u);
  s->val[OPT_AUTO_CROP_DESKEW].w = 0;
  s->source_mode = KS_NORMAL;
  EXPECT_EQ(V(New().DetectFeedLength), 0u);
}

TEST_F(ScanRequest, FlatRecordFields) {
  UseFlat();
  s->val[OPT_RESOLUTION].w = 100;
  s->source_mode = KS_ADF_DUPLEX;
  // 100 dpi comes out as 150 here, although the newer interface takes 100 as it is.
  const SCANPARAMETER p = Flat(KS_GRAYSCALE);
  EXPECT_EQ(V(p.XRes), 150);
  EXPECT_EQ(V(p.YRes), 150);
  // 10, 20 to 110, 220 mm at 150 dpi: 59.1/649.6/118.1/1299.2.
  EXPECT_EQ(V(p.PixelNum), 584);
  EXPECT_EQ(V(p.LineNum), 1181);
  // Computed back from the 590 pixels before alignment, not from the 584 sent: 300 * 590 / 150 is
  // 1180, one less than the newer record has for the same window.
  EXPECT_EQ(V(p.Width), 300 * 590 / 150);
  EXPECT_EQ(V(p.Length), 1181 * 300 / 150);
  EXPECT_EQ(V(p.Left), 118);
  EXPECT_EQ(V(p.Top), 236);
  EXPECT_EQ(V(p.ScanMethod), 4);
  EXPECT_EQ(V(p.HTPatternNo), 1);
  EXPECT_EQ(V(p.Highlight), 255);
  EXPECT_EQ(V(p.ExtScanParam), 0x9000);
  EXPECT_EQ(V(p.RExposure), 100);
  EXPECT_EQ(V(p.GExposure), 100);
  EXPECT_EQ(V(p.BExposure), 100);
  // Two pages for one duplex sheet, and one for a single side. With page caching on, the count is
  // 0 and batch scanning is set instead.
  EXPECT_EQ(V(p.byTotalpages), 2);
  EXPECT_EQ(V(p.EnableBatchScan), 0);
  EXPECT_EQ(V(p.CompressionArgument), 0);
  EXPECT_EQ(V(p.HiWordLength), 0);
  EXPECT_EQ(V(p.wPaperLength), 0);

  s->adv_setting.CacheMode.Mode = 1;
  const SCANPARAMETER cached = Flat();
  EXPECT_EQ(V(cached.byTotalpages), 0);
  EXPECT_EQ(V(cached.EnableBatchScan), 1);
  // The cache mode is still 1, but a preview overrides it: one page and no batch.
  s->val[OPT_PREVIEW].w = 1;
  s->source_mode = KS_ADF;
  const SCANPARAMETER preview = Flat();
  EXPECT_EQ(V(preview.byTotalpages), 1);
  EXPECT_EQ(V(preview.EnableBatchScan), 0);
  EXPECT_EQ(V(preview.ExtScanParam), 0x9000 | 0x4000);
}

TEST_F(ScanRequest, FlatModes) {
  UseFlat();
  SetAllFeatures(1);
  struct Case {
    int mode, jpeg, scan_mode, bits, ext, compression;
  } cases[] = {{KS_THRESHOLDED, 0, 0x00, 1, 0x9000, 0}, {KS_GRAYSCALE, 0, 0x02, 8, 0x9000, 0},
               {KS_TRUECOLOR, 0, 0x04, 24, 0x9000, 0},  {KS_THRESHOLDED, 1, 0x0B, 8, 0x9001, 0x80},
               {KS_GRAYSCALE, 1, 0x0B, 8, 0x9001, 0x80}, {KS_TRUECOLOR, 1, 0x08, 24, 0x9001, 0x80}};
  // Unlike the newer interface, black and white is scanned here at 1 bit a pixel. With JPEG it has
  // to be 8 bits and then shares its mode with grayscale.
  for (const Case& c : cases) {
    g_bScannerSupportJpegScan = c.jpeg;
    const SCANPARAMETER p = Flat(c.mode);
    EXPECT_EQ(V(p.ScanMode), c.scan_mode) << c.mode << c.jpeg;
    EXPECT_EQ(V(p.BitsPerPixel), c.bits) << c.mode << c.jpeg;
    EXPECT_EQ(V(p.ExtScanParam), c.ext) << c.mode << c.jpeg;
    EXPECT_EQ(V(p.CompressionArgument), c.compression) << c.mode << c.jpeg;
  }
  g_bScannerSupportJpegScan = 1;
  // Cropping turns JPEG off even when the device supports it, so bit 0x1 is missing.
  s->val[OPT_AUTO_CROP_DESKEW].w = 1;
  EXPECT_EQ(V(Flat().ExtScanParam), 0x9000);
}

TEST_F(ScanRequest, FlatLongPageSplitsItsWords) {
  UseFlat();
  s->val[OPT_RESOLUTION].w = 600;
  Window(10, 0, 110, 3000);
  const SCANPARAMETER p = Flat();
  const DWORD lines = 70866;  // 3000 mm at 600 dpi
  // 70866 lines are 65536 + 5330, so the low word is 5330 and the high word 1. Length is in 1/300
  // inch, half as many, and fits into one word.
  EXPECT_EQ(V(p.LineNum), lines & 0xFFFF);
  EXPECT_EQ(V(p.HiWordLineNum), lines >> 16);
  EXPECT_EQ(V(p.Length), (lines * 300 / 600) & 0xFFFF);
  EXPECT_EQ(V(p.HiWordLength), 0);
}

TEST_F(ScanRequest, FlatMultifeedAndPaperLength) {
  UseFlat();
  SetStringValue(s, OPT_ULTRASONIC, "Enable");
  // Without stopping, bit 0x400 goes with the sensor's 0x10; with stopping on, 0x8 takes its
  // place.
  EXPECT_EQ(V(Flat().ExtScanParam), 0x9000 | 0x10 | 0x400);
  s->val[OPT_STOP_SCANNING_AFTER_MULTIFEED].w = 1;
  EXPECT_EQ(V(Flat().ExtScanParam), 0x9000 | 0x10 | 0x8);
  SetStringValue(s, OPT_ULTRASONIC, "Disable");
  SetStringValue(s, OPT_ADDITIONAL_LENGTH_DETECTION, "Enable");
  SCANPARAMETER p = Flat();
  EXPECT_EQ(V(p.ExtScanParam), 0x9000 | 0x8);
  // Paper length is in units of 1/1200 inch: 2362 / 300 inches are 9448, plus one so that a page
  // of exactly this length is still below the limit.
  EXPECT_EQ(V(p.wPaperLength), static_cast<int>(2362 / 300.0 * 1200) + 1);
  s->val[OPT_ADDITIONAL_LENGTH_DETECTION_LENGTH].w = SANE_FIX(1);
  // An extra length replaces the added one: one inch more is 1200 units more.
  EXPECT_EQ(V(Flat().wPaperLength), static_cast<int>((2362 / 300.0 + 1) * 1200));
  // A length beyond the 16-bit word saturates instead of wrapping short.
  Window(10, 0, 110, 1500);
  // 1500 mm are about 59 inches, more than 70000 units, where the word ends at 65535.
  EXPECT_EQ(V(Flat().wPaperLength), 0xFFFF);
}

TEST_F(ScanRequest, FlatOverscanIsToldToTheDriver) {
  UseFlat();
  TuneScanLength = &RecordTune;
  s->val[OPT_AUTO_CROP_DESKEW].w = 1;
  s->bSupportVertOverScan = s->bSupportHorzOverScan = 1;
  s->hw->overscan_left_range.max = SANE_FIX(-2);
  Flat();
  // The order is top, bottom, left, right, with portions 1, 0, 2 and 3. The direction is 1 for a
  // positive length. The negative left edge gives 0 and passes its size, 47, without a sign.
  const std::vector<std::tuple<int, int, int>> expected = {{1, 118, 1}, {1, 70, 0}, {0, 47, 2}, {1, 94, 3}};
  EXPECT_EQ(g_tune_calls, expected);

  g_tune_calls.clear();
  s->bSupportHorzOverScan = 0;
  s->source_mode = KS_NORMAL;  // no overscan on the flatbed: zero lines
  Flat();
  // The two vertical edges are still reported, while the unsupported horizontal ones cause no call
  // at all.
  const std::vector<std::tuple<int, int, int>> flatbed = {{1, 0, 1}, {1, 0, 0}};
  EXPECT_EQ(g_tune_calls, flatbed);
}

TEST_F(ScanRequest, FlatRejectsAnEmptyWindow) {
  UseFlat();
  SCANPARAMETER p{};
  SANE_Status st = SANE_STATUS_GOOD;
  Window(10, 20, 10.5, 220);
  EXPECT_EQ(BuildScanParameter(s, &p, KS_GRAYSCALE, &st), 0);
  EXPECT_EQ(st, SANE_STATUS_INVAL);
  // Set back to GOOD, so the INVAL below can only come from the unknown mode and not from the
  // empty window before it.
  st = SANE_STATUS_GOOD;
  Window(10, 20, 110, 220);
  EXPECT_EQ(BuildScanParameter(s, &p, 7, &st), 0);
  EXPECT_EQ(st, SANE_STATUS_INVAL);
}

}  // namespace
