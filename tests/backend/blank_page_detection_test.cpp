// BlankPageDetection of the stand-in image library: detail -1003 for a
// blank page, by the share of dark pixels or by the size of its content.
#include <random>

#include "imaging_processing_fixture.h"
#include "pv/pv_wrappers.h"

namespace {

constexpr long kBlank = -1003;
enum : BYTE { kByThreshold = 0, kByImageSize = 1 };

long Detect(TestPage& page, BYTE mode, BYTE threshold, DWORD size) {
  long status = 1;
  EXPECT_EQ(PV_BlankPageDetection(page.bytes.data(), &page.ni, mode, threshold, size, &status), 0);
  return status;
}

TEST_F(ImagingProcessing, BlankPageByTheShareOfDarkPixels) {
  struct Row {
    const char* name;
    int bits;
    void (*mark)(TestPage&);
    BYTE threshold;
    long want;
  };
  // 200 x 100 pixels; the measured inside is 180 x 90 = 16200 pixels.
  const Row rows[] = {
      {"white", 8, [](TestPage&) {}, 50, kBlank},
      {"white colour", 24, [](TestPage&) {}, 50, kBlank},
      {"white, 1 bit", 1, [](TestPage&) {}, 50, kBlank},
      {"a line of text", 8, [](TestPage& p) { p.FillRect(20, 40, 180, 45, 20); }, 50, 0},
      {"a line of text, 1 bit", 1, [](TestPage& p) { p.FillRect(20, 40, 180, 45, 0); }, 50, 0},
      {"a speck of 64 pixels (0.4 %)", 8, [](TestPage& p) { p.FillRect(50, 50, 58, 58, 0); }, 50, kBlank},
      {"the same speck, threshold 30", 8, [](TestPage& p) { p.FillRect(50, 50, 58, 58, 0); }, 30, 0},
      {"threshold 0 and one dark pixel", 8, [](TestPage& p) { p.SetLevel(100, 50, 0); }, 0, 0},
      {"threshold 0 and no dark pixel", 8, [](TestPage&) {}, 0, kBlank},
      {"dark edges around the sheet", 8,
       [](TestPage& p) {
         p.FillRect(0, 0, 200, 4, 0);
         p.FillRect(0, 96, 200, 100, 0);
         p.FillRect(0, 0, 9, 100, 0);
       },
       50, kBlank},
      {"light grey paper", 24, [](TestPage& p) { p.FillRectRgb(0, 0, 200, 100, 200, 190, 150); }, 50, kBlank},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TestPage page(row.bits, 200, 100, 255);
    row.mark(page);
    EXPECT_EQ(Detect(page, kByThreshold, row.threshold, 0), row.want);
  }
}

TEST_F(ImagingProcessing, BlankPageByTheSizeOfItsContent) {
  TestPage white(8, 256, 256, 255);
  TestPage busy(8, 256, 256, 255);
  TestPage tinted(24, 256, 256, 255);
  std::mt19937 noise(7);
  for (uint32_t y = 0; y < busy.height; ++y)
    for (uint32_t x = 0; x < busy.width; ++x) {
      busy.SetLevel(x, y, static_cast<BYTE>(noise()));
      const BYTE n = static_cast<BYTE>(noise() % 21);
      tinted.FillRectRgb(x, y, x + 1, y + 1, 190 + n, 180 + n, 140 + n);
    }
  // Noise all over takes far more than 3 KB; bare paper, white or tinted
  // and grainy, nothing at all, below even the smallest reference.
  EXPECT_EQ(Detect(busy, kByImageSize, 0, 3072), 0);
  EXPECT_EQ(Detect(white, kByImageSize, 0, 103), kBlank);
  EXPECT_EQ(Detect(tinted, kByImageSize, 0, 103), kBlank);
  TestPage white_bw(1, 256, 256, 255);
  EXPECT_EQ(Detect(white_bw, kByImageSize, 0, 103), kBlank);
  // The measure is made at 300 dpi; a page that claims 1 dpi is taken as
  // 37, not blown up three hundred times.
  busy.ni.InImage.XRes = busy.ni.InImage.YRes = 1;
  EXPECT_EQ(Detect(busy, kByImageSize, 0, 3072), 0);
}

TEST_F(ImagingProcessing, BlankPageDetectionRefusesAPageItCannotRead) {
  TestPage page(8, 16, 16, 255);
  page.ni.InImage.BytesPerLine = 15;
  long status = 0;
  EXPECT_LT(PV_BlankPageDetection(page.bytes.data(), &page.ni, kByThreshold, 50, 0, &status), 0);
  EXPECT_NE(status, kBlank);
}

}  // namespace
