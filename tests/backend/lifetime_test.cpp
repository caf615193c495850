// Backend start and end: version, language, start-up flags, the order of
// the undo steps, and a handle still open at sane_exit.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "backend_state.h"
#include "frontend/backend_entry.h"
#include "loading/close_driver.h"
#include "loading/image_library_binding.h"
#include "loading/lld_binding.h"
#include "option_test_handle.h"

namespace {

// The driver calls the fakes record, in order; global because plain function pointers carry no
// context.
std::vector<std::string> g_calls;
LONG FakeTerminateDevice(DWORD, DWORD*) {
  g_calls.push_back("KSTerminateDevice");
  return 0;
}
LONG FakeTerminateDriver(DWORD) {
  g_calls.push_back("KSTerminateDriver");
  return 0;
}
BOOL FakeFlatTerminateDriver() {
  g_calls.push_back("TerminateDriver");
  return TRUE;
}
long FakeTerminateLib() {
  g_calls.push_back("TerminateLib");
  return 0;
}

// Each test starts with an initialised backend whose terminate calls are bound to the recording
// fakes, so it can check which undo steps ran without a real driver.
class Lifetime : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    ASSERT_EQ(sane_kestova_ds_init(nullptr, nullptr), SANE_STATUS_GOOD);
    KSTerminateDevice = FakeTerminateDevice;
    KSTerminateDriver = FakeTerminateDriver;
    TerminateDriver = FakeFlatTerminateDriver;
    g_TerminateLib = FakeTerminateLib;
  }
  void TearDown() override {
    // Unbinding comes first, so the exit below cannot call the fakes. The check on g_pInitStatus
    // skips the exit when a test has already run it.
    ClearLldBindings();
    ClearPictavoBindings();
    if (g_pInitStatus) sane_kestova_ds_exit();
  }
};

TEST_F(Lifetime, InitReportsVersionOneZeroBuild300) {
  SANE_Int version = 0;
  ASSERT_EQ(sane_kestova_ds_init(&version, nullptr), SANE_STATUS_GOOD);
  EXPECT_EQ(version, SANE_VERSION_CODE(1, 0, 300));
  // Major 1 in the top byte, minor 0 in the next and build 300 = 0x12C in the low 16 bits.
  EXPECT_EQ(version, 0x0100012C);
  ASSERT_NE(g_pInitStatus, nullptr);
  EXPECT_EQ(std::memcmp(g_pInitStatus, "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 24), 0);
}

// The fourth flag stands for the driver and the fifth for the device, as the third row shows by
// setting the fourth alone. The newer interface ends them with two calls, device first, while the
// flat one needs a single TerminateDriver for both. The first flag leads to no recorded call.
TEST_F(Lifetime, CloseDriverUndoesTheFlaggedStepsInOrder) {
  struct {
    InitStatusStuff flags;
    int newer;
    std::vector<std::string> calls;
  } cases[] = {
      {{0, 0, 1, 1, 1, 0}, 1, {"TerminateLib", "KSTerminateDevice", "KSTerminateDriver"}},
      {{0, 0, 0, 1, 1, 0}, 0, {"TerminateDriver"}},
      {{0, 0, 0, 1, 0, 0}, 1, {"KSTerminateDriver"}},
      {{1, 0, 0, 0, 0, 0}, 1, {}},
  };
  for (auto& c : cases) {
    g_calls.clear();
    *g_pInitStatus = c.flags;
    g_bNewKsApi = c.newer;
    CloseDriver();
    EXPECT_EQ(g_calls, c.calls);
    // The record itself stays allocated and only its flags are reset, which leaves the second run
    // nothing to undo.
    const InitStatusStuff cleared = {};
    EXPECT_EQ(std::memcmp(g_pInitStatus, &cleared, sizeof cleared), 0);
    g_calls.clear();
    CloseDriver();  // a second run does nothing
    EXPECT_TRUE(g_calls.empty());
  }
}

TEST_F(Lifetime, ExitClosesAHandleStillOpenBeforeUnloading) {
  g_bNewKsApi = 1;
  InitStatusStuff* flags = g_pInitStatus;  // MakeTestHandle puts a record of its own in place
  Kestova_Scanner* s = MakeTestHandle();
  g_pInitStatus = flags;
  // Only device and driver are flagged, so TerminateLib must not appear among the calls although
  // it is bound.
  g_pInitStatus->init_device_success = 1;
  g_pInitStatus->init_driver_success = 1;
  // The exit finds the open handle through this pointer and must reset it.
  g_pCurrentScanner = s;
  sane_kestova_ds_exit();
  EXPECT_EQ(g_pCurrentScanner, nullptr);
  EXPECT_EQ(g_pInitStatus, nullptr);
  const std::vector<std::string> expected = {"KSTerminateDevice", "KSTerminateDriver"};
  EXPECT_EQ(g_calls, expected);
}

TEST_F(Lifetime, OpenWithoutDevicesOrWithABadNameFails) {
  SANE_Handle h = nullptr;
  // Points the home folder at a path that does not exist, so files of the user running the test
  // have no influence.
  setenv("HOME", "/nonexistent-home", 1);
  EXPECT_EQ(sane_kestova_ds_open("", &h), SANE_STATUS_INVAL);
  EXPECT_EQ(sane_kestova_ds_open("libusb:009:009", &h), SANE_STATUS_INVAL);
  EXPECT_EQ(sane_kestova_ds_open("linktypetoolong:3F10:0150", &h), SANE_STATUS_INVAL);
  EXPECT_EQ(sane_kestova_ds_open(nullptr, nullptr), SANE_STATUS_INVAL);
  // The failed opens must leave the caller's handle as it was.
  EXPECT_EQ(h, nullptr);
}

// Frontends walk the list up to its null entry, so a null list with a good status would be
// dereferenced.
TEST_F(Lifetime, GetDevicesGivesAListEvenWhenEmpty) {
  setenv("HOME", "/nonexistent-home", 1);
  const SANE_Device** list = nullptr;
  ASSERT_EQ(sane_kestova_ds_get_devices(&list, SANE_FALSE), SANE_STATUS_GOOD);
  ASSERT_NE(list, nullptr);
}

// The versioned name is tried in both folders before the unversioned one in either, so a versioned
// library in the fixed folder wins over an unversioned one beside the backend. The backend folder
// is passed with its trailing slash.
TEST(DriverCandidates, BackendFolderFirstThenTheFixedOne) {
  char out[4][512];
  ASSERT_EQ(DriverLibraryCandidates("/opt/sane/", "ZOD50", out), 4u);
  EXPECT_STREQ(out[0], "/opt/sane/kestova_ds/ZOD50_x64.so.1.0");
  EXPECT_STREQ(out[1], "/usr/local/lib64/sane/kestova_ds/ZOD50_x64.so.1.0");
  EXPECT_STREQ(out[2], "/opt/sane/kestova_ds/ZOD50_x64.so");
  EXPECT_STREQ(out[3], "/usr/local/lib64/sane/kestova_ds/ZOD50_x64.so");
  ASSERT_EQ(DriverLibraryCandidates("", "KG20", out), 2u);
  EXPECT_STREQ(out[0], "/usr/local/lib64/sane/kestova_ds/KG20_x64.so.1.0");
  EXPECT_STREQ(out[1], "/usr/local/lib64/sane/kestova_ds/KG20_x64.so");
}

// Each name is looked up by itself: a driver that serves ten of the newer
// interface's names gets those ten bound, the rest stay null and the call
// through them is skipped.
TEST(DriverBindings, EachNameIsBoundByItself) {
  void* library = dlopen(KS_FAKE_DRIVER, RTLD_LAZY);
  ASSERT_NE(library, nullptr) << dlerror();
  // Drops bindings left by earlier tests, so the count below reflects this library alone.
  ClearLldBindings();
  size_t count = 0;
  const LldBindingEntry* entries = NewerInterfaceBindings(&count);
  BindEntries(library, entries, count);
  size_t bound = 0;
  // A slot is the address of one of the global function pointers; reading through it shows whether
  // that name was found.
  for (size_t i = 0; i < count; ++i) bound += *static_cast<void**>(entries[i].slot) != nullptr;
  EXPECT_EQ(bound, 10u);
  EXPECT_NE(KSInitializeDriver, nullptr);
  EXPECT_NE(KSGetDeviceAbility, nullptr);
  EXPECT_NE(KSMemFree, nullptr);
  EXPECT_EQ(KSStartScan, nullptr) << "not served by this driver";
  EXPECT_EQ(KSReadPushButton, nullptr) << "not served by this driver";
  EXPECT_EQ(InitializeDriver, nullptr) << "the other family stays unbound";
  // The pointers lead into the library, so they are cleared before dlclose can unmap it and leave
  // them dangling.
  ClearLldBindings();
  EXPECT_EQ(KSInitializeDriver, nullptr);
  dlclose(library);
}

}  // namespace
