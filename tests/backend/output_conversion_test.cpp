// The conversion of a prepared page into the images the frontend reads:
// owed output types, grey and black-and-white with and without the image
// library, software gamma, mirror and invert, colour matching, automatic
// colour detection, the split and the checks on the result.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "backend_state.h"
#include "frontend/backend_entry.h"
#include "loading/colour_library_binding.h"
#include "loading/image_library_binding.h"
#include "output/color_match.h"
#include "output/color_match_curves.h"
#include "output/edge_output.h"
#include "output/output_conversion.h"
#include "output/owed_tables.h"
#include "output/split_image.h"
#include "option_test_handle.h"
#include "output_page_fixture.h"
#include "scan/worker/scan_buffers.h"
#include "scan/worker/scan_state.h"

namespace {

// A colour page: the left half black, the right half white, one line of
// eight pixels per row.
std::vector<BYTE> HalfBlackColourPage(DWORD width, DWORD height) {
  // Three bytes a pixel; the first factor is widened so that the product is not computed in 32
  // bits.
  std::vector<BYTE> v(uint64_t{width} * height * 3, 0);
  for (DWORD y = 0; y < height; ++y)
    for (DWORD x = width / 2; x < width; ++x)
      for (int c = 0; c < 3; ++c) v[(uint64_t{y} * width + x) * 3 + c] = 255;
  return v;
}

// Adds the two steps the tests share: convert the page with a given set of owed images, then read
// the result as the frontend would. Image() relies on the size and buffer the last conversion left
// in the handle, so it has to follow one.
class OutputConversion : public OutputPage {
 protected:
  // The mask asks for the page in its scanned type with 0x04, for grey with 0x02 and for black and
  // white with 0x01. Prepare() comes before each conversion, so a test can convert the same page
  // again with another mask.
  SANE_Status Convert(BYTE owed) {
    s->bRemainOutputMode = owed;
    Prepare();
    return ConvertOutputImage(s);
  }
  // What sane_read hands out: the image's bytes through the tables the
  // image may still owe them.
  std::vector<BYTE> Image() const {
    std::vector<BYTE> out(s->window_remain_size);
    CopyOutImageBytes(s, 0, s->ip_buffer.pBuffer, out.data(), out.size());
    return out;
  }
};

// The mask is set once and each round takes its highest bit: 0x07 gives colour and leaves 0x03,
// grey leaves 0x01, black and white leaves 0. Convert() would write the mask anew each time, so
// the loop calls the two steps itself.
TEST_F(OutputConversion, MultistreamPageGivesColourGreyAndBlackAndWhite) {
  SetPage(8, 2, 24, HalfBlackColourPage(8, 2));
  s->bRemainOutputMode = 0x07;
  const unsigned pages = s->job_scan_page;
  struct Expected {
    SANE_Frame format;
    int depth, bytes_per_line;
    BYTE left_over;
  };
  for (const Expected& e : {Expected{SANE_FRAME_RGB, 8, 24, 0x03}, Expected{SANE_FRAME_GRAY, 8, 8, 0x01},
                            Expected{SANE_FRAME_GRAY, 1, 1, 0x00}}) {
    Prepare();
    ASSERT_EQ(ConvertOutputImage(s), SANE_STATUS_GOOD);
    EXPECT_EQ(s->params_after_ip.format, e.format);
    EXPECT_EQ(s->params_after_ip.depth, e.depth);
    EXPECT_EQ(s->params_after_ip.bytes_per_line, e.bytes_per_line);
    EXPECT_EQ(s->params_after_ip.pixels_per_line, 8);
    EXPECT_EQ(s->params_after_ip.lines, 2);
    EXPECT_EQ(s->bRemainOutputMode, e.left_over);
    // Two lines each: 48 bytes of colour, 16 of grey, then 2 of packed bits.
    EXPECT_EQ(s->window_remain_size, 2u * e.bytes_per_line);
  }
  // Every image handed out counts as a page, although all three come from one sheet side.
  EXPECT_EQ(s->job_scan_page, pages + 3);
  // Black is a set bit in the frontend's black-and-white image.
  EXPECT_EQ(Image(), (std::vector<BYTE>{0xF0, 0xF0}));
}

TEST_F(OutputConversion, OwnGreyAndBlackAndWhiteWhenTheLibraryLacksTheFunctions) {
  // The library offers the features but binds none of the functions.
  SetAllFeatures(1);
  SetPage(8, 1, 24, {10, 0, 0, 10, 0, 0, 10, 0, 0, 10, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                     200, 200, 200});
  ASSERT_EQ(Convert(0x02), SANE_STATUS_GOOD);
  // Red 10 alone becomes grey 3, while equal channels keep their value, so 200 stays 200.
  EXPECT_EQ(Image(), (std::vector<BYTE>{3, 3, 3, 3, 255, 255, 255, 200}));
  ASSERT_EQ(Convert(0x01), SANE_STATUS_GOOD);
  EXPECT_EQ(s->params_after_ip.depth, 1);
  // The four pixels of grey 3 set the high bits and the four bright ones, 200 included, leave
  // theirs clear: 11110000.
  EXPECT_EQ(Image(), (std::vector<BYTE>{0xF0}));
}

// A library that makes every grey pixel 77 and every black-and-white byte 0xA5.
NIDATA g_seen;
// The caller supplies the destination through dst; the fake fills one byte a pixel and allocates
// nothing. It reports mode and size in OutImage, and success both in the status and in the return
// value.
long FakeGrayQuality(void*, void** dst, NIDATA* ni, void*, long* status) {
  g_seen = *ni;
  const DWORD w = ni->InImage.Pixel, h = ni->InImage.Line;
  std::memset(*dst, 77, uint64_t{w} * h);
  ni->OutImage.OutMode = 2;
  ni->OutImage.ImageWidth = w;
  ni->OutImage.ImageHeight = h;
  *status = 0;
  return 0;
}
long FakeThreshold(void*, void** dst, NIDATA* ni, void*, long* status) {
  g_seen = *ni;
  const DWORD w = ni->InImage.Pixel, h = ni->InImage.Line;
  // Lines round up to whole bytes: 16 pixels take 2, so the two lines of the test take 4.
  std::memset(*dst, 0xA5, uint64_t{(w + 7) / 8} * h);
  ni->OutImage.OutMode = 1;
  ni->OutImage.ImageWidth = w;
  ni->OutImage.ImageHeight = h;
  ni->OutImage.BW.BytesPerLine = static_cast<WORD>((w + 7) / 8);
  *status = 0;
  return 0;
}
// Fails in both ways at once, by return value and by status, so the test can tell which of the two
// the conversion passes on.
long FailingWithStatus(void*, void**, NIDATA*, void*, long* status) {
  *status = SANE_STATUS_NO_MEM;
  return -1;
}

TEST_F(OutputConversion, LibraryGreyAndThresholdWhenOffered) {
  SetAllFeatures(1);
  g_GrayQuality = FakeGrayQuality;
  g_lThreshold = FakeThreshold;
  s->adv_setting.Gray.GrayQuality = 1;
  s->adv_setting.BW.Binarization = 0;
  s->adv_setting.BW.Sensitivity = 0;
  SetPage(16, 2, 24, HalfBlackColourPage(16, 2));
  ASSERT_EQ(Convert(0x02), SANE_STATUS_GOOD);
  // The unary plus hands EXPECT_EQ a temporary value instead of a reference into the record.
  EXPECT_EQ(+g_seen.OutImage.Gray.Mode, 1);
  EXPECT_EQ(Image(), std::vector<BYTE>(32, 77));
  EXPECT_EQ(s->params_after_ip.bytes_per_line, 16);
  ASSERT_EQ(Convert(0x01), SANE_STATUS_GOOD);
  // A sensitivity out of the range 1..30 becomes 20 for the rest of the job.
  EXPECT_EQ(+g_seen.OutImage.BW.DyThreshold, 20);
  EXPECT_EQ(s->adv_setting.BW.Sensitivity, 20);
  // The library's bits come out inverted, as a set bit is black for the frontend: 0xA5 becomes
  // 0x5A.
  EXPECT_EQ(Image(), std::vector<BYTE>(4, 0x5A));
  EXPECT_EQ(s->params_after_ip.bytes_per_line, 2);
}

// The library's own status reaches the caller in place of a general error, and the scanning flag
// is cleared with it.
TEST_F(OutputConversion, LibraryFailureWithAStatusEndsTheJob) {
  SetAllFeatures(1);
  g_GrayQuality = FailingWithStatus;
  SetPage(8, 1, 24, HalfBlackColourPage(8, 1));
  EXPECT_EQ(Convert(0x02), SANE_STATUS_NO_MEM);
  EXPECT_FALSE(s->scanning);
}

// Table 0 serves grey, tables 1 to 3 serve red, green and blue. All four differ, so a channel sent
// through the wrong table shows in the result.
TEST_F(OutputConversion, SoftwareGammaOnlyWhenTheDeviceScannedLinearly) {
  for (int i = 0; i < 256; ++i) {
    s->GammaTable_bak[0][i] = static_cast<BYTE>(i / 2);
    s->GammaTable_bak[1][i] = static_cast<BYTE>(255 - i);
    s->GammaTable_bak[2][i] = static_cast<BYTE>(i / 4);
    s->GammaTable_bak[3][i] = 7;
  }
  SetPage(2, 1, 24, {100, 100, 100, 200, 200, 200});
  // The tables are filled but the linear-scan flag has not been set yet, so the bytes pass
  // unchanged.
  ASSERT_EQ(Convert(0x04), SANE_STATUS_GOOD);
  EXPECT_EQ(Image(), (std::vector<BYTE>{100, 100, 100, 200, 200, 200}));
  g_bSetGamma10 = 1;
  ASSERT_EQ(Convert(0x04), SANE_STATUS_GOOD);
  // 100 gives 255 - 100 = 155, 100 / 4 = 25 and 7; 200 gives 55, 50 and 7.
  EXPECT_EQ(Image(), (std::vector<BYTE>{155, 25, 7, 55, 50, 7}));
  // A grey page goes through table 0 alone, which halves each value: 250 becomes 125.
  SetPage(3, 1, 8, {10, 100, 250});
  ASSERT_EQ(Convert(0x04), SANE_STATUS_GOOD);
  EXPECT_EQ(Image(), (std::vector<BYTE>{5, 50, 125}));
}

TEST_F(OutputConversion, MirrorAndInvertByTheOptions) {
  SetPage(4, 1, 8, {1, 2, 3, 4});
  s->val[OPT_MIRROR].w = SANE_TRUE;
  ASSERT_EQ(Convert(0x04), SANE_STATUS_GOOD);
  EXPECT_EQ(Image(), (std::vector<BYTE>{4, 3, 2, 1}));
  // Mirroring is switched off again so that inversion is seen alone: each byte v becomes 255 - v.
  s->val[OPT_MIRROR].w = SANE_FALSE;
  s->val[OPT_INVERT].w = SANE_TRUE;
  ASSERT_EQ(Convert(0x04), SANE_STATUS_GOOD);
  EXPECT_EQ(Image(), (std::vector<BYTE>{254, 253, 252, 251}));
}

// One curve serves all three channels. It pushes dark values down and brighter ones up: 10 falls
// to 1, 160 rises to 234 and 200 already reaches 255.
TEST_F(OutputConversion, DocumentColourMatchUsesTheTextCurve) {
  s->adv_setting.Color.ColorMatch = KS_COLOR_MATCH_DOCUMENT;
  SetPage(2, 1, 24, {0, 10, 97, 127, 160, 200});
  ASSERT_EQ(Convert(0x04), SANE_STATUS_GOOD);
  EXPECT_EQ(Image(), (std::vector<BYTE>{0, 1, 98, 170, 234, 255}));
}

// The "Document" curve and then the software gamma, with three different
// channel tables, as two plain passes of the test's own; the rear page of a
// "Fanfold" job is turned in between (rows and pixels reversed).
std::vector<BYTE> CurveThenGamma(std::vector<BYTE> v, DWORD width, DWORD bpl, bool turned,
                                 const BYTE (&gamma)[4][256]) {
  // v is a copy, so the caller's page stays as it was. The curve covers every byte, also those
  // after the last whole pixel of a line.
  for (BYTE& b : v) b = kDocumentCurve[b];
  if (turned) {
    // Whole lines swapped, then the pixels of each line reversed.
    const size_t rows = v.size() / bpl;
    std::vector<BYTE> t(v);
    for (size_t y = 0; y < rows; ++y) {
      // Bytes after the last whole pixel move with their line but stay at its end. With width 5
      // and 17 bytes a line, the next loop reverses the pixels in bytes 0 to 14, and bytes 15 and
      // 16 remain as copied here.
      std::copy(v.begin() + (rows - 1 - y) * bpl, v.begin() + (rows - y) * bpl, t.begin() + y * bpl);
      for (DWORD x = 0; x < width; ++x)
        for (int c = 0; c < 3; ++c) t[y * bpl + x * 3 + c] = v[(rows - 1 - y) * bpl + (width - 1 - x) * 3 + c];
    }
    v = t;
  }
  // Channels are counted from the start of the page, not of each line: with 17-byte lines the
  // second line begins at byte 17, which takes the third channel's table. A remainder of under
  // three bytes gets the curve only, such as bytes 15 and 16 of a single 17-byte line. The bound
  // is written as j + 2 because size() - 2 would wrap round on an empty page.
  for (size_t j = 0; j + 2 < v.size(); j += 3)
    for (int c = 0; c < 3; ++c) v[j + c] = gamma[1 + c][v[j + c]];
  return v;
}

// Whatever way the backend combines curve, turn and gamma, its bytes must equal those of the plain
// passes above.
TEST_F(OutputConversion, DocumentCurveAndSoftwareGammaGiveBothPassesBytes) {
  for (int i = 0; i < 256; ++i) {
    s->GammaTable_bak[1][i] = static_cast<BYTE>(255 - i);
    s->GammaTable_bak[2][i] = static_cast<BYTE>(i / 3 + 40);
    // The cast keeps the low byte: 100 * 7 = 700 is stored as 188.
    s->GammaTable_bak[3][i] = static_cast<BYTE>(i * 7);
  }
  g_bSetGamma10 = 1;
  s->adv_setting.Color.ColorMatch = KS_COLOR_MATCH_DOCUMENT;
  // A page is turned only when duplex, "Fanfold" and the rear side come together. The first two
  // are fixed here; each case chooses the side.
  s->source_mode = KS_ADF_DUPLEX;
  s->adv_setting.FlipSide = 1;  // "Fanfold"
  struct Case {
    int channels_alike;  // 1: one table for all three channels
    bool rear;
    DWORD width, height, bpl;  // a line longer than its pixels leaves a partial pixel at the end
  };
  for (const Case& c : {Case{0, false, 86, 3, 258}, Case{0, true, 86, 3, 258}, Case{1, true, 43, 2, 129}, Case{0, true, 5, 3, 17},
                        Case{0, false, 5, 1, 17}, Case{1, false, 5, 1, 17}}) {
    if (c.channels_alike)
      for (int n = 2; n < 4; ++n) std::memcpy(s->GammaTable_bak[n], s->GammaTable_bak[1], 256);
    s->bFrontScan = c.rear ? 0 : 1;
    const size_t size = size_t{c.bpl} * c.height;
    std::vector<BYTE> page(size);
    // 89 is odd, so the first 256 bytes of a page are all different.
    for (size_t i = 0; i < size; ++i) page[i] = static_cast<BYTE>(i * 89 + 3);  // every value
    std::vector<BYTE> padded(page);
    // SetPage takes no line length, so the page is set one pixel wider than wanted, and the true
    // width, line length and size are written over it afterwards. The extra pixel makes room for
    // the longer line: 6 pixels give 18 bytes where 17 are needed.
    padded.resize(size_t{c.width + 1} * 3 * c.height);
    SetPage(c.width + 1, c.height, 24, padded);
    s->raw_info.Width = c.width;
    s->raw_info.BytesPerLine = c.bpl;
    s->driver_buffer.dwDataSize = size;
    ASSERT_EQ(Convert(0x04), SANE_STATUS_GOOD);
    EXPECT_EQ(Image(), CurveThenGamma(page, c.width, c.bpl, c.rear, s->GammaTable_bak))
        << "width " << c.width << ", line " << c.bpl << (c.rear ? ", rear" : "");
    FreeDriverBuffer(s);
    FreeIPBuffer(s);
  }
}

// The colour library's calls as they arrive.
std::vector<std::string> g_icc_calls;
uint32_t FakeSetProfile(const char* path, const char*, uint32_t intent, uint32_t, uint32_t space) {
  g_icc_calls.push_back(std::string("profile ") + path + " " + std::to_string(intent) + " " + std::to_string(space));
  return space;
}
int32_t FakeSetIntent(uint32_t, uint32_t, uint32_t) { return 0; }
int32_t FakeAdjust(double, double, double, const uint8_t* r, const uint8_t*, const uint8_t*, uint32_t n) {
  // The second entry of the first table is enough to tell the two adjustments apart: 6 for photo,
  // 0 for mix.
  g_icc_calls.push_back("adjust " + std::to_string(r[1]) + " " + std::to_string(n));
  return 0;
}
// Leaves the pixels alone; the log shows how many were passed and whether source and destination
// are the same buffer.
int32_t FakeConvert(const uint8_t* src, uint8_t* dst, uint32_t pixels) {
  g_icc_calls.push_back("line " + std::to_string(pixels) + (src == dst ? " in place" : ""));
  return 0;
}

// Binds the four colour library calls to the fakes, so the tests read the call log instead of
// pixels. The bindings are global and would outlast the test, which is why TearDown clears them.
class ColourLibraryMatch : public OutputConversion {
 protected:
  void SetUp() override {
    // Runs first, because the lines below write through the handle.
    OutputConversion::SetUp();
    g_icc_calls.clear();
    KS_Icc_SetProfile = FakeSetProfile;
    KS_Icc_SetIntent = FakeSetIntent;
    KS_Icc_Adjust = FakeAdjust;
    KS_Icc_Convert2 = FakeConvert;
    std::strcpy(s->szModelName, "ZOD50");
    SetPage(3, 2, 24, std::vector<BYTE>(18, 90));
  }
  void TearDown() override {
    ClearColorMatchBindings();
    OutputConversion::TearDown();
  }
};

// Each conversion makes one profile call, one adjustment and then one call for each of the two
// lines. Comparing the whole list fixes the order as well, and that lines are converted in place.
TEST_F(ColourLibraryMatch, PhotoAndMixConvertEveryLineThroughTheModelsProfile) {
  s->adv_setting.Color.ColorMatch = KS_COLOR_MATCH_PHOTO;
  ASSERT_EQ(Convert(0x04), SANE_STATUS_GOOD);
  s->adv_setting.Color.ColorMatch = KS_COLOR_MATCH_MIX;
  s->source_mode = KS_ADF_DUPLEX;
  s->bFrontScan = 0;  // no rear profile is installed: the front one serves
  ASSERT_EQ(Convert(0x04), SANE_STATUS_GOOD);
  const std::vector<std::string> expected = {
      "profile /usr/share/color/icc/kestova_ds/ZOD50.icc 0 34", "adjust 6 256", "line 3 in place",
      "line 3 in place", "profile /usr/share/color/icc/kestova_ds/ZOD50.icc 3 36", "adjust 0 256",
      "line 3 in place", "line 3 in place"};
  EXPECT_EQ(g_icc_calls, expected);
}

// With a slash in the name, or two dots as the whole name, the page still converts with a good
// status but the colour library is not called even once.
TEST_F(ColourLibraryMatch, ModelNameThatLeavesTheProfileFolderIsNotUsed) {
  s->adv_setting.Color.ColorMatch = KS_COLOR_MATCH_PHOTO;
  for (const char* model : {"../../../tmp/x", "sub/ZOD50", ".."}) {
    std::strcpy(s->szModelName, model);
    ASSERT_EQ(Convert(0x04), SANE_STATUS_GOOD) << model;
  }
  EXPECT_TRUE(g_icc_calls.empty());
}

TEST(IccProfilePath, BuiltWithinItsBuffer) {
  char path[256];
  ASSERT_TRUE(BuildIccProfilePath(path, sizeof path, "/usr/share/color/icc", "ZOD50", true));
  EXPECT_STREQ(path, "/usr/share/color/icc/kestova_ds/ZOD50R.icc");
  // The full path has 41 characters and needs 42 bytes with its terminating zero, so a size of 40
  // is refused and the path is not cut short.
  EXPECT_FALSE(BuildIccProfilePath(path, 40, "/usr/share/color/icc", "ZOD50", false));
  // An empty or null model name gives no path either.
  EXPECT_FALSE(BuildIccProfilePath(path, sizeof path, "/usr/share/color/icc", "", false));
  EXPECT_FALSE(BuildIccProfilePath(path, sizeof path, "/usr/share/color/icc", nullptr, false));
}

// Returns 0 together with status -1001. The conversion takes this pair as the finding that the
// page has no colour, not as a failure, so the next test still expects a good status.
long NotColour(void*, void**, NIDATA* ni, void*, long* status) {
  g_seen = *ni;
  *status = -1001;
  return 0;
}

TEST_F(OutputConversion, PageFoundWithoutColourIsHandedOutAsBlackAndWhite) {
  g_AutoColorDetection = NotColour;
  s->adv_setting.FrontAutoColorDetection = 1;
  s->val[OPT_AUTO_COLOR_FRONT_SENSITIVITY].w = 150;
  SetPage(8, 1, 24, HalfBlackColourPage(8, 1));
  // The page's own type is asked for, yet the finding overrides it: the colour page comes out with
  // one bit a pixel and nothing remains owed.
  ASSERT_EQ(Convert(0x04), SANE_STATUS_GOOD);
  // The option value of 150 reaches the library as 99.
  EXPECT_EQ(+g_seen.OutImage.ACThreshold, 99);
  EXPECT_EQ(s->params_after_ip.depth, 1);
  EXPECT_EQ(s->bRemainOutputMode, 0);
  EXPECT_EQ(Image(), (std::vector<BYTE>{0xF0}));
}

// A one-bit page stays one-bit even when grey is owed. The owed bit must still be cleared, or the
// same page would be due again.
TEST_F(OutputConversion, GreyOwedFromALineartPageIsServedOnce) {
  SetPage(8, 1, 1, {0x0F});
  ASSERT_EQ(Convert(0x02), SANE_STATUS_GOOD);
  EXPECT_EQ(s->bRemainOutputMode, 0);
  EXPECT_EQ(s->params_after_ip.depth, 1);
}

TEST_F(OutputConversion, EmptyResultEndsTheJob) {
  SetPage(8, 1, 8, std::vector<BYTE>(8, 1));
  s->adv_setting.SplitImage = KS_SPLIT_HORIZONTAL;  // one line: no half left
  // An image without lines is reported as an error, and the job ends just as it does after a
  // library failure.
  EXPECT_EQ(Convert(0x04), SANE_STATUS_INVAL);
  EXPECT_FALSE(s->scanning);
}

TEST_F(OutputConversion, ExtendedLineartKeepsItsPartByteLines) {
  SetPage(13, 3, 1, std::vector<BYTE>(6, 0));
  Prepare();
  // A 1-bit image 13 pixels wide has 2-byte lines: 3 lines take 6 bytes.
  s->imageInfo = {29, 19, 4, 1, 300};
  // 29 pixels of one bit round up to 4 bytes a line, and 19 lines make 76. Dropping the part byte
  // would give 3 * 19 = 57 and lose the end of the image.
  BYTE* extended = static_cast<BYTE*>(std::malloc(76));
  std::memset(extended, 0x5A, 76);
  ASSERT_EQ(UpdateIpBufferWithImageInfo(s, extended), SANE_STATUS_GOOD);
  EXPECT_EQ(s->ip_buffer.dwDataSize, 76u);
  ASSERT_GE(s->ip_buffer.dwBufferSize, 76u);
  // The last byte shows that the image arrived in full, in a buffer that had to hold far more than
  // the 6 bytes of the page.
  EXPECT_EQ(s->ip_buffer.pBuffer[75], 0x5A);
  // The prepared page stays for the further outputs of the page.
  EXPECT_EQ(s->driver_buffer.dwBufferSize, 6u);
}

// Turning reverses both rows and pixels, so 1 2 / 3 4 becomes 4 3 / 2 1. The page is the rear side
// both times; only the FlipSide setting changes.
TEST_F(OutputConversion, DuplexRearPageIsTurnedForFanfoldOnly) {
  SetPage(2, 2, 8, {1, 2, 3, 4});
  s->source_mode = KS_ADF_DUPLEX;
  s->bFrontScan = 0;
  s->adv_setting.FlipSide = 0;  // "Book"
  ASSERT_EQ(Convert(0x04), SANE_STATUS_GOOD);
  EXPECT_EQ(Image(), (std::vector<BYTE>{1, 2, 3, 4}));
  s->adv_setting.FlipSide = 1;  // "Fanfold"
  ASSERT_EQ(Convert(0x04), SANE_STATUS_GOOD);
  EXPECT_EQ(Image(), (std::vector<BYTE>{4, 3, 2, 1}));
}

// Keeps mode and size and writes no pixels, so its test checks the request and the geometry but
// not the image bytes.
long FakeEdgeCleanup(void*, void**, NIDATA* ni, void*, long* status) {
  g_seen = *ni;
  ni->OutImage.OutMode = ni->InImage.ScanMode;
  ni->OutImage.ImageWidth = ni->InImage.Pixel;
  ni->OutImage.ImageHeight = ni->InImage.Line;
  *status = 0;
  return 0;
}

TEST_F(OutputConversion, EdgeCleanupFillsABorderGivenInMillimetres) {
  g_EdgeCleanup = FakeEdgeCleanup;
  s->adv_setting.EdgeCleanup = 1;
  s->adv_setting.EdgeExtend = 0;
  s->adv_setting.EdgeFillColor = 255;
  s->adv_setting.EdgeFillRange = 2.54;
  SetPage(4, 2, 8, std::vector<BYTE>(8, 3), 300);
  ASSERT_EQ(Convert(0x04), SANE_STATUS_GOOD);
  // 2.54 mm is a tenth of an inch, which is 30 pixels at 300 dots an inch.
  EXPECT_EQ(+g_seen.OutImage.Edge.Left, 30);
  EXPECT_EQ(+g_seen.OutImage.Edge.Bottom, 30);
  EXPECT_EQ(+g_seen.OutImage.Color.BackgroundColorG, 255);
  EXPECT_EQ(s->params_after_ip.pixels_per_line, 4);
  EXPECT_EQ(s->params_after_ip.lines, 2);
}

// Both sides shrink by 200 / 300: 6 pixels become 4 and 3 lines become 2. The image record must
// then carry the new resolution too.
TEST_F(OutputConversion, PageIsScaledToTheAskedResolution) {
  SetPage(6, 3, 8, std::vector<BYTE>(18, 40), 300);
  s->nRealRes = 200;
  ASSERT_EQ(Convert(0x04), SANE_STATUS_GOOD);
  EXPECT_EQ(s->params_after_ip.pixels_per_line, 4);
  EXPECT_EQ(s->params_after_ip.lines, 2);
  EXPECT_EQ(s->imageInfo.Resolution, 200);
}

// Doubling both sides makes 8 by 4 pixels of three bytes, 96 in all, from a page of 24. A buffer
// sized for the scanned page would be too small.
TEST_F(OutputConversion, EnlargedPageGetsABufferLargeEnough) {
  SetPage(4, 2, 24, std::vector<BYTE>(24, 200), 300);
  s->nRealRes = 600;
  ASSERT_EQ(Convert(0x04), SANE_STATUS_GOOD);
  EXPECT_EQ(s->params_after_ip.pixels_per_line, 8);
  EXPECT_EQ(s->params_after_ip.lines, 4);
  EXPECT_EQ(s->window_remain_size, 96u);
  ASSERT_GE(s->ip_buffer.dwBufferSize, 96u);
  // The page has one value throughout, so the expected bytes do not depend on how new pixels are
  // interpolated.
  EXPECT_EQ(Image(), std::vector<BYTE>(96, 200));
}

// After a vertical split of 2000 pixels the frontend has to be told 1000 pixels and 3000 bytes a
// line. Values taken from the page as scanned would make it read lines of twice the length.
TEST_F(OutputConversion, FrontendSeesTheProcessedGeometryWhileScanning) {
  SetPage(2000, 3, 24, std::vector<BYTE>(18000, 9));
  s->adv_setting.SplitImage = KS_SPLIT_VERTICAL;
  ASSERT_EQ(Convert(0x04), SANE_STATUS_GOOD);
  SANE_Parameters p = {};
  ASSERT_EQ(sane_kestova_ds_get_parameters(s, &p), SANE_STATUS_GOOD);
  EXPECT_EQ(p.pixels_per_line, 1000);
  EXPECT_EQ(p.bytes_per_line, 3000);
  EXPECT_EQ(p.lines, 3);
  EXPECT_EQ(p.format, SANE_FRAME_RGB);
  EXPECT_TRUE(p.last_frame);
}

}  // namespace
