// The network step of discovery against a driver library of the test's own:
// the serial number confirms the device, and a driver in use is never
// initialised again.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "backend_state.h"
#include "discovery/device_list.h"
#include "discovery/discovery.h"
#include "discovery/module_path.h"

namespace {

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream f(path);
  f << text;
}

std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream f(path);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(f, line)) lines.push_back(line);
  return lines;
}

class NetworkProbe : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/ks_probe_XXXXXX";
    ASSERT_TRUE(mkdtemp(dir));
    root = dir;
    mkdir((root + "/home").c_str(), 0700);
    mkdir((root + "/home/Documents").c_str(), 0700);
    mkdir((root + "/home/Documents/TLK").c_str(), 0700);
    mkdir((root + "/conf").c_str(), 0700);
    WriteFile(root + "/conf/DeviceList_kestova_ds.conf", "\"FAKE\" 3F10 0999 \"Document Scanner\" \"Fake\"\n");
    WriteTlk("FAKE0001");
    setenv("HOME", (root + "/home").c_str(), 1);
    setenv("SANE_CONFIG_DIR", (root + "/conf").c_str(), 1);
    setenv("KS_FAKE_DRIVER_LOG", (root + "/calls.log").c_str(), 1);
    GetBackendCurrentPath(sizeof g_szBackendCurrentPath, g_szBackendCurrentPath);
    g_pInitStatus = &flags;
    ResetNetworkProbeCache();
  }
  void TearDown() override {
    FreeDeviceLists();
    ResetNetworkProbeCache();
    g_pInitStatus = nullptr;
    unsetenv("SANE_CONFIG_DIR");
    unsetenv("KS_FAKE_SERIAL");
    std::system(("rm -rf " + root).c_str());
  }
  void WriteTlk(const std::string& serial) {
    WriteFile(root + "/home/Documents/TLK/TLK.json",
              "{\n \"VendorName\" : \"Maker\",\n \"ProductName\" : \"NetFake\",\n \"SerialNo\" : \"" + serial +
                  "\",\n \"VID\" : \"0x3F10\",\n \"PID\" : \"0x0999\"\n}\n");
  }
  std::vector<std::string> Calls() { return ReadLines(root + "/calls.log"); }
  bool NetworkListed() {
    for (uint32_t i = 0; i < g_NumOfDevices; ++i)
      if (std::string(g_pDeviceList[i]->name) == "netscan:3F10:0999") return true;
    return false;
  }
  std::string root;
  InitStatusStuff flags = {};
};

TEST_F(NetworkProbe, MatchingSerialListsTheScannerAndEndsTheDriver) {
  setenv("KS_FAKE_SERIAL", "FAKE0001", 1);
  ASSERT_EQ(UpdateScannerList(), SANE_STATUS_GOOD);
  ASSERT_TRUE(NetworkListed());
  EXPECT_STREQ(g_pDeviceList[0]->vendor, "Maker");
  EXPECT_STREQ(g_pDeviceList[0]->model, "NetFake");
  EXPECT_STREQ(g_pDeviceList[0]->type, "Document Scanner");
  const std::vector<std::string> expected = {"KSInitializeDriver", "KSGetDeviceList", "KSMemFree",
                                             "KSInitializeDevice tcpip:127.0.0.1:1", "KSReadNVMData 0",
                                             "KSMemFree", "KSTerminateDevice", "KSTerminateDriver"};
  EXPECT_EQ(Calls(), expected);
}

// Only the device the file names is probed: given no target, a driver whose
// list holds no network device would open its first device, whatever it is.
TEST_F(NetworkProbe, DeviceMissingFromTheDriversListIsAskedForByItsOwnIdentifiers) {
  setenv("KS_FAKE_SERIAL", "FAKE0001", 1);
  setenv("KS_FAKE_LISTED", "0", 1);
  ASSERT_EQ(UpdateScannerList(), SANE_STATUS_GOOD);
  unsetenv("KS_FAKE_LISTED");
  EXPECT_FALSE(NetworkListed());
  size_t opens = 0;
  for (const std::string& call : Calls()) {
    if (call.rfind("KSInitializeDevice", 0) != 0) continue;
    EXPECT_EQ(call, "KSInitializeDevice virtual:0x3F10:0x0999");
    ++opens;
  }
  EXPECT_EQ(opens, 1u);
  EXPECT_EQ(Calls().back(), "KSTerminateDriver");
}

// A busy device cannot show its record; it is listed only when the driver's
// list matched it by the file's serial number.
TEST_F(NetworkProbe, BusyDeviceIsListedOnlyWhenItsSerialWasMatched) {
  struct Case {
    const char* file_serial;
    const char* device_serial;
    bool listed;
  } cases[] = {{"FAKE0001", "FAKE0001", true}, {"", "FAKE0001", false}};
  setenv("KS_FAKE_BUSY", "1", 1);
  for (const Case& c : cases) {
    WriteTlk(c.file_serial);
    setenv("KS_FAKE_SERIAL", c.device_serial, 1);
    ASSERT_EQ(UpdateScannerList(), SANE_STATUS_GOOD);
    EXPECT_EQ(NetworkListed(), c.listed) << "file " << c.file_serial << ", device " << c.device_serial;
  }
  unsetenv("KS_FAKE_BUSY");
}

// A device that refuses the driver shows no record either: it is listed
// when its service greeted with the file's serial number (the driver's
// list names it so), as a USB scanner is listed whatever it answers.
TEST_F(NetworkProbe, DeviceRefusingTheDriverIsListedOnlyWhenItsSerialWasMatched) {
  struct Case {
    const char* refuse;
    const char* file_serial;
    const char* device_serial;
    bool listed;
  } cases[] = {{"open", "FAKE0001", "FAKE0001", true},   {"record", "FAKE0001", "FAKE0001", true},
               {"open", "", "FAKE0001", false},          {"record", "", "FAKE0001", false},
               {"open", "FAKE0001", "SOMEONEELSE", false}};
  for (const Case& c : cases) {
    WriteTlk(c.file_serial);
    setenv("KS_FAKE_SERIAL", c.device_serial, 1);
    setenv("KS_FAKE_REFUSE", c.refuse, 1);
    ASSERT_EQ(UpdateScannerList(), SANE_STATUS_GOOD);
    EXPECT_EQ(NetworkListed(), c.listed) << c.refuse << ", file " << c.file_serial << ", device " << c.device_serial;
    EXPECT_EQ(Calls().back(), "KSTerminateDriver");
  }
  unsetenv("KS_FAKE_REFUSE");
}

TEST_F(NetworkProbe, OtherSerialListsNothing) {
  setenv("KS_FAKE_SERIAL", "SOMEONEELSE", 1);
  ASSERT_EQ(UpdateScannerList(), SANE_STATUS_GOOD);
  EXPECT_FALSE(NetworkListed());
  EXPECT_EQ(Calls().back(), "KSTerminateDriver");
}

TEST_F(NetworkProbe, DriverInUseIsNotInitialisedAgain) {
  setenv("KS_FAKE_SERIAL", "FAKE0001", 1);
  ASSERT_EQ(UpdateScannerList(), SANE_STATUS_GOOD);
  ASSERT_TRUE(NetworkListed());
  const size_t calls = Calls().size();
  flags.loadLLD_success = 1;  // an open handle uses the driver now
  flags.init_driver_success = 1;
  ASSERT_EQ(UpdateScannerList(), SANE_STATUS_GOOD);
  EXPECT_TRUE(NetworkListed());  // confirmed before, still described the same way
  EXPECT_EQ(Calls().size(), calls);
  WriteTlk("CHANGED");
  ASSERT_EQ(UpdateScannerList(), SANE_STATUS_GOOD);
  EXPECT_FALSE(NetworkListed());  // not confirmed, and not probed while in use
  EXPECT_EQ(Calls().size(), calls);
}

TEST_F(NetworkProbe, MissingFileOrUnlistedModelProbesNothing) {
  unlink((root + "/home/Documents/TLK/TLK.json").c_str());
  ASSERT_EQ(UpdateScannerList(), SANE_STATUS_GOOD);
  WriteFile(root + "/home/Documents/TLK/TLK.json", "\"VID\": \"0x1234\"\n\"PID\": \"0x0001\"\n");
  ASSERT_EQ(UpdateScannerList(), SANE_STATUS_GOOD);
  EXPECT_FALSE(NetworkListed());
  EXPECT_TRUE(Calls().empty());
}

}  // namespace
