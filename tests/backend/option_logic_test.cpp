// Option table and option control through the backend's entry points, on a
// handle built from a made-up device record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "backend_state.h"
#include "device/nvram.h"
#include "frontend/backend_entry.h"
#include "loading/lld_binding.h"
#include "device/device_features.h"
#include "options/change_handlers.h"
#include "options/device_actions.h"
#include "options/option_helpers.h"
#include "options/string_lists.h"
#include "option_test_handle.h"

namespace {

// Looks at the select bit alone, so an option can count as settable here while it is inactive;
// tests that care about both ask both helpers.
bool Settable(Kestova_Scanner* s, int o) { return (s->opt[o].cap & SANE_CAP_SOFT_SELECT) != 0; }
bool Active(Kestova_Scanner* s, int o) { return (s->opt[o].cap & SANE_CAP_INACTIVE) == 0; }

// The buffer is one byte longer than the option's declared size and starts as zeros, so the copied
// text keeps a terminator even when it is cut. The buffer is local: a spelling written back by the
// backend is lost to the caller, and tests read it with GetString.
SANE_Status SetString(Kestova_Scanner* s, int o, const char* v, SANE_Int* info = nullptr) {
  std::vector<char> buf(static_cast<size_t>(s->opt[o].size) + 1, 0);
  std::strncpy(buf.data(), v, buf.size() - 1);
  return sane_kestova_ds_control_option(s, o, SANE_ACTION_SET_VALUE, buf.data(), info);
}
// The value is a local copy, so a figure the backend adjusts does not come back through the
// argument. Tests read the stored value with GetWord.
SANE_Status SetWord(Kestova_Scanner* s, int o, SANE_Word v, SANE_Int* info = nullptr) {
  return sane_kestova_ds_control_option(s, o, SANE_ACTION_SET_VALUE, &v, info);
}
// Meant for options of one word. A gamma table has 1024 bytes and would overrun the local
// variable.
SANE_Word GetWord(Kestova_Scanner* s, int o) {
  // The start value makes a call that leaves v untouched show up as -7 instead of a plausible 0.
  SANE_Word v = -7;
  EXPECT_EQ(sane_kestova_ds_control_option(s, o, SANE_ACTION_GET_VALUE, &v, nullptr), SANE_STATUS_GOOD);
  return v;
}
std::string GetString(Kestova_Scanner* s, int o) {
  std::vector<char> buf(static_cast<size_t>(s->opt[o].size) + 1, 0);
  EXPECT_EQ(sane_kestova_ds_control_option(s, o, SANE_ACTION_GET_VALUE, buf.data(), nullptr), SANE_STATUS_GOOD);
  // The string is built up to the first zero byte, so padding after the text takes no part in
  // comparisons.
  return buf.data();
}

class OptionLogic : public ::testing::Test {
 protected:
  void SetUp() override {
    // The features must be on before the handle is built, because the option table is gated at
    // that moment; a handle built with them off has options whose capabilities are exactly
    // inactive.
    SetAllFeatures(1);
    s = MakeTestHandle();
  }
  void TearDown() override {
    FreeTestHandle(s);
    // The feature switch takes no handle and outlives the test, so it is turned off again for
    // whatever runs next in the process.
    SetAllFeatures(0);
  }
  Kestova_Scanner* s = nullptr;
};

TEST_F(OptionLogic, TableHas135OptionsWithTheirNamesAndDefaults) {
  // By SANE convention option 0 holds the number of options, counting itself.
  EXPECT_EQ(GetWord(s, OPT_NUM_OPTS), 135);
  EXPECT_STREQ(s->opt[OPT_MODE].name, "mode");
  EXPECT_STREQ(s->opt[OPT_FLIP_SIDE_ROTATION].name, "flip-side-rotation");
  EXPECT_STREQ(s->opt[OPT_GRAY_TYPE].name, "gray_doc_type");
  EXPECT_EQ(GetString(s, OPT_MODE), "Color");
  EXPECT_EQ(GetString(s, OPT_SOURCE), "Flatbed");
  EXPECT_EQ(GetWord(s, OPT_RESOLUTION), 300);
  EXPECT_EQ(s->opt[OPT_RESOLUTION].constraint.range->max, 1200);
  // The device's width, raised onto the 0.01 mm step (655).
  const SANE_Word width = static_cast<SANE_Word>(2550 * 25.4 / 300 * 65536);
  // The device is 2550 / 300 = 8.5 inches or 215.9 mm wide, which is 14149222 in fixed point. That
  // is no multiple of 655, so the one value passing all three checks is 21602 * 655 = 14149310.
  EXPECT_GE(GetWord(s, OPT_BR_X), width);
  EXPECT_LT(GetWord(s, OPT_BR_X), width + 655);
  EXPECT_EQ(GetWord(s, OPT_BR_X) % 655, 0);
  EXPECT_EQ(GetWord(s, OPT_AUTO_CROP_DESKEW), 1);
  EXPECT_EQ(GetWord(s, OPT_PADSCAN_COUNT), 1234);
  EXPECT_EQ(GetString(s, OPT_POWERSAVING), "Enable");
  EXPECT_EQ(GetWord(s, OPT_POWERSAVING_TIME), 30);
  // The size is in bytes: 256 entries of a four-byte word.
  EXPECT_EQ(s->opt[OPT_GAMMA_VECTOR].size, 1024);
  // The loop starts at 1 because option 0 has an empty name by convention. Groups are left out as
  // they are headings, not options a frontend can set by name.
  for (int i = 1; i < NUM_OPTIONS; ++i) {
    if (s->opt[i].type != SANE_TYPE_GROUP) {
      EXPECT_STRNE(s->opt[i].name, "") << i;
    }
  }
}

TEST_F(OptionLogic, OptionIndexIsCheckedBeforeUse) {
  SANE_Word v = 0;
  // 135 is the first index past the table, whose last entry is 134; the negative values would
  // reach memory in front of it.
  for (SANE_Int bad : {-1, -1000, 135, 100000}) {
    EXPECT_EQ(sane_kestova_ds_get_option_descriptor(s, bad), nullptr) << bad;
    EXPECT_EQ(sane_kestova_ds_control_option(s, bad, SANE_ACTION_GET_VALUE, &v, nullptr), SANE_STATUS_INVAL);
    EXPECT_EQ(sane_kestova_ds_control_option(s, bad, SANE_ACTION_SET_VALUE, &v, nullptr), SANE_STATUS_INVAL);
  }
  // The last valid index still works, and the descriptor is the handle's own entry, not a copy. It
  // therefore shows later capability changes and lasts as long as the handle.
  EXPECT_EQ(sane_kestova_ds_get_option_descriptor(s, 134), &s->opt[134]);
}

struct ModeCase {
  const char* mode;
  // Some flags stand for more than one option: tone covers brightness and contrast, despeckle also
  // covers line removal. The two gamma flags are compared with the inactive bit, the others with
  // the select bit.
  bool tone_settable, gamma_active, rgb_gamma_active, dropout_settable, despeckle_settable, gray_type_settable,
      binarization_settable, color_match_settable;
};

// Each parameter runs with its own SetUp and so on a new handle; no case inherits the mode of the
// one before.
class ModeDependencies : public OptionLogic, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(ModeDependencies, FollowTheMode) {
  const ModeCase& c = GetParam();
  SANE_Int info = 0;
  // An ASSERT, since the dependency checks below would say nothing about the mode if it had not
  // been set.
  ASSERT_EQ(SetString(s, OPT_MODE, c.mode, &info), SANE_STATUS_GOOD);
  // A mode change alters capabilities as well as the frame format, so the frontend has to be told
  // to read both the options and the parameters again.
  EXPECT_TRUE(info & SANE_INFO_RELOAD_OPTIONS);
  EXPECT_TRUE(info & SANE_INFO_RELOAD_PARAMS);
  EXPECT_EQ(Settable(s, OPT_BRIGHTNESS), c.tone_settable);
  EXPECT_EQ(Settable(s, OPT_CONTRAST), c.tone_settable);
  EXPECT_EQ(Active(s, OPT_GAMMA_VECTOR), c.gamma_active);
  EXPECT_EQ(Active(s, OPT_GAMMA_VECTOR_G), c.rgb_gamma_active);
  EXPECT_EQ(Settable(s, OPT_COLORDROPOUT), c.dropout_settable);
  EXPECT_EQ(Settable(s, OPT_DESPECKLE), c.despeckle_settable);
  EXPECT_EQ(Settable(s, OPT_FORM_LINE_REMOVAL), c.despeckle_settable);
  EXPECT_EQ(Settable(s, OPT_GRAY_TYPE), c.gray_type_settable);
  EXPECT_EQ(Settable(s, OPT_BINARIZATION), c.binarization_settable);
  EXPECT_EQ(Settable(s, OPT_COLOR_MATCH), c.color_match_settable);
}

// The flags are positional, in the order ModeCase declares them. Lineart is the one mode with
// binarization, Gray the one with a gray type, and the two colour modes share the same flags.
INSTANTIATE_TEST_SUITE_P(Modes, ModeDependencies,
                         ::testing::Values(ModeCase{"Lineart", false, false, false, true, true, false, true, false},
                                           ModeCase{"Gray", true, true, false, true, false, true, false, false},
                                           ModeCase{"Color", true, true, true, false, false, false, false, true},
                                           ModeCase{"Auto Color Detection", true, true, true, false, false, false,
                                                    false, true}));

TEST_F(OptionLogic, ModeMatchesWithoutRegardToCaseAndStoresTheListSpelling) {
  ASSERT_EQ(SetString(s, OPT_MODE, "lineart"), SANE_STATUS_GOOD);
  EXPECT_EQ(GetString(s, OPT_MODE), "Lineart");
  // The internal mode is checked next to the text, as both have to change together.
  EXPECT_EQ(s->c_mode, KS_THRESHOLDED);
  // A text outside the list is refused and the earlier choice stays in force.
  EXPECT_EQ(SetString(s, OPT_MODE, "Sepia"), SANE_STATUS_INVAL);
  EXPECT_EQ(GetString(s, OPT_MODE), "Lineart");
}

TEST_F(OptionLogic, AutoColorWithRearSourceEnablesTheBackOptionsOnly) {
  ASSERT_EQ(SetString(s, OPT_SOURCE, "ADF Back"), SANE_STATUS_GOOD);
  ASSERT_EQ(SetString(s, OPT_MODE, "Auto Color Detection"), SANE_STATUS_GOOD);
  // Both loops rely on the three front options, and likewise the three back options, having
  // consecutive indexes. An option inserted between them would be drawn into the check.
  for (int o = OPT_AUTO_COLOR_FRONT_NONCOLOR_MODE; o <= OPT_AUTO_COLOR_FRONT_MODE; ++o) EXPECT_FALSE(Settable(s, o));
  for (int o = OPT_AUTO_COLOR_BACK_NONCOLOR_MODE; o <= OPT_AUTO_COLOR_BACK_MODE; ++o) EXPECT_TRUE(Settable(s, o));
  EXPECT_EQ(s->adv_setting.BackAutoColorDetection, 1);
  EXPECT_EQ(s->adv_setting.FrontAutoColorDetection, 0);
}

TEST_F(OptionLogic, FlatbedSourceDisablesLengthDetectionAndLowersTheArea) {
  ASSERT_EQ(SetString(s, OPT_SOURCE, "ADF Front"), SANE_STATUS_GOOD);
  ASSERT_EQ(SetWord(s, OPT_AUTO_CROP_DESKEW, 0), SANE_STATUS_GOOD);
  ASSERT_EQ(SetString(s, OPT_ADDITIONAL_LENGTH_DETECTION, "Enable"), SANE_STATUS_GOOD);
  ASSERT_EQ(SetWord(s, OPT_BR_Y, s->hw->y_range.max), SANE_STATUS_GOOD);
  // The length is read before the source changes, because y_range is updated in place and
  // afterwards holds the flatbed's limit.
  const SANE_Word adf_length = GetWord(s, OPT_BR_Y);
  ASSERT_EQ(SetString(s, OPT_SOURCE, "Flatbed"), SANE_STATUS_GOOD);
  // Selecting the flatbed resets the stored choice as well, so going back to the feeder does not
  // find an old \"Enable\" here.
  EXPECT_EQ(GetString(s, OPT_ADDITIONAL_LENGTH_DETECTION), "Disable");
  EXPECT_LT(GetWord(s, OPT_BR_Y), adf_length);
  // The bottom edge had been at the feeder's maximum and must end exactly on the new, lower one. A
  // larger value would lie outside the option's own range.
  EXPECT_EQ(GetWord(s, OPT_BR_Y), s->hw->y_range.max);
}

TEST_F(OptionLogic, AdditionalLengthOfAFullLengthAreaIsZero) {
  ASSERT_EQ(SetString(s, OPT_SOURCE, "ADF Front"), SANE_STATUS_GOOD);
  ASSERT_EQ(SetWord(s, OPT_AUTO_CROP_DESKEW, 0), SANE_STATUS_GOOD);
  ASSERT_EQ(SetString(s, OPT_ADDITIONAL_LENGTH_DETECTION, "Enable"), SANE_STATUS_GOOD);
  EXPECT_TRUE(Active(s, OPT_ADDITIONAL_LENGTH_DETECTION_LENGTH));
  // A 100 mm area is shorter than the source allows, which leaves some length to add and gives the
  // range a maximum above 0.
  ASSERT_EQ(SetWord(s, OPT_BR_Y, SANE_FIX(100)), SANE_STATUS_GOOD);
  EXPECT_GT(s->hw->additional_length_detection_range.max, 0);
  // The largest extra length is stored on purpose: the next step must bring a value other than
  // zero down to 0, not merely leave a default alone.
  ASSERT_EQ(SetWord(s, OPT_ADDITIONAL_LENGTH_DETECTION_LENGTH, s->hw->additional_length_detection_range.max),
            SANE_STATUS_GOOD);
  ASSERT_EQ(SetWord(s, OPT_BR_Y, s->hw->y_range.max), SANE_STATUS_GOOD);
  EXPECT_EQ(s->hw->additional_length_detection_range.max, 0);
  // Read from the handle, not through GetWord, so the check does not depend on whether the option
  // can be read in this state.
  EXPECT_EQ(s->val[OPT_ADDITIONAL_LENGTH_DETECTION_LENGTH].w, 0);
  // With no length left to add the option offers nothing to set; a shorter
  // area makes it settable again.
  EXPECT_FALSE(Settable(s, OPT_ADDITIONAL_LENGTH_DETECTION_LENGTH));
  ASSERT_EQ(SetWord(s, OPT_BR_Y, SANE_FIX(100)), SANE_STATUS_GOOD);
  EXPECT_TRUE(Settable(s, OPT_ADDITIONAL_LENGTH_DETECTION_LENGTH));
}

TEST_F(OptionLogic, BusyRuleWhileScanning) {
  s->scanning = 1;
  const SANE_Word before = s->gamma_table[2][10];
  // 256 words match the 1024 bytes the option declares; a shorter table could be read past its
  // end.
  std::vector<SANE_Word> table(256, 5);
  // Setting a gamma table during a scan reports success yet changes nothing, as the unchanged
  // entry 10 shows. Most other options, such as the resolution, answer busy instead, so the status
  // alone does not tell a frontend that the table was taken.
  EXPECT_EQ(sane_kestova_ds_control_option(s, OPT_GAMMA_VECTOR_G, SANE_ACTION_SET_VALUE, table.data(), nullptr),
            SANE_STATUS_GOOD);
  EXPECT_EQ(s->gamma_table[2][10], before);
  EXPECT_EQ(SetWord(s, OPT_RESOLUTION, 600), SANE_STATUS_DEVICE_BUSY);
  // The option starts inactive and would be refused for that reason. It is activated by hand so
  // that the next call tests the busy rule.
  SetActive(s, OPT_STOP_SCANNING_AFTER_MULTIFEED_ASK_MODE_STATUS, true);
  // This answer has to get through while scanning is set, unlike the resolution.
  EXPECT_EQ(SetWord(s, OPT_STOP_SCANNING_AFTER_MULTIFEED_ASK_MODE_STATUS, 2), SANE_STATUS_GOOD);
  EXPECT_EQ(s->val[OPT_STOP_SCANNING_AFTER_MULTIFEED_ASK_MODE_STATUS].w, 2);
  // Reading stays possible during a scan, and the refused 600 has left the old value in place.
  EXPECT_EQ(GetWord(s, OPT_RESOLUTION), 300);
  s->scanning = 0;
}

TEST_F(OptionLogic, InactiveAndReadOnlyOptionsAreRefused) {
  SANE_Word v = 0;
  // An inactive option refuses even a read, which is why other tests look into s->val for values
  // of hidden options.
  EXPECT_EQ(sane_kestova_ds_control_option(s, OPT_STOP_SCANNING_AFTER_MULTIFEED_ASK_MODE_STATUS,
                                           SANE_ACTION_GET_VALUE, &v, nullptr),
            SANE_STATUS_INVAL);
  // The count can be read, but a write is refused: being readable does not make an option
  // settable.
  EXPECT_EQ(SetWord(s, OPT_PADSCAN_COUNT, 0), SANE_STATUS_INVAL);
  EXPECT_EQ(SetWord(s, OPT_GET_ADF_STATUS, 1), SANE_STATUS_INVAL);
}

TEST_F(OptionLogic, HalftonesFiveToEightShareOneCodeButKeepTheirOwnEntry) {
  // Binarization is settable in Lineart but not in the other modes, so this has to come first.
  ASSERT_EQ(SetString(s, OPT_MODE, "Lineart"), SANE_STATUS_GOOD);
  struct {
    // Halftone 4 has code 5 and entry 3. From Halftone 5 on the code stays 6 and the entry alone
    // tells the patterns apart: 4 for Halftone 5, 6 for Halftone 7 and 7 for Halftone 8.
    const char* choice;
    int code;
    int entry;  // -1: no halftone
    const char* title;
  } cases[] = {{"Fixed Processing", 1, -1, "Threshold"}, {"Halftone 4", 5, 3, "Threshold"},
               {"Halftone 5", 6, 4, "Threshold"},       {"Halftone 7", 6, 6, "Threshold"},
               {"Halftone 8", 6, 7, "Threshold"},       {"Diffusion", 7, -1, "Threshold"},
               {"Dynamic Threshold", 0, -1, "Sensitivity"}};
  for (const auto& c : cases) {
    ASSERT_EQ(SetString(s, OPT_BINARIZATION, c.choice), SANE_STATUS_GOOD) << c.choice;
    EXPECT_EQ(s->adv_setting.BW.Binarization, c.code) << c.choice;
    // Choices without a halftone pattern carry -1 and make no claim about the entry, which may
    // still hold the last pattern.
    if (c.entry >= 0) EXPECT_EQ(s->adv_setting.BW.HalftoneEntry, c.entry) << c.choice;
    // The same number option serves as a threshold or as a sensitivity, so its title has to follow
    // the choice.
    EXPECT_STREQ(s->opt[OPT_BINARIZATION_VALUE].title, c.title) << c.choice;
  }
  // The last case leaves Dynamic Threshold selected, so 20 is the value shown for the sensitivity.
  EXPECT_EQ(GetWord(s, OPT_BINARIZATION_VALUE), 20);
}

TEST_F(OptionLogic, CacheModeAlreadyChosenReportsNoReload) {
  // With -1 all bits are set, so the later comparison with 0 passes only if the backend has
  // written the word itself.
  SANE_Int info = -1;
  ASSERT_EQ(SetString(s, OPT_SOURCE, "ADF Front"), SANE_STATUS_GOOD);
  ASSERT_EQ(SetString(s, OPT_CACHE_MODE, "Memory Size", &info), SANE_STATUS_GOOD);
  EXPECT_EQ(info, 0);
  ASSERT_EQ(SetString(s, OPT_CACHE_MODE, "Page Number", &info), SANE_STATUS_GOOD);
  // The call before left info at 0, so the reload bit comes from this change.
  EXPECT_TRUE(info & SANE_INFO_RELOAD_OPTIONS);
  // Switching to pages gives the number a new value and a new upper limit together, keeping 3
  // inside its range.
  EXPECT_EQ(GetWord(s, OPT_CACHE_MODE_SETTING_2), 3);
  EXPECT_EQ(s->hw->cache_mode_setting_2_range.max, 25);
}

TEST_F(OptionLogic, CustomColorDropoutLocksTheAdvancedSwitch) {
  // Color dropout can be set in Gray but not in Color, the mode the handle opens with.
  ASSERT_EQ(SetString(s, OPT_MODE, "Gray"), SANE_STATUS_GOOD);
  ASSERT_EQ(SetString(s, OPT_COLORDROPOUT, "Custom"), SANE_STATUS_GOOD);
  EXPECT_EQ(GetWord(s, OPT_ADV_COLORDROPOUT), 1);
  // Custom forces the advanced switch on and takes away the right to change it, so the two cannot
  // contradict each other.
  EXPECT_FALSE(Settable(s, OPT_ADV_COLORDROPOUT));
  for (int o = OPT_COLORDROPOUT_CUSTOM_R; o <= OPT_COLORDROPOUT_CUSTOM_B; ++o) EXPECT_TRUE(Settable(s, o));
}

TEST_F(OptionLogic, BackgroundRemovalFillColoursFollowTheSetting) {
  ASSERT_EQ(SetString(s, OPT_BG_PROCESS, "Removal"), SANE_STATUS_GOOD);
  // The title is \"Mode\" in the opened table and is replaced when removal is chosen.
  EXPECT_STREQ(s->opt[OPT_BG_PROCESS_SETTING].title, "Fill Color");
  EXPECT_EQ(GetString(s, OPT_BG_PROCESS_SETTING), "Custom");
  EXPECT_TRUE(Active(s, OPT_BG_PROCESS_FILLCOLOR_R));
  ASSERT_EQ(SetString(s, OPT_BG_PROCESS_SETTING, "Auto"), SANE_STATUS_GOOD);
  // With an automatic fill colour there is nothing to enter, so the colour components disappear
  // and the choice is passed on through FillColor.
  EXPECT_FALSE(Active(s, OPT_BG_PROCESS_FILLCOLOR_R));
  EXPECT_EQ(s->adv_setting.BackgroundProcess.FillColor, 1);
}

// The identity texts come from the device: a frontend may read them but
// never replace them, and their descriptors say so.
TEST_F(OptionLogic, IdentityTextsAreReadOnly) {
  for (int option : {OPT_SERIAL_NUMBER, OPT_SCANNER_MODEL_NAME, OPT_DEVICE_INFO, OPT_GET_BORN_DATE}) {
    const SANE_Option_Descriptor* d = sane_kestova_ds_get_option_descriptor(s, option);
    ASSERT_NE(d, nullptr) << option;
    // The capability bits and the refusal below are checked separately: a frontend goes by the
    // bits, but the backend has to hold even if it ignores them.
    EXPECT_FALSE(SANE_OPTION_IS_SETTABLE(d->cap)) << d->name;
    EXPECT_TRUE(d->cap & SANE_CAP_SOFT_DETECT) << d->name;
    const std::string before = GetString(s, option);
    std::vector<char> text(static_cast<size_t>(d->size), '\0');
    // The copy leaves the last byte zero: a buffer of four bytes receives three characters, a
    // longer one at most six.
    std::memcpy(text.data(), "HACKED", std::min<size_t>(6, text.size() - 1));
    EXPECT_EQ(sane_kestova_ds_control_option(s, option, SANE_ACTION_SET_VALUE, text.data(), nullptr),
              SANE_STATUS_INVAL)
        << d->name;
    // The text is compared as well as the status, since a refusal that had already overwritten the
    // value would be no refusal.
    EXPECT_EQ(GetString(s, option), before) << d->name;
  }
}

// The counter resets reach the driver's non-volatile write.
struct NvmWrite {
  // The value is widened to a DWORD whatever its width was, so tests compare numbers without
  // regard to the type.
  DWORD tag, type, value;
};
// The driver entry is a plain function pointer and cannot carry a test's state, so the recorded
// calls are kept here. Each test using them clears the list first.
std::vector<NvmWrite> g_writes;
// Stands in for the driver's write function. The type tells how many bytes data holds: four for 3,
// two for 2 and one for 1. Any other type is recorded with value 0. The result 0 is what lets the
// option call end in success.
LONG RecordingWriteNVMData(DWORD, DWORD*, DWORD tag, DWORD type, void* data, DWORD) {
  DWORD value = 0;
  // Bytes are copied instead of read through a cast pointer, so data need not be aligned.
  if (type == 3) std::memcpy(&value, data, 4);
  if (type == 2) {
    WORD w;
    std::memcpy(&w, data, 2);
    value = w;
  }
  if (type == 1) value = *static_cast<BYTE*>(data);
  g_writes.push_back({tag, type, value});
  return 0;
}

TEST_F(OptionLogic, CounterResetWritesZeroOnceAndShowsIt) {
  g_writes.clear();
  KSWriteNVMData = RecordingWriteNVMData;
  // The device record and the displayed option both start at 77, so the zero seen later must come
  // from the reset.
  s->newNvmdata200.RollerCount = 77;
  s->val[OPT_ROLLER_COUNT].w = 77;
  // The button is made active by hand, because an inactive option would be refused before any
  // write.
  SetActive(s, OPT_RESET_ROLLER_COUNT, true);
  SANE_Int info = 0;
  // A button has no value, so a null pointer is valid here.
  ASSERT_EQ(sane_kestova_ds_control_option(s, OPT_RESET_ROLLER_COUNT, SANE_ACTION_SET_VALUE, nullptr, &info),
            SANE_STATUS_GOOD);
  ASSERT_EQ(g_writes.size(), 1u);
  EXPECT_EQ(g_writes[0].tag, 5u);
  EXPECT_EQ(g_writes[0].type, 3u);
  EXPECT_EQ(g_writes[0].value, 0u);
  EXPECT_EQ(s->val[OPT_ROLLER_COUNT].w, 0);
  // After the reset there is nothing left to clear and the button goes inactive. That also
  // explains the reload bit below.
  EXPECT_FALSE(Active(s, OPT_RESET_ROLLER_COUNT));
  EXPECT_TRUE(info & SANE_INFO_RELOAD_OPTIONS);
  // A second press is refused and the number of writes stays at one, so the device memory is not
  // written again.
  EXPECT_EQ(sane_kestova_ds_control_option(s, OPT_RESET_ROLLER_COUNT, SANE_ACTION_SET_VALUE, nullptr, nullptr),
            SANE_STATUS_INVAL);
  EXPECT_EQ(g_writes.size(), 1u);
  // The pointer is shared by the process; leaving it set would send later tests' writes into this
  // recorder.
  KSWriteNVMData = nullptr;
}

TEST_F(OptionLogic, PowerSavingDisableWritesZeroAndEnableWritesTheTime) {
  g_writes.clear();
  KSWriteNVMData = RecordingWriteNVMData;
  ASSERT_EQ(SetString(s, OPT_POWERSAVING, "Disable"), SANE_STATUS_GOOD);
  // The time is hidden while saving is off, but its value is kept: enabling again writes the same
  // 30 minutes.
  EXPECT_FALSE(Active(s, OPT_POWERSAVING_TIME));
  ASSERT_EQ(SetString(s, OPT_POWERSAVING, "Enable"), SANE_STATUS_GOOD);
  // One write for each change, with the time written as 0 to switch the function off.
  ASSERT_EQ(g_writes.size(), 2u);
  EXPECT_EQ(g_writes[0].tag, 6u);
  EXPECT_EQ(g_writes[0].value, 0u);
  EXPECT_EQ(g_writes[1].value, 30u);
  KSWriteNVMData = nullptr;
}

TEST_F(OptionLogic, FrameParametersFromTheArea) {
  // At 300 dpi 215.9 mm give 2550 pixels, cut to 2544 so that a line fills 318 whole bytes. At 200
  // dpi 1700 gray pixels become 1696. The colour case needs no cut: 200 pixels of three bytes make
  // 600.
  struct {
    const char* mode;
    SANE_Word dpi, brx, bry;
    SANE_Int ppl, bpl, lines;
  } cases[] = {{"Lineart", 300, 14149222, SANE_FIX(25.4), 2544, 318, 300},
               {"Gray", 200, 14149222, 1664614, 1696, 1696, 200},
               {"Color", 200, SANE_FIX(25.4), SANE_FIX(25.39), 200, 600, 199}};
  for (const auto& c : cases) {
    ASSERT_EQ(SetString(s, OPT_MODE, c.mode), SANE_STATUS_GOOD);
    ASSERT_EQ(SetWord(s, OPT_RESOLUTION, c.dpi), SANE_STATUS_GOOD);
    // Exact corner values, as the area's own arithmetic sees them.
    s->val[OPT_BR_X].w = c.brx;
    // Written straight into the handle, the corner skips the 655 step of the option's range, which
    // 14149222 does not lie on.
    s->val[OPT_BR_Y].w = c.bry;
    SANE_Parameters p;
    ASSERT_EQ(sane_kestova_ds_get_parameters(s, &p), SANE_STATUS_GOOD);
    EXPECT_EQ(p.pixels_per_line, c.ppl) << c.mode;
    EXPECT_EQ(p.bytes_per_line, c.bpl) << c.mode;
    // 25.4 mm in fixed point is a fraction below one inch, about 199.9999 lines at 200 dpi, and
    // must still count as 200. 25.39 mm gives 199.92 and must stay 199, so ordinary rounding to
    // the nearest line would be wrong.
    EXPECT_EQ(p.lines, c.lines) << c.mode;
    EXPECT_TRUE(p.last_frame);
  }
}

// A device without a lineart pixel boundary (1, or 0 for none) leaves the
// width as the area gives it; a lineart line is then (pixels + 7) / 8 bytes.
TEST_F(OptionLogic, LineartLineOfAWidthNotAMultipleOfEightHoldsEveryPixel) {
  ASSERT_EQ(SetString(s, OPT_MODE, "Lineart"), SANE_STATUS_GOOD);
  ASSERT_EQ(SetWord(s, OPT_RESOLUTION, 100), SANE_STATUS_GOOD);
  s->val[OPT_TL_X].w = 0;
  s->val[OPT_BR_X].w = SANE_FIX(169.42);  // 667 pixels at 100 dpi
  for (BYTE bound : {1, 0}) {
    // Both capability records receive the same boundary, so the result does not depend on which of
    // them the calculation reads.
    s->newAbility.LineartPixelBound = bound;
    s->ability_ex.LineartPixelBound = bound;
    SANE_Parameters p;
    ASSERT_EQ(sane_kestova_ds_get_parameters(s, &p), SANE_STATUS_GOOD);
    EXPECT_EQ(p.pixels_per_line, 667) << int(bound);
    // (667 + 7) / 8 is 84. Plain division gives 83 bytes or 664 pixels and would lose the last
    // three.
    EXPECT_EQ(p.bytes_per_line, 84) << int(bound);
  }
}

TEST(OptionGates, MissingLibraryFeaturesLeaveOptionsExactlyInactive) {
  // This comes before the handle is built, since the gates and the shared string lists are settled
  // then.
  SetAllFeatures(0);
  Kestova_Scanner* s = MakeTestHandle();
  // The comparison is for equality, so a gated option may carry no other bit, not even the one for
  // being readable or advanced. The numbers are option indexes and have to move with the table.
  for (int o : {53, 54, 60, 62, 63, 67, 69, 74, 75, 79, 84, 86, 90, 92, 94, 100, 102, 104, 108, 121})
    EXPECT_EQ(s->opt[o].cap, SANE_CAP_INACTIVE) << o;
  EXPECT_EQ(s->val[OPT_AUTO_CROP_DESKEW].w, 0);
  EXPECT_EQ(s->val[OPT_FLATBED_MULTICROP].w, 1);
  // The choice lists are shared arrays shortened in place, not copies that belong to the handle.
  EXPECT_EQ(StringListCount(gRotate_list), 4);
  EXPECT_EQ(StringListCount(gColorDropout_list), 4);
  // A mode change must not bring a gated option back.
  std::vector<char> mode(s->opt[OPT_MODE].size + 1, 0);
  std::strcpy(mode.data(), "Lineart");
  ASSERT_EQ(sane_kestova_ds_control_option(s, OPT_MODE, SANE_ACTION_SET_VALUE, mode.data(), nullptr),
            SANE_STATUS_GOOD);
  // With the feature present Lineart makes this option settable, so this is the change that could
  // undo a gate.
  EXPECT_EQ(s->opt[OPT_DESPECKLE].cap, SANE_CAP_INACTIVE);
  FreeTestHandle(s);
  // Without this, handles built later in the process would be offered the shortened lists.
  RestoreStringLists();
  EXPECT_EQ(StringListCount(gColorDropout_list), 6);
  EXPECT_EQ(StringListCount(gRotate_list), 4);  // "Auto Orientation" stays cut for the process
}

TEST(OptionGates, ThreeHalftonesGiveSixBinarizationEntries) {
  SetAllFeatures(1);
  TestDevice d;
  d.halftones = 3;
  Kestova_Scanner* s = MakeTestHandle(d);
  const char* expected[] = {"Dynamic Threshold", "Fixed Processing", "Halftone 1", "Halftone 2", "Halftone 3",
                            "Diffusion"};
  // Two threshold choices, three halftones and Diffusion make 6; the full list with eight
  // halftones has 11.
  ASSERT_EQ(StringListCount(gBinarization_list), 6);
  // The order matters as well as the count: Diffusion has to move up behind the last halftone
  // present, leaving no gap.
  for (int i = 0; i < 6; ++i) EXPECT_STREQ(gBinarization_list[i], expected[i]);
  FreeTestHandle(s);
  RestoreStringLists();
  EXPECT_EQ(StringListCount(gBinarization_list), 11);
  SetAllFeatures(0);
}

TEST(OptionGates, InvalidPadCountLeavesCounterInactive) {
  TestDevice d;
  // As a signed SANE_Word this count would appear as -1. Neither the counter nor its reset button
  // may be offered then.
  d.pad_count = 0xFFFFFFFFu;
  Kestova_Scanner* s = MakeTestHandle(d);
  EXPECT_TRUE(s->opt[OPT_PADSCAN_COUNT].cap & SANE_CAP_INACTIVE);
  EXPECT_TRUE(s->opt[OPT_RESET_PADSCAN_COUNT].cap & SANE_CAP_INACTIVE);
  FreeTestHandle(s);
}

TEST(LongPageTable, PicksTheFirstEntryAtOrAboveTheResolution) {
  // The second column is the resolution in tens, so 15 stands for 150. The entries have to rise,
  // because the first one that is large enough is taken.
  const LONGPAGELENGTHINDEX table[] = {{0, 15, 1000}, {0, 30, 2000}, {0, 60, 4000}};
  struct {
    int q;
    unsigned index;
    // For 200 the entry 150 is too small and 300 is taken at index 1. An exact match such as 300
    // stays on its own entry instead of moving to the next.
    int res;
  } cases[] = {{200, 1, 300}, {700, 2, 600}, {100, 0, 150}, {300, 1, 300}, {600, 2, 600}};
  for (const auto& c : cases) {
    int res = 0;
    EXPECT_EQ(LongPageTargetIndex(table, 3, c.q, &res), c.index) << c.q;
    EXPECT_EQ(res, c.res) << c.q;
  }
}

TEST(Prefeed, TimeInTenthsRounds) {
  EXPECT_EQ(PrefeedTimeTenths(SANE_FIX(2.0)), 20);
  // 2.3 becomes 150732 in fixed point, or 22.9999 tenths. Cutting off the fraction would give 22,
  // so the conversion has to round.
  EXPECT_EQ(PrefeedTimeTenths(SANE_FIX(2.3)), 23);
  EXPECT_EQ(PrefeedTimeTenths(SANE_FIX(0.5)), 5);
  EXPECT_EQ(PrefeedTimeTenths(SANE_FIX(5.0)), 50);
}

TEST(NvmRecord, Version100IsKeptInTheVersion200Layout) {
  NVMDATA_VER100 v100 = {};
  v100.CtrlID = 0x4B53;
  v100.Version = 100;
  v100.PadScanCount = 1234;
  std::memcpy(v100.SN, "SN-100", 6);
  v100.PowerOnTime = 99;
  // out is not initialised here, so the zero expected in a field the old version lacks must be
  // written by the function.
  NVMDATA_VER200 out;
  NormaliseNvmRecord(&v100, &out);
  // The unary plus makes a temporary. EXPECT_EQ takes references, which cannot bind to a field of
  // a packed record, and a byte-sized field is printed as a number this way.
  EXPECT_EQ(+out.Version, 200);
  EXPECT_EQ(+out.Size, 262);
  EXPECT_EQ(+out.CtrlID, 0x4B53);
  EXPECT_EQ(+out.PadScanCount, 1234u);
  EXPECT_EQ(std::memcmp(out.SN, "SN-100", 6), 0);
  EXPECT_EQ(+out.PowerOnTime, 99u);
  EXPECT_EQ(+out.ReverseRollerCount, 0u);
  NVMDATA_VER200 v200 = {};
  v200.Version = 200;
  v200.ReverseRollerCount = 5;
  NormaliseNvmRecord(&v200, &out);
  // A record that is already version 200 passes through byte for byte; even its Size, zero here,
  // is not replaced by 262.
  EXPECT_EQ(std::memcmp(&out, &v200, sizeof out), 0);
}

TEST(PixelBoundary, MultistreamChoosesGreyOrColour) {
  Kestova_Scanner* s = MakeTestHandle();
  // Three different boundaries, so the result reveals which of them was used.
  s->newAbility.LineartPixelBound = 32;
  s->newAbility.GrayPixelBound = 16;
  s->newAbility.ColorPixelBound = 8;
  s->c_mode = KS_THRESHOLDED;
  EXPECT_EQ(get_pixel_boundary(s), 32);
  // The mode stays thresholded throughout; the multistream bits alone move the choice from the
  // lineart boundary to the gray or colour one.
  s->adv_setting.MultistreamInternal = 0x01;
  EXPECT_EQ(get_pixel_boundary(s), 16);
  s->adv_setting.MultistreamInternal = 0x10;
  EXPECT_EQ(get_pixel_boundary(s), 8);
  FreeTestHandle(s);
}

}  // namespace

namespace {
TEST(DeviceSizes, ExtremeValuesStayWithinAFixedPointNumber) {
  // The sizes are far beyond the 32767 that the whole part of a SANE_Fixed can hold. Both ends are
  // clamped, as an overflow could turn the sign of a limit.
  const SANE_Range huge = OverscanRange(65535, 65535, 1);
  EXPECT_EQ(huge.max, static_cast<SANE_Word>(32767.0 * 65536));
  EXPECT_EQ(huge.min, static_cast<SANE_Word>(-32767.0 * 65536));
  // A zero in the last argument has to give an empty range, 0 to 0.
  const SANE_Range none = OverscanRange(100, 100, 0);
  EXPECT_EQ(none.min, 0);
  EXPECT_EQ(none.max, 0);
  TestDevice d;
  Kestova_Scanner* s = MakeTestHandle(d);
  s->newAbility.BaseRes = 1;
  s->newAbility.ADFMaxLength = 0xFFFFFF;
  // The largest length a SANE_Fixed holds, raised onto the 0.01 mm step.
  EXPECT_EQ(SourceMaxLength(s, KS_ADF), (static_cast<SANE_Word>(32767.0 * 65536) / 655 + 1) * 655);
  FreeTestHandle(s);
}
}  // namespace

namespace {

// Every active number whose range has a step, and the range's ends, lie on
// that step: a frontend that sets back what it reads (scanimage sets the
// scan area on every scan) must never be told of a rounding.
void ExpectNumbersOnTheirSteps(Kestova_Scanner* s, const std::string& state) {
  for (int o = 1; o < NUM_OPTIONS; ++o) {
    const SANE_Option_Descriptor& d = s->opt[o];
    // Inactive options are left out because a frontend neither sees nor sets them.
    if (d.constraint_type != SANE_CONSTRAINT_RANGE || (d.cap & SANE_CAP_INACTIVE)) continue;
    if (d.type != SANE_TYPE_INT && d.type != SANE_TYPE_FIXED) continue;
    const SANE_Range& r = *d.constraint.range;
    // A step of 0 means any value in the range will do, and the remainder below could not be
    // computed with it.
    if (r.quant == 0) continue;
    SCOPED_TRACE(state + ", option " + d.name);
    EXPECT_EQ((r.max - r.min) % r.quant, 0) << "max " << r.max << " min " << r.min;
    // For a gamma table s->val holds no single number, so its check ends with the limits of the
    // range.
    if (d.size != static_cast<SANE_Int>(sizeof(SANE_Word))) continue;
    const SANE_Word v = s->val[o].w;
    EXPECT_GE(v, r.min);
    EXPECT_LE(v, r.max);
    // Steps are counted from the minimum, not from 0; a range starting between two multiples of
    // the step would fail otherwise.
    EXPECT_EQ((v - r.min) % r.quant, 0) << "value " << v << " min " << r.min;
  }
}

}  // namespace

TEST_F(OptionLogic, NumbersTheBackendSetsLieOnTheirSteps) {
  ExpectNumbersOnTheirSteps(s, "open");
  for (const char* source : {"Flatbed", "ADF Front", "ADF Duplex", "Automatic"}) {
    // A source the device does not offer is passed over; the test is about numbers, not about
    // which sources exist.
    if (SetString(s, OPT_SOURCE, source) != SANE_STATUS_GOOD) continue;
    ExpectNumbersOnTheirSteps(s, source);
  }
  ASSERT_EQ(SetString(s, OPT_SOURCE, "ADF Front"), SANE_STATUS_GOOD);
  ASSERT_EQ(SetWord(s, OPT_AUTO_CROP_DESKEW, 0), SANE_STATUS_GOOD);
  ASSERT_EQ(SetString(s, OPT_ADDITIONAL_LENGTH_DETECTION, "Enable"), SANE_STATUS_GOOD);
  ExpectNumbersOnTheirSteps(s, "additional length detection");
  for (SANE_Word long_paper : {1, 0}) {
    // The made-up device may refuse this option, in which case there is no state to examine.
    if (SetWord(s, OPT_LONG_PAPER_SCAN, long_paper) != SANE_STATUS_GOOD) continue;
    // The check follows a resolution change, so it covers what both the switch and the new
    // resolution leave behind.
    ASSERT_EQ(SetWord(s, OPT_RESOLUTION, 200), SANE_STATUS_GOOD);
    ExpectNumbersOnTheirSteps(s, long_paper ? "long paper" : "long paper off");
  }
}

TEST_F(OptionLogic, LineartTakesTheMultiStreamListOutOfPlay) {
  ASSERT_EQ(SetString(s, OPT_MODE, "Color"), SANE_STATUS_GOOD);
  // A choice other than the default is made first, so that Lineart has something to take back.
  ASSERT_EQ(SetString(s, OPT_MULTISTREAM_LIST, "Color + Gray"), SANE_STATUS_GOOD);
  ASSERT_EQ(SetString(s, OPT_MODE, "Lineart"), SANE_STATUS_GOOD);
  EXPECT_FALSE(Active(s, OPT_MULTISTREAM_LIST));
  EXPECT_FALSE(Settable(s, OPT_MULTISTREAM_LIST));
  EXPECT_EQ(SetString(s, OPT_MULTISTREAM_LIST, "Color + Gray"), SANE_STATUS_INVAL);
  // The choice made in colour adds no grey page to a black-and-white scan.
  EXPECT_FALSE(color_mode_has_gray(s, s->c_mode));
  EXPECT_FALSE(color_mode_has_color(s));
  // Read from the handle because an inactive option refuses a read through the entry point.
  EXPECT_EQ(std::string(s->val[OPT_MULTISTREAM_LIST].s), "No Multi-Stream");
  for (const char* mode : {"Gray", "Color"}) {
    ASSERT_EQ(SetString(s, OPT_MODE, mode), SANE_STATUS_GOOD);
    // Leaving Lineart has to restore both bits, as the list was made inactive and not settable.
    EXPECT_TRUE(Active(s, OPT_MULTISTREAM_LIST)) << mode;
    EXPECT_TRUE(Settable(s, OPT_MULTISTREAM_LIST)) << mode;
  }
}

TEST_F(OptionLogic, LongPaperShowsWhenItTurnsCropAndDeskewOff) {
  ASSERT_EQ(SetString(s, OPT_SOURCE, "ADF Front"), SANE_STATUS_GOOD);
  // The made-up device has no long-page table; the switch alone is enough here.
  SetActive(s, OPT_LONG_PAPER_SCAN, true);
  // The two bits are independent, and a write needs the option to be active as well as settable.
  SetSettable(s, OPT_LONG_PAPER_SCAN, true);
  struct {
    DWORD image_type;
    SANE_Word blank_removal;
    // Either reason turns cropping off by itself: the image type bits in the first case, blank
    // page removal in the second. With neither, cropping stays.
    bool crop_stays;
  } cases[] = {{0x1000 | 0x10000, 0, false}, {0, 1, false}, {0, 0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.image_type) + " " + std::to_string(c.blank_removal));
    // The image type goes in before the switch is set, so that the switch finds the new value.
    s->newAbility.ImageType = c.image_type;
    ASSERT_EQ(SetWord(s, OPT_BLANKPAGE_REMOVAL, c.blank_removal), SANE_STATUS_GOOD);
    ASSERT_EQ(SetWord(s, OPT_LONG_PAPER_SCAN, 1), SANE_STATUS_GOOD);
    EXPECT_EQ(Active(s, OPT_AUTO_CROP_DESKEW), c.crop_stays);
    EXPECT_EQ(Active(s, OPT_AUTO_CROP_DESKEW_ADJ_TOP), c.crop_stays);
    // Switching back must make cropping visible again in each case, which also gives the next one
    // the same starting point.
    ASSERT_EQ(SetWord(s, OPT_LONG_PAPER_SCAN, 0), SANE_STATUS_GOOD);
    EXPECT_TRUE(Active(s, OPT_AUTO_CROP_DESKEW));
    EXPECT_TRUE(Active(s, OPT_AUTO_CROP_DESKEW_ADJ_TOP));
  }
}
