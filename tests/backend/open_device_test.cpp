// sane_open, sane_cancel and sane_close through the entry points, against a
// driver library of the test's own and the stand-in image library.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "backend_state.h"
#include "device/scanner_handle.h"
#include "frontend/backend_entry.h"
#include "frontend/entry_scope.h"

namespace {

// Beyond this the cancel thread counts as hung, not as slowed by a loaded
// machine.
constexpr int kHangMs = 10000;

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream f(path);
  f << text;
}

class OpenDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/ks_open_XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    root = dir;
    mkdir((root + "/conf").c_str(), 0700);
    WriteFile(root + "/conf/DeviceList_kestova_ds.conf", "\"FAKE\" 3F10 0999 \"Document Scanner\" \"Fake\"\n");
    WriteFile(root + "/conf/DriverInfo_kestova.conf", "7.7.7\n");
    setenv("HOME", root.c_str(), 1);
    setenv("SANE_CONFIG_DIR", (root + "/conf").c_str(), 1);
    setenv("KS_FAKE_DRIVER_LOG", (root + "/calls.log").c_str(), 1);
    setenv("KS_FAKE_SERIAL", "FAKESERIAL9", 1);
    ASSERT_EQ(sane_kestova_ds_init(nullptr, nullptr), SANE_STATUS_GOOD);
  }
  void TearDown() override {
    sane_kestova_ds_exit();
    for (const char* v :
         {"SANE_CONFIG_DIR", "KS_FAKE_SERIAL", "KS_FAKE_PIXEL_BOUND", "KS_FAKE_FIRST_SCAN", "KS_FAKE_CAPABILITY0"})
      unsetenv(v);
    std::system(("rm -rf " + root).c_str());
  }
  std::vector<std::string> Calls() {
    std::ifstream f(root + "/calls.log");
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(f, line)) lines.push_back(line);
    return lines;
  }
  size_t CountCalls(const std::string& prefix) {
    const std::vector<std::string> calls = Calls();
    return static_cast<size_t>(std::count_if(calls.begin(), calls.end(),
                                             [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
  }
  std::string GetString(SANE_Handle h, int option) {
    std::vector<char> buf(static_cast<size_t>(sane_kestova_ds_get_option_descriptor(h, option)->size) + 1, 0);
    EXPECT_EQ(sane_kestova_ds_control_option(h, option, SANE_ACTION_GET_VALUE, buf.data(), nullptr),
              SANE_STATUS_GOOD);
    return buf.data();
  }
  SANE_Word GetWord(SANE_Handle h, int option) {
    SANE_Word w = -1;
    EXPECT_EQ(sane_kestova_ds_control_option(h, option, SANE_ACTION_GET_VALUE, &w, nullptr), SANE_STATUS_GOOD);
    return w;
  }
  std::string root;
};

// The driver opens its first device when it is given no target; a network
// scanner that the driver does not list must not open whatever that is.
TEST_F(OpenDevice, NetworkScannerTheDriverDoesNotListIsNotOpened) {
  setenv("KS_FAKE_LISTED", "0", 1);
  SANE_Handle h = nullptr;
  EXPECT_EQ(sane_kestova_ds_open("netscan:3F10:0999", &h), SANE_STATUS_INVAL);
  unsetenv("KS_FAKE_LISTED");
  EXPECT_EQ(CountCalls("KSInitializeDevice null"), 0u);
  EXPECT_EQ(CountCalls("KSInitializeDevice virtual:0x3F10:0x0999"), 1u);
  // Once the driver lists it, the same name opens that device by its target.
  ASSERT_EQ(sane_kestova_ds_open("netscan:3F10:0999", &h), SANE_STATUS_GOOD);
  EXPECT_EQ(CountCalls("KSInitializeDevice tcpip:127.0.0.1:1"), 1u);
  sane_kestova_ds_close(h);
}

TEST_F(OpenDevice, TableComesFromTheDevicesRecords) {
  SANE_Handle h = nullptr;
  ASSERT_EQ(sane_kestova_ds_open("netscan:3F10:0999", &h), SANE_STATUS_GOOD);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(sane_kestova_ds_get_option_descriptor(h, OPT_RESOLUTION)->constraint.range->max, 1200);
  EXPECT_EQ(GetString(h, OPT_SERIAL_NUMBER), "FAKESERIAL9");
  EXPECT_EQ(GetString(h, OPT_SCANNER_MODEL_NAME), "FAKE");
  EXPECT_EQ(GetString(h, OPT_DEVICE_INFO), "3F10:0999:7.7.7:9.99");
  EXPECT_EQ(GetString(h, OPT_SOURCE), "ADF Duplex");
  EXPECT_EQ(GetWord(h, OPT_ROLLER_COUNT), 500);
  EXPECT_EQ(GetString(h, OPT_POWERSAVING), "Enable");
  EXPECT_EQ(GetWord(h, OPT_POWERSAVING_TIME), 20);
  auto* s = static_cast<Kestova_Scanner*>(h);
  // Overscan at the optical resolution of 600: head 300/150, tail 600/60;
  // the adjustments end on their 0.01 mm step (655) inside it.
  EXPECT_EQ(s->hw->crop_adj_top_range.max, static_cast<SANE_Word>(12.7 * 65536) / 655 * 655);
  EXPECT_EQ(s->hw->crop_adj_bottom_range.max, static_cast<SANE_Word>(25.4 * 65536) / 655 * 655);
  EXPECT_EQ(s->hw->overscan_bottom_range.min, static_cast<SANE_Word>(-2.54 * 65536));
  EXPECT_EQ(s->hw->crop_adj_left_range.max, 0);  // no horizontal overscan
  EXPECT_EQ(CountCalls("KSWriteNVMData tag=3"), 0u);  // the first-scan date is set already
  // Long paper at 300 dpi takes the 300-dpi entry of the device's table.
  EXPECT_FALSE(sane_kestova_ds_get_option_descriptor(h, OPT_LONG_PAPER_SCAN)->cap & SANE_CAP_INACTIVE);
  SANE_Word on = SANE_TRUE;
  ASSERT_EQ(sane_kestova_ds_control_option(h, OPT_LONG_PAPER_SCAN, SANE_ACTION_SET_VALUE, &on, nullptr),
            SANE_STATUS_GOOD);
  // The long-page length raised onto the area's 0.01 mm step (655).
  EXPECT_EQ(GetWord(h, OPT_BR_Y), (static_cast<SANE_Word>(60000 * 25.4 / 300 * 65536) / 655 + 1) * 655);
  sane_kestova_ds_close(h);
  const std::vector<std::string> calls = Calls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[calls.size() - 2], "KSTerminateDevice");
  EXPECT_EQ(calls.back(), "KSTerminateDriver");
}

// The device's hardware-processing abilities come from ScannerCapability0:
// its bits 2 to 5 and 10 to 31 are the 26 flags in their order, bits 0, 1
// and 6 to 9 none. Each bit alone sets exactly its flag; all bits set all.
TEST_F(OpenDevice, EachAbilityBitSetsItsOwnHardwareProcessingFlag) {
  constexpr int kFlags = sizeof(HW_Ability) / sizeof(int);
  static_assert(kFlags == 26, "26 hardware-processing flags");
  const auto flagOfBit = [](int bit) { return bit >= 2 && bit <= 5 ? bit - 2 : bit >= 10 ? bit - 6 : -1; };
  for (int bit = -1; bit < 32; ++bit) {  // -1: every bit
    SCOPED_TRACE(bit);
    const unsigned long word = bit < 0 ? 0xFFFFFFFFul : 1ul << bit;
    setenv("KS_FAKE_CAPABILITY0", std::to_string(word).c_str(), 1);
    SANE_Handle h = nullptr;
    ASSERT_EQ(sane_kestova_ds_open("netscan:3F10:0999", &h), SANE_STATUS_GOOD);
    int flags[kFlags];
    std::memcpy(flags, &static_cast<Kestova_Scanner*>(h)->hw_ability, sizeof flags);
    for (int f = 0; f < kFlags; ++f) EXPECT_EQ(flags[f], bit < 0 || f == flagOfBit(bit) ? 1 : 0) << "flag " << f;
    sane_kestova_ds_close(h);
  }
}

TEST_F(OpenDevice, UnsetFirstScanDateIsWrittenOnce) {
  setenv("KS_FAKE_FIRST_SCAN", "0", 1);
  SANE_Handle h = nullptr;
  ASSERT_EQ(sane_kestova_ds_open("netscan:3F10:0999", &h), SANE_STATUS_GOOD);
  EXPECT_EQ(CountCalls("KSWriteNVMData tag=3 type=6"), 1u);
  sane_kestova_ds_close(h);
}

TEST_F(OpenDevice, PixelBoundOfZeroIsRefusedAndALaterOpenStartsClean) {
  setenv("KS_FAKE_PIXEL_BOUND", "0", 1);
  SANE_Handle h = nullptr;
  EXPECT_EQ(sane_kestova_ds_open("netscan:3F10:0999", &h), SANE_STATUS_IO_ERROR);
  EXPECT_EQ(h, nullptr);
  setenv("KS_FAKE_PIXEL_BOUND", "8", 1);
  ASSERT_EQ(sane_kestova_ds_open("netscan:3F10:0999", &h), SANE_STATUS_GOOD);
  // The driver left initialised by the failed open was ended before the new start.
  const std::vector<std::string> calls = Calls();
  const auto second_init = std::find(calls.begin() + 1, calls.end(), "KSInitializeDriver");
  ASSERT_NE(second_init, calls.end());
  EXPECT_NE(std::find(calls.begin(), second_init, "KSTerminateDriver"), second_init);
  sane_kestova_ds_close(h);
}

TEST_F(OpenDevice, SecondOpenWhileOneIsOpenIsBusy) {
  SANE_Handle h = nullptr, h2 = nullptr;
  ASSERT_EQ(sane_kestova_ds_open("netscan:3F10:0999", &h), SANE_STATUS_GOOD);
  const size_t inits = CountCalls("KSInitializeDriver");
  EXPECT_EQ(sane_kestova_ds_open("netscan:3F10:0999", &h2), SANE_STATUS_DEVICE_BUSY);
  EXPECT_EQ(h2, nullptr);
  EXPECT_EQ(CountCalls("KSInitializeDriver"), inits);
  EXPECT_EQ(GetString(h, OPT_SERIAL_NUMBER), "FAKESERIAL9");  // the first handle still works
  sane_kestova_ds_close(h);
}

TEST_F(OpenDevice, CancelShowsTheCountersTheDeviceNowHolds) {
  SANE_Handle h = nullptr;
  ASSERT_EQ(sane_kestova_ds_open("netscan:3F10:0999", &h), SANE_STATUS_GOOD);
  ASSERT_EQ(sane_kestova_ds_control_option(h, OPT_RESET_ROLLER_COUNT, SANE_ACTION_SET_VALUE, nullptr, nullptr),
            SANE_STATUS_GOOD);
  EXPECT_EQ(CountCalls("KSWriteNVMData tag=5 type=3 value=0"), 1u);
  auto* s = static_cast<Kestova_Scanner*>(h);
  s->val[OPT_ROLLER_COUNT].w = 999;  // stale display
  const size_t reads = CountCalls("KSReadNVMData");
  // The cancel itself may run in a signal handler: it reads nothing. The
  // handle's cancel thread reads the record, held off here by the entry
  // lock, which a frontend call would hold while it runs.
  LockEntries();
  sane_kestova_ds_cancel(h);
  EXPECT_EQ(CountCalls("KSReadNVMData"), reads);
  UnlockEntries();
  // Then at once, with no further call of the frontend's (a GUI frontend
  // stays idle after its cancel).
  for (int waited_ms = 0; CountCalls("KSReadNVMData") == reads && waited_ms < kHangMs; waited_ms += 5) usleep(5000);
  EXPECT_EQ(CountCalls("KSReadNVMData"), reads + 1);
  // The next call shows the counters read, and reads no more.
  ASSERT_EQ(sane_kestova_ds_get_parameters(h, nullptr), SANE_STATUS_GOOD);
  EXPECT_EQ(CountCalls("KSReadNVMData"), reads + 1);
  EXPECT_EQ(s->val[OPT_ROLLER_COUNT].w, 0);
  EXPECT_EQ(s->val[OPT_PADSCAN_COUNT].w, 77);
  sane_kestova_ds_close(h);
}

TEST_F(OpenDevice, ExitWithAnOpenHandleEndsTheDriverFirst) {
  SANE_Handle h = nullptr;
  ASSERT_EQ(sane_kestova_ds_open("netscan:3F10:0999", &h), SANE_STATUS_GOOD);
  sane_kestova_ds_exit();
  EXPECT_EQ(g_pCurrentScanner, nullptr);
  EXPECT_EQ(Calls().back(), "KSTerminateDriver");
  ASSERT_EQ(sane_kestova_ds_init(nullptr, nullptr), SANE_STATUS_GOOD);  // for TearDown
}

TEST_F(OpenDevice, UnknownModelAndNamesNotListedAreRefused) {
  SANE_Handle h = nullptr;
  EXPECT_EQ(sane_kestova_ds_open("netscan:3F10:0111", &h), SANE_STATUS_INVAL);
  EXPECT_EQ(sane_kestova_ds_open("libusb:001:001", &h), SANE_STATUS_INVAL);
  EXPECT_EQ(h, nullptr);
  EXPECT_TRUE(Calls().empty());
}

}  // namespace
