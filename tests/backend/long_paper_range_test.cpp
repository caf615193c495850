// The scan-area length with long-paper scanning through the option entry
// points: the long-page table's length at the resolution, at most 216
// inches with crop and deskew, the feeder's own length again once long
// paper is off; and the extra length of length detection on devices that
// state their lengths in other base resolutions.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "backend_state.h"
#include "frontend/backend_entry.h"
#include "loading/lld_binding.h"
#include "options/option_helpers.h"
#include "option_test_handle.h"

namespace {

SANE_Status SetWord(Kestova_Scanner* s, int o, SANE_Word v) {
  return sane_kestova_ds_control_option(s, o, SANE_ACTION_SET_VALUE, &v, nullptr);
}
SANE_Status SetString(Kestova_Scanner* s, int o, const char* v) {
  std::vector<char> buf(static_cast<size_t>(s->opt[o].size) + 1, 0);
  std::strncpy(buf.data(), v, buf.size() - 1);
  return sane_kestova_ds_control_option(s, o, SANE_ACTION_SET_VALUE, buf.data(), nullptr);
}
double Millimetres(SANE_Word fixed) { return SANE_UNFIX(fixed); }

constexpr double kInch = 25.4;

class LongPaperRange : public ::testing::Test {
 protected:
  void SetUp() override {
    SetAllFeatures(1);
    s = MakeTestHandle();
    // 118 inches at 200 dpi, 1000 inches at 300 dpi, 40 inches at 600 dpi.
    const LONGPAGELENGTHINDEX table[] = {{1, 20, 23600}, {2, 30, 300000}, {3, 60, 24000}};
    s->pLongPageIndex = static_cast<LONGPAGELENGTHINDEX*>(std::malloc(sizeof table));
    std::memcpy(s->pLongPageIndex, table, sizeof table);
    s->nLongPageIndexCount = 3;
    s->bSupportLongPageScan = 1;
    SetActive(s, OPT_LONG_PAPER_SCAN, true);
    ASSERT_EQ(SetString(s, OPT_SOURCE, "ADF Front"), SANE_STATUS_GOOD);
  }
  void TearDown() override {
    FreeTestHandle(s);
    SetAllFeatures(0);
  }
  double LengthMm() const { return Millimetres(s->hw->y_range.max); }
  double BottomMm() const { return Millimetres(s->val[OPT_BR_Y].w); }
  Kestova_Scanner* s = nullptr;
};

TEST_F(LongPaperRange, LengthFollowsTheTableAndTheCropCap) {
  struct Case {
    int dpi;
    bool crop;
    double inches;
  } cases[] = {
      {200, true, 118}, {200, false, 118}, {150, true, 118},  // 150 dpi takes the 200-dpi entry
      {300, true, 216}, {300, false, 1000},                   // crop and deskew stop at 216 inches
      {600, true, 40},  {1200, false, 40},                    // above the table: its last entry
  };
  ASSERT_EQ(SetWord(s, OPT_LONG_PAPER_SCAN, 1), SANE_STATUS_GOOD);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.dpi) + (c.crop ? " dpi, crop on" : " dpi, crop off"));
    ASSERT_EQ(SetWord(s, OPT_AUTO_CROP_DESKEW, c.crop), SANE_STATUS_GOOD);
    ASSERT_EQ(SetWord(s, OPT_RESOLUTION, c.dpi), SANE_STATUS_GOOD);
    // On the range's 0.01 mm step, raised from the exact length.
    EXPECT_NEAR(LengthMm(), c.inches * kInch + 0.005, 0.005);
    EXPECT_EQ(s->val[OPT_BR_Y].w, s->hw->y_range.max) << "the area reaches the long-page length";
  }
}

// Lengths lie on the range's 0.01 mm step, raised from the exact length.
TEST_F(LongPaperRange, TurningItOffRestoresTheFeederLength) {
  const double feeder = 4200 / 300.0 * kInch;
  // Never on: turning it off leaves a shorter area as it was.
  ASSERT_EQ(SetWord(s, OPT_BR_Y, SANE_FIX(100)), SANE_STATUS_GOOD);
  ASSERT_EQ(SetWord(s, OPT_LONG_PAPER_SCAN, 0), SANE_STATUS_GOOD);
  EXPECT_NEAR(BottomMm(), 100, 0.01);  // within the range's step
  EXPECT_NEAR(LengthMm(), feeder + 0.005, 0.005);

  ASSERT_EQ(SetWord(s, OPT_RESOLUTION, 200), SANE_STATUS_GOOD);
  ASSERT_EQ(SetWord(s, OPT_LONG_PAPER_SCAN, 1), SANE_STATUS_GOOD);
  EXPECT_NEAR(BottomMm(), 118 * kInch + 0.005, 0.005);
  ASSERT_EQ(SetWord(s, OPT_LONG_PAPER_SCAN, 0), SANE_STATUS_GOOD);
  EXPECT_NEAR(LengthMm(), feeder + 0.005, 0.005);
  EXPECT_NEAR(BottomMm(), feeder + 0.005, 0.005);

  // The flatbed has no long paper: its own length, and the feeder's long
  // length again when the source comes back with long paper still chosen.
  ASSERT_EQ(SetWord(s, OPT_LONG_PAPER_SCAN, 1), SANE_STATUS_GOOD);
  ASSERT_EQ(SetString(s, OPT_SOURCE, "Flatbed"), SANE_STATUS_GOOD);
  EXPECT_NEAR(LengthMm(), 3508 / 300.0 * kInch + 0.005, 0.005);
  EXPECT_NEAR(BottomMm(), 3508 / 300.0 * kInch + 0.005, 0.005);
  ASSERT_EQ(SetString(s, OPT_SOURCE, "ADF Front"), SANE_STATUS_GOOD);
  EXPECT_NEAR(LengthMm(), 118 * kInch + 0.005, 0.005);
}

// A 14-inch feeder and a 100 mm area leave 14 - 100 / 25.4 inches to add,
// whatever dots an inch the device counts its lengths in.
TEST(AdditionalLength, MaximumIsTheFeederInchesLeftBeyondTheArea) {
  SetAllFeatures(1);
  for (WORD base : {150, 300, 600, 1200}) {
    SCOPED_TRACE(base);
    TestDevice d;
    d.base_res = base;
    Kestova_Scanner* s = MakeTestHandle(d);
    ASSERT_EQ(SetString(s, OPT_SOURCE, "ADF Front"), SANE_STATUS_GOOD);
    ASSERT_EQ(SetWord(s, OPT_AUTO_CROP_DESKEW, 0), SANE_STATUS_GOOD);
    ASSERT_EQ(SetString(s, OPT_ADDITIONAL_LENGTH_DETECTION, "Enable"), SANE_STATUS_GOOD);
    ASSERT_EQ(SetWord(s, OPT_BR_Y, SANE_FIX(100)), SANE_STATUS_GOOD);
    EXPECT_NEAR(SANE_UNFIX(s->hw->additional_length_detection_range.max), 14 - 100 / kInch, 0.01);
    FreeTestHandle(s);
  }
  SetAllFeatures(0);
}

}  // namespace
