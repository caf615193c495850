// Merge2Side and SwitchBackground of the stand-in image library.
#include "imaging_processing_fixture.h"
#include "pv/pv_wrappers.h"
#include "skewed_sheet.h"

namespace {

// Checks the two-sided merge and the background replacement on small painted pages whose results
// can be worked out by hand. Apart from the refused merges, each test calls a wrapper, reads the
// returned buffer with the NIDATA it passed in, and hands the buffer back through PV_FreeMemory.
// The merge tests share the two marked sheets of Sides; the background tests paint tilted sheets
// on a plain page and probe single pixels.
const AdjCrop kNoMargins = {0, 0, 0, 0};

// A front sheet 60 x 40 and a rear sheet 50 x 30 on black, each with a
// dark corner mark at its top left.
struct Sides {
  TestPage front{8, 120, 100, 0};
  TestPage rear{8, 120, 100, 0};
  Sides(int bits) : front(bits, 120, 100, 0), rear(bits, 120, 100, 0) {
    // The last two coordinates are an exclusive right and bottom edge: 80 - 20 = 60 and 50 - 10 =
    // 40.
    front.FillRect(20, 10, 80, 50, 230);
    // A 1-bit page has no grey, so its mark is plain black.
    front.FillRect(20, 10, 26, 16, bits == 1 ? 0 : 90);
    rear.FillRect(30, 40, 80, 70, 230);
    rear.FillRect(30, 40, 36, 46, bits == 1 ? 0 : 90);
  }
};

TEST_F(ImagingProcessing, Merge2SidePutsTheCroppedSidesTogether) {
  struct Row {
    BYTE mode;
    uint32_t width, height;
    uint32_t rear_x, rear_y;   // where the rear's top left lands
    bool rear_turned;
  };
  // Modes 0 and 2 set the sides next to each other: 60 + 50 = 110 wide, as tall as the taller one.
  // Modes 1 and 3 stack them: 40 + 30 = 70 tall. Modes 2 and 3 also turn the rear by 180 degrees.
  const Row rows[] = {
      {0, 110, 40, 60, 0, false},
      {1, 60, 70, 0, 40, false},
      {2, 110, 40, 60, 0, true},
      {3, 60, 70, 0, 40, true},
  };
  for (int bits : {8, 24, 1})
    for (const Row& row : rows) {
      SCOPED_TRACE(testing::Message() << bits << " bits, mode " << int(row.mode));
      Sides s(bits);
      BYTE* out = nullptr;
      // Starts at 1 so that the later check for 0 shows the call wrote it.
      long status = 1;
      ASSERT_EQ(PV_Merge2Side(s.front.bytes.data(), s.rear.bytes.data(), &out, &s.front.ni, row.mode, 1, 0, kNoMargins,
                              0, &status),
                0);
      EXPECT_EQ(status, 0);
      const Result r = ResultOf(out, s.front.ni);
      ASSERT_EQ(r.width, row.width);
      ASSERT_EQ(r.height, row.height);
      // 128 lies between the marks (0 or 90) and the paper (230).
      const auto dark = [&](uint32_t x, uint32_t y) {
        return (bits == 24 ? r.Rgb(x, y)[0] : r.Level(x, y)) < 128;
      };
      EXPECT_TRUE(dark(1, 1)) << "the front's mark";
      // The rear's mark: at its top left, or bottom right when turned.
      const uint32_t mx = row.rear_turned ? row.rear_x + 48 : row.rear_x + 1;
      // The 6 x 6 mark of the turned 50 x 30 rear covers x 44 to 49 and y 24 to 29, so (48, 28)
      // falls inside it.
      const uint32_t my = row.rear_turned ? row.rear_y + 28 : row.rear_y + 1;
      EXPECT_TRUE(dark(mx, my));
      EXPECT_FALSE(dark(row.rear_x + 25, row.rear_y + 15));
      // The corner the smaller rear leaves open has the fill (black here).
      const bool below = row.rear_y > 0;
      // Stacked, the 50-wide rear leaves columns 50 to 59 open; side by side, its 30 lines leave
      // rows 30 to 39 open.
      EXPECT_TRUE(below ? dark(55, row.rear_y + 15) : dark(row.rear_x + 25, 35)) << "the open corner";
      PV_FreeMemory(out);
    }
}

TEST_F(ImagingProcessing, Merge2SideRefusesWhatItCannotMerge) {
  Sides s(8);
  BYTE* out = nullptr;
  long status = 0;
  // An unknown merge mode asks for nothing the library knows.
  EXPECT_NE(PV_Merge2Side(s.front.bytes.data(), s.rear.bytes.data(), &out, &s.front.ni, 9, 1, 0, kNoMargins, 0,
                          &status),
            0);
  EXPECT_EQ(status, -1006);
  EXPECT_NE(PV_Merge2Side(s.front.bytes.data(), nullptr, &out, &s.front.ni, 0, 1, 0, kNoMargins, 0, &status), 0);
  EXPECT_EQ(status, -1013);
  EXPECT_EQ(out, nullptr);
}

TEST_F(ImagingProcessing, SwitchBackgroundFillsAroundTheDocumentsOnly) {
  for (int bits : {24, 8}) {
    SCOPED_TRACE(bits);
    TestPage page(bits, 300, 260, 200);  // a grey lid
    page.ni.InImage.ScanType = 0;
    PaintSheet(page, {100, 100, 120, 90, 8}, 250);
    // One sheet is lighter than the lid and one darker, so brightness in one direction cannot tell
    // documents from lid.
    PaintSheet(page, {220, 190, 80, 70, -5}, 40);  // a dark document
    const std::vector<BYTE> before = page.bytes;
    BYTE* out = nullptr;
    long status = 1;
    ASSERT_EQ(PV_SwitchBackground(page.bytes.data(), &out, &page.ni, 0, &status), 0);
    EXPECT_EQ(status, 0);
    const Result r = ResultOf(out, page.ni);
    ASSERT_EQ(r.width, 300u);
    ASSERT_EQ(r.height, 260u);
    const auto level = [&](uint32_t x, uint32_t y) { return bits == 24 ? r.Rgb(x, y)[1] : r.Level(x, y); };
    EXPECT_EQ(level(5, 5), 0) << "the lid is black now";
    EXPECT_EQ(level(290, 20), 0);
    EXPECT_EQ(level(100, 100), 250) << "the documents are untouched";
    EXPECT_EQ(level(220, 200), 40);
    PV_FreeMemory(out);
  }
}

TEST_F(ImagingProcessing, SwitchBackgroundWithDeskewCropFillsWithTheChosenColour) {
  TestPage page(8, 400, 400, 0);
  PaintSheet(page, {200, 200, 200, 150, 6}, 230);
  BYTE* out = nullptr;
  long status = 1;
  ASSERT_EQ(PV_SwitchBGAndDeskewCrop(page.bytes.data(), &out, &page.ni, 255, 1, 0, AdjCrop{5, 0, 0, 0}, 0, &status),
            0);
  const Result r = ResultOf(out, page.ni);
  EXPECT_NEAR(r.width, 205, 3);
  EXPECT_NEAR(r.height, 150, 3);
  // Column 1 lies in the 5 columns the margin adds at the left, so it must show the fill, neither
  // the paper's 230 nor the scanned 0.
  EXPECT_EQ(r.Level(1, r.height / 2), 255);
  EXPECT_EQ(r.Level(r.width / 2, r.height / 2), 230);
  PV_FreeMemory(out);
}

}  // namespace
