// AutoColorDetection of the stand-in image library: detail -1001 for a
// page that is not colour.
#include "imaging_processing_fixture.h"
#include "pv/pv_wrappers.h"

namespace {

constexpr long kNotColour = -1001;
enum : BYTE { kPaperCounts = 0, kIgnorePaperColour = 1 };

// Returns the detail status, which carries the verdict; the call itself must return 0 for colour
// and other pages alike. Status starts at 1, a value no test expects, so a call that never writes
// it is noticed.
long Detect(TestPage& page, BYTE sensitivity, BYTE mode) {
  long status = 1;
  EXPECT_EQ(PV_AutoColorDetection(page.bytes.data(), nullptr, &page.ni, sensitivity, mode, &status), 0);
  return status;
}

TEST_F(ImagingProcessing, AutoColorDetectionTellsColourPages) {
  // Each mark is drawn on a white page of 10,000 pixels, which gives the shares in the names: 20 x
  // 10 is 200 pixels or 2 %, and 30 x 1 is 30 pixels or 0.3 %. Rows that repeat a mark change only
  // the sensitivity, to show that it alone turns the verdict.
  struct Row {
    const char* name;
    void (*mark)(TestPage&);
    BYTE sensitivity, mode;
    long want;
  };
  // 100 x 100 pixels.
  const Row rows[] = {
      {"grey text on white", [](TestPage& p) { p.FillRect(10, 10, 90, 30, 40); }, 50, kPaperCounts, kNotColour},
      {"a red block of 2 %", [](TestPage& p) { p.FillRectRgb(10, 10, 30, 20, 200, 30, 30); }, 50, kPaperCounts, 0},
      {"slightly tinted grey", [](TestPage& p) { p.FillRectRgb(0, 0, 100, 100, 130, 120, 110); }, 50, kPaperCounts,
       kNotColour},
      {"a red mark of 0.3 %, sensitivity 50",
       [](TestPage& p) { p.FillRectRgb(10, 10, 40, 11, 200, 30, 30); }, 50, kPaperCounts, kNotColour},
      {"a red mark of 0.3 %, sensitivity 90",
       [](TestPage& p) { p.FillRectRgb(10, 10, 40, 11, 200, 30, 30); }, 90, kPaperCounts, 0},
      {"a muted blue block of 20 %, sensitivity 1",
       [](TestPage& p) { p.FillRectRgb(0, 0, 100, 20, 60, 80, 105); }, 1, kPaperCounts, kNotColour},
      {"the muted blue block, sensitivity 37",
       [](TestPage& p) { p.FillRectRgb(0, 0, 100, 20, 60, 80, 105); }, 37, kPaperCounts, 0},
      {"a faint tint of 20 %, sensitivity 37",
       [](TestPage& p) { p.FillRectRgb(0, 0, 100, 20, 120, 130, 145); }, 37, kPaperCounts, kNotColour},
      {"the faint tint, sensitivity 99",
       [](TestPage& p) { p.FillRectRgb(0, 0, 100, 20, 120, 130, 145); }, 99, kPaperCounts, 0},
      {"yellow paper", [](TestPage& p) { p.FillRectRgb(0, 0, 100, 100, 250, 240, 170); }, 50, kPaperCounts, 0},
      {"yellow paper, its colour ignored",
       [](TestPage& p) {
         // The yellow fills the whole page before the grey text goes on top, so once the paper's
         // colour is ignored no other colour is left.
         p.FillRectRgb(0, 0, 100, 100, 250, 240, 170);
         p.FillRect(10, 10, 90, 30, 40);
       },
       50, kIgnorePaperColour, kNotColour},
      {"yellow paper with a blue stamp, its colour ignored",
       [](TestPage& p) {
         // The stamp covers 20 x 20 = 400 pixels, or 4 %, and has a hue unlike the paper's, so the
         // page still counts as colour.
         p.FillRectRgb(0, 0, 100, 100, 250, 240, 170);
         p.FillRectRgb(40, 40, 60, 60, 30, 40, 200);
       },
       50, kIgnorePaperColour, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TestPage page(24, 100, 100, 255);
    row.mark(page);
    // The copy is taken after marking, so the comparison below covers just the detection call.
    const std::vector<BYTE> before = page.bytes;
    EXPECT_EQ(Detect(page, row.sensitivity, row.mode), row.want);
    EXPECT_EQ(page.bytes, before) << "the page is only looked at";
  }
}

// These depths hold no colour, so the expected answer is the not-colour detail with a return of 0,
// not an error.
TEST_F(ImagingProcessing, AutoColorDetectionCallsGreyAndBlackAndWhitePagesNotColour) {
  for (int bits : {8, 1}) {
    SCOPED_TRACE(bits);
    TestPage page(bits, 16, 16, 255);
    EXPECT_EQ(Detect(page, 50, kPaperCounts), kNotColour);
  }
}

}  // namespace
