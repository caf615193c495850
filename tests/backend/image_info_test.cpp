// The page's image description from the scan request, the image library's
// input description made from it, and its update after a library call.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "backend_state.h"
#include "loading/lld_binding.h"
#include "option_test_handle.h"
#include "scan/transfer/image_info.h"

namespace {

// Fills a test handle's scan request and device abilities, then checks the descriptions derived
// from them. InitialImageInfo turns the request into an Image_Info, and InitialNiData combines
// that with the handle into the library's input record. UpdateImageInfo brings the Image_Info in
// line with what a library call returned and needs no handle. The global g_bNewKsApi decides which
// set of request and ability records is read, so each fixture test sets it first and TearDown puts
// it back to 1.
class ImageInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    s = MakeTestHandle();
    // These two ids end up in the Model text as hexadecimal, product before vendor: "0C0D1A2B".
    g_nVid = 0x1A2B;
    g_nPid = 0x0C0D;
  }
  void TearDown() override {
    FreeTestHandle(s);
    g_bNewKsApi = 1;
  }
  Kestova_Scanner* s = nullptr;
};

TEST_F(ImageInfoTest, ImageInfoComesFromTheRequestOfTheLoadedInterface) {
  g_bNewKsApi = 1;
  s->newScanParam.PixelNum = 2480;
  s->newScanParam.LineNum = 3508;
  s->newScanParam.BytesPerLine = 7440;
  s->newScanParam.BitsPerPixel = 24;
  s->newScanParam.XRes = 300;
  Image_Info info{};
  InitialImageInfo(s, &info);
  EXPECT_EQ(info.Width, 2480u);
  EXPECT_EQ(info.Height, 3508u);
  EXPECT_EQ(info.BytesPerLine, 7440u);
  EXPECT_EQ(info.BitsPerPixel, 24);
  EXPECT_EQ(info.Resolution, 300);

  g_bNewKsApi = 0;
  s->scanParam.PixelNum = 1700;
  s->scanParam.LineNum = 2200;
  s->scanParam.BitsPerPixel = 1;
  s->scanParam.XRes = 200;
  InitialImageInfo(s, &info);
  // The older request gives its length through width and depth, cut to whole bytes: 1700 / 8 =
  // 212.5 gives 212.
  EXPECT_EQ(info.BytesPerLine, 212u);  // 1700 bits
  EXPECT_EQ(info.Resolution, 200);
  // A null description must simply be ignored; the check is that the call returns.
  InitialImageInfo(s, nullptr);
}

TEST_F(ImageInfoTest, NiDataDescribesThePageForTheLibrary) {
  struct Case {
    int source;
    int front;
    WORD bits;
    BYTE scan_type, scan_mode, samples, background;
    WORD max_width;
  };
  DEVICEABILITY_VER200& a = s->newAbility;
  // The grey is weighted towards green, not a plain mean, which would be 150 here. Pure red
  // likewise gives 76 and not 85.
  a.FrontADFBackground_R = 100, a.FrontADFBackground_G = 150, a.FrontADFBackground_B = 200;  // grey 140
  a.RearADFBackground_R = 255, a.RearADFBackground_G = 0, a.RearADFBackground_B = 0;  // grey 76
  a.ADFMaxWidth = 2400;
  a.FlatbedMaxWidth = 2550;
  // Depths of 24, 8 and 1 bits become scan modes 4, 2 and 1. Duplex and merged sides share scan
  // type 2, the flatbed reports background 0, and the widths double for the page's 600 dots an
  // inch, as in 2550 to 5100.
  const Case cases[] = {
      {KS_NORMAL, 1, 24, 0, 4, 3, 0, 5100},       {KS_ADF, 1, 8, 1, 2, 1, 140, 4800},
      {KS_ADF_REAR, 0, 1, 3, 1, 1, 76, 4800},     {KS_ADF_DUPLEX, 1, 24, 2, 4, 3, 140, 4800},
      {KS_MERGE_TWO_SIDES, 1, 24, 2, 4, 3, 140, 4800},
  };
  g_bNewKsApi = 1;
  // The handle counts pages from 0 and the library from 1, so page 4 is reported as 5.
  s->page = 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    s->source_mode = c.source;
    s->bFrontScan = c.front;
    const Image_Info info{100, 50, 300, c.bits, 600};
    NIDATA ni;
    // The fill makes a field that was never written stand out, above all those expected to be 0,
    // such as OutMode.
    std::memset(&ni, 0xEE, sizeof ni);
    InitialNiData(s, &ni, &info);
    EXPECT_EQ(std::string(ni.Model, 8), "0C0D1A2B");
    EXPECT_EQ(ni.InImage.ScanType, c.scan_type);
    EXPECT_EQ(ni.InImage.CurPages, 5);
    EXPECT_EQ(ni.InImage.ScanMode, c.scan_mode);
    EXPECT_EQ(ni.InImage.SamplePerPixel, c.samples);
    EXPECT_EQ(ni.InImage.Pixel, 100u);
    EXPECT_EQ(ni.InImage.Line, 50u);
    EXPECT_EQ(ni.InImage.XRes, 600);
    EXPECT_EQ(ni.InImage.YRes, 600);
    EXPECT_EQ(ni.InImage.BytesPerLine, 300u);
    EXPECT_EQ(ni.InImage.BackgroundColor, c.background);
    EXPECT_EQ(ni.InImage.ScanTypeMaxWidth, c.max_width);
    EXPECT_EQ(ni.OutImage.OutMode, 0);
  }
}

// The newer ability record gives its widths in its base resolution: the
// same 8.5-inch feeder and 8-inch flatbed stated at 150, 300, 600 and 1200
// dots an inch are as many pixels wide at the page's resolution.
TEST_F(ImageInfoTest, MaximumWidthIsTheSameInchesWhateverTheBaseResolution) {
  g_bNewKsApi = 1;
  DEVICEABILITY_VER200& a = s->newAbility;
  for (WORD base : {150, 300, 600, 1200}) {
    SCOPED_TRACE(base);
    a.BaseRes = base;
    // At base 150 the feeder is 85 * 150 / 10 = 1275 pixels wide, and 1275 * 200 / 150 = 1700 at
    // the page's resolution. The flatbed gives 8 * 200 = 1600.
    a.ADFMaxWidth = 85 * base / 10;
    a.FlatbedMaxWidth = 8 * base;
    for (int source : {KS_ADF, KS_NORMAL}) {
      s->source_mode = source;
      const Image_Info info{100, 50, 100, 8, 200};
      NIDATA ni;
      InitialNiData(s, &ni, &info);
      EXPECT_EQ(ni.InImage.ScanTypeMaxWidth, source == KS_ADF ? 1700 : 1600);
    }
  }
}

TEST_F(ImageInfoTest, FlatInterfaceBackgroundAndWidth) {
  g_bNewKsApi = 0;
  s->scanParam.XRes = 150;
  s->ability_ex.ADFMaxWidth = 2400;
  s->ability_ex.FlatbedMaxWidth = 2600;
  struct Case {
    int source;
    BYTE device_background, background;
    WORD max_width;
  };
  // For the feeder only device value 2 gives a black background; 0 and 3 both give 255. The
  // flatbed gives 0 although its device value is also 0. Widths halve at 150 dots an inch, 2400 to
  // 1200.
  for (const Case c : {Case{KS_ADF, 0, 255, 1200}, Case{KS_ADF, 3, 255, 1200}, Case{KS_ADF, 2, 0, 1200},
                       Case{KS_NORMAL, 0, 0, 1300}}) {
    s->source_mode = c.source;
    s->ability_ex.bBackgroundColor = c.device_background;
    const Image_Info info{100, 50, 100, 8, 150};
    NIDATA ni;
    InitialNiData(s, &ni, &info);
    EXPECT_EQ(ni.InImage.BackgroundColor, c.background);
    EXPECT_EQ(ni.InImage.ScanTypeMaxWidth, c.max_width);
  }
}

TEST(UpdateImageInfo, OutputModeSetsDepthAndLineLength) {
  struct Case {
    int mode;
    DWORD bpl_in, width, height;
    DWORD width_out, height_out, bpl_out;
    WORD bits;
  };
  // A 0 for width or height keeps the old value, and a 0 line length is computed: 101 * 3 = 303 in
  // colour, (101 + 7) / 8 = 13 at one bit. A given length such as 16 is taken as it is.
  const Case cases[] = {
      {4, 0, 101, 60, 101, 60, 303, 24}, {2, 0, 101, 0, 101, 50, 101, 8}, {1, 0, 101, 60, 101, 60, 13, 1},
      {1, 16, 101, 60, 101, 60, 16, 1},  {4, 0, 0, 0, 80, 50, 240, 24},
  };
  for (const Case& c : cases) {
    Image_Info info{80, 50, 80, 8, 300};
    UpdateImageInfo(c.mode, c.bpl_in, c.width, c.height, &info);
    EXPECT_EQ(info.Width, c.width_out);
    EXPECT_EQ(info.Height, c.height_out);
    EXPECT_EQ(info.BytesPerLine, c.bpl_out);
    EXPECT_EQ(info.BitsPerPixel, c.bits);
    EXPECT_EQ(info.Resolution, 300);
  }
}

}  // namespace
