// What the device-setting options and buttons send to the driver, on both
// interfaces: power-off time, pre-feed and its time, eject, and manual
// calibration with its passes and the flat interface's busy poll. The
// driver's functions are recording stand-ins.
#include <gtest/gtest.h>
#include <sane/sane.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "backend_state.h"
#include "frontend/backend_entry.h"
#include "loading/lld_binding.h"
#include "option_test_handle.h"
#include "options/device_actions.h"
#include "options/option_index.h"

namespace {

std::vector<std::string> g_calls;

std::string Call(const char* name, long a = 0, long b = 0, long c = 0) {
  return std::string(name) + " " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c);
}

LONG WriteNvm(DWORD, DWORD*, DWORD tag, DWORD type, void* data, DWORD to_device) {
  DWORD value = 0;
  // The type selects how many bytes are read: 1 gives one, 2 gives two, anything else four. Value
  // starts at zero because a short copy leaves its other bytes untouched.
  std::memcpy(&value, data, type == 1 ? 1 : type == 2 ? 2 : 4);
  // A write whose last argument is not 1 gets a suffix, so an expected text without it also checks
  // that argument.
  g_calls.push_back(Call("KSWriteNVMData", tag, type, value) + (to_device == 1 ? "" : " cached"));
  return 0;
}
LONG g_release_result = 0;
LONG ReleasePaper(DWORD, DWORD*, DWORD direction, DWORD pages, DWORD extra) {
  // The cast through a signed 32-bit type makes a page count of 0xFFFFFFFF read as -1 in the
  // record, even where long has 64 bits.
  g_calls.push_back(Call("KSReleasePaper", direction, static_cast<int32_t>(pages), extra));
  return g_release_result;
}
// SetUp does not reset this value, so a test that sets it to 0 has to put it back to 1 for those
// that follow.
BYTE g_paper = 1;
LONG Sensor(DWORD, DWORD*, LONG*, BYTE* out, DWORD) {
  *out = g_paper;
  return 0;
}
DWORD g_passes = 2;
LONG ResetCalibration(DWORD, DWORD*, DWORD* passes) {
  g_calls.push_back("KSResetCalibrationData");
  *passes = g_passes;
  return 0;
}
LONG g_do_result = 0;
LONG DoCalibration(DWORD, DWORD*) {
  g_calls.push_back("KSDoCalibrationData");
  return g_do_result;
}
BOOL SetNvram(void* data, DWORD size, WORD item) {
  // Only the first byte of the data is recorded, whatever size says; the size is recorded beside
  // it.
  g_calls.push_back(Call("SetNVRAMValue", item, size, *static_cast<BYTE*>(data)));
  return TRUE;
}
BOOL PowerOffTime(WORD minutes) {
  g_calls.push_back(Call("SendPowerOffTime", minutes));
  return TRUE;
}
BOOL AdfStatus(BYTE* status) {
  *status = 1;
  return TRUE;
}
BOOL FlatReset(WORD* passes) {
  g_calls.push_back("ResetCalibrationData");
  *passes = 3;
  return TRUE;
}
int g_flat_do_calls = 0;
BOOL FlatDo() {
  g_calls.push_back("DoCalibrationData");
  return ++g_flat_do_calls > 1;  // the first pass finds the device still calibrating
}
int g_busy_polls = 0;
// The comparison comes before the decrement: starting from 1, the first poll reports -2002 and the
// second one 0, as do later ones.
BOOL LastStatus(void*, long* code) {
  *code = g_busy_polls-- > 0 ? -2002 : 0;
  g_calls.push_back(Call("GetLastStatusCode", *code));
  return TRUE;
}

class DeviceWrites : public ::testing::Test {
 protected:
  void SetUp() override {
    SetAllFeatures(1);
    TestDevice device;
    // Calibration, power saving, power off, pre-feed, eject to the opposite
    // side and the eject button.
    device.capability1 = 0x10 | 0x20 | 0x40 | (1u << 12) | (1u << 23) | (1u << 28);
    s = MakeTestHandle(device);
    // Cleared after the handle is made, so that nothing recorded while building it counts towards
    // a test.
    g_calls.clear();
    KSWriteNVMData = WriteNvm;
    KSReleasePaper = ReleasePaper;
    KSSensorStatus = Sensor;
    KSResetCalibrationData = ResetCalibration;
    KSDoCalibrationData = DoCalibration;
    SetNVRAMValue = SetNvram;
    SendPowerOffTime = PowerOffTime;
  }
  void TearDown() override {
    // The bound pointers are globals that outlive the fixture. All are cleared here, including the
    // four that only the flat calibration test binds, and the interface flag returns to 1 for the
    // next test.
    KSWriteNVMData = nullptr;
    KSReleasePaper = nullptr;
    KSSensorStatus = nullptr;
    KSResetCalibrationData = nullptr;
    KSDoCalibrationData = nullptr;
    SetNVRAMValue = nullptr;
    SendPowerOffTime = nullptr;
    GetADFStatus = nullptr;
    ResetCalibrationData = nullptr;
    DoCalibrationData = nullptr;
    GetLastStatusCode = nullptr;
    g_bNewKsApi = 1;
    FreeTestHandle(s);
  }
  SANE_Status Set(int option, const void* value) {
    return sane_kestova_ds_control_option(s, option, SANE_ACTION_SET_VALUE, const_cast<void*>(value), nullptr);
  }
  SANE_Status Press(int option) { return Set(option, nullptr); }
  Kestova_Scanner* s = nullptr;
};

// The steps share one handle and run in order. Pre-feed times go out in tenths of a second:
// SANE_FIX(2.3) truncates to 150732, which is about 2.29999, so the expected 23 needs rounding
// where truncation would give 22. Switching pre-feed off sends 2, not 0.
TEST_F(DeviceWrites, PowerOffAndPreFeedGoToTheNonVolatileItems) {
  struct Step {
    int option;
    SANE_Word word;
    const char* text;
    std::string sent;
  } steps[] = {
      {OPT_POWEROFF, 0, "Enable", Call("KSWriteNVMData", 7, 2, 240)},
      {OPT_POWEROFF_TIME, 300, nullptr, Call("KSWriteNVMData", 7, 2, 300)},
      {OPT_POWEROFF, 0, "Disable", Call("KSWriteNVMData", 7, 2, 0)},
      {OPT_PREFEED, SANE_TRUE, nullptr, Call("KSWriteNVMData", 8, 1, 1)},
      {OPT_PREFEED_TIME, SANE_FIX(2.3), nullptr, Call("KSWriteNVMData", 9, 1, 23)},
      {OPT_PREFEED_TIME, SANE_FIX(0.5), nullptr, Call("KSWriteNVMData", 9, 1, 5)},
      {OPT_PREFEED, SANE_FALSE, nullptr, Call("KSWriteNVMData", 8, 1, 2)},
  };
  for (const Step& st : steps) {
    g_calls.clear();
    // String options are passed in a writable buffer, because the control call takes a non-const
    // pointer.
    char text[32] = {};
    if (st.text) std::snprintf(text, sizeof text, "%s", st.text);
    ASSERT_EQ(st.text ? Set(st.option, text) : Set(st.option, &st.word), SANE_STATUS_GOOD) << st.sent;
    ASSERT_EQ(g_calls.size(), 1u) << st.sent;
    EXPECT_EQ(g_calls[0], st.sent);
  }
}

TEST_F(DeviceWrites, FlatInterfaceUsesItsOwnCalls) {
  g_bNewKsApi = 0;
  // The handlers are called directly here, without the control call, so the test stores each
  // option's value in the handle first.
  s->val[OPT_PREFEED].w = SANE_TRUE;
  OnPrefeedSetting(s, OPT_PREFEED, nullptr);
  s->val[OPT_PREFEED_TIME].w = SANE_FIX(2.0);
  OnPrefeedSetting(s, OPT_PREFEED_TIME, nullptr);
  s->val[OPT_POWEROFF_TIME].w = 120;
  OnPowerOffTimeChange(s, OPT_POWEROFF_TIME, nullptr);
  // Adds no entry to the expected list: KSReleasePaper is still bound to its recorder, so a call
  // to it would show up as a fourth one.
  OnEjectPaper(s, OPT_EJECTPAPER, nullptr);
  const std::vector<std::string> expected = {Call("SetNVRAMValue", 14, 1, 1), Call("SetNVRAMValue", 15, 1, 20),
                                             Call("SendPowerOffTime", 120)};
  EXPECT_EQ(g_calls, expected);
}

TEST_F(DeviceWrites, EjectSendsTheDirectionAndReportsSuccessWhateverTheDeviceSays) {
  ASSERT_EQ(Press(OPT_EJECTPAPER), SANE_STATUS_GOOD);
  const SANE_Word on = SANE_TRUE;
  ASSERT_EQ(Set(OPT_EJECT_PAPER_OPPOSITE_SIDE, &on), SANE_STATUS_GOOD);
  g_release_result = -2015;
  EXPECT_EQ(Press(OPT_EJECTPAPER), SANE_STATUS_GOOD);
  g_release_result = 0;
  // The direction is 2 by default and 1 once the opposite side is chosen. Setting that option
  // records nothing itself; only the two presses do.
  const std::vector<std::string> expected = {Call("KSReleasePaper", 2, -1, 0), Call("KSReleasePaper", 1, -1, 0)};
  EXPECT_EQ(g_calls, expected);
}

TEST_F(DeviceWrites, CalibrationNeedsTheSheetAndRunsEveryPass) {
  g_paper = 0;
  EXPECT_EQ(Press(OPT_CALIBRATION), SANE_STATUS_NO_DOCS);
  // Without a sheet not even the reset may be sent.
  EXPECT_TRUE(g_calls.empty());
  g_paper = 1;
  g_passes = 2;
  ASSERT_EQ(Press(OPT_CALIBRATION), SANE_STATUS_GOOD);
  const std::vector<std::string> expected = {"KSResetCalibrationData", "KSDoCalibrationData", "KSDoCalibrationData"};
  EXPECT_EQ(g_calls, expected);
  g_calls.clear();
  g_passes = 3;
  g_do_result = -2013;  // a jam in the first pass ends the calibration with its status
  EXPECT_EQ(Press(OPT_CALIBRATION), SANE_STATUS_JAMMED);
  g_do_result = 0;
  // One reset and the one failed pass; carrying on through all three passes would have recorded
  // four calls.
  EXPECT_EQ(g_calls.size(), 2u);
}

// The flat interface: a pass that fails while the device reports -2002 is
// waited for, tried once more, and the calibration then ends.
TEST_F(DeviceWrites, FlatCalibrationWaitsWhileTheDeviceIsCalibrating) {
  g_bNewKsApi = 0;
  s->ability_ex.ScannerCapability = 0x100;
  s->ability_ex.DriverFunctionSupport2 = 0x80000;
  GetADFStatus = AdfStatus;
  ResetCalibrationData = FlatReset;
  DoCalibrationData = FlatDo;
  GetLastStatusCode = LastStatus;
  g_flat_do_calls = 0;
  g_busy_polls = 1;
  ASSERT_EQ(OnDoCalibration(s, OPT_CALIBRATION, nullptr), SANE_STATUS_GOOD);
  const std::vector<std::string> expected = {"ResetCalibrationData", "DoCalibrationData",
                                             Call("GetLastStatusCode", -2002), Call("GetLastStatusCode", 0),
                                             "DoCalibrationData"};
  EXPECT_EQ(g_calls, expected);
}

}  // namespace
