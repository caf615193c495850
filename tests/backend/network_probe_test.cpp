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
  const std::vector<std::string> expected = {"KSInitializeDriver", "KSInitializeDevice null", "KSReadNVMData 0",
                                             "KSMemFree", "KSTerminateDevice", "KSTerminateDriver"};
  EXPECT_EQ(Calls(), expected);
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
