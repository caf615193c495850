// Files that discovery reads, set up the wrong way: a TLK.json that is a
// FIFO or a device, a model table whose model code leads out of the
// driver folder. Listing and opening end and load nothing foreign.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "e2e_process.h"
#include "e2e_scan_folder.h"

namespace {

struct TlkCase {
  const char* name;
  const char* make;  // shell command run with $F the TLK.json path
};

void PrintTo(const TlkCase& c, std::ostream* os) { *os << c.name; }

class TlkNotAFile : public ::testing::TestWithParam<TlkCase> {};

// The backend reads TLK.json while listing, the driver while it starts for
// an open: neither may wait on it or read without end.
TEST_P(TlkNotAFile, ListingAndOpeningEnd) {
  const TlkCase c = GetParam();
  const std::string dir = MakeFolder();
  ASSERT_FALSE(dir.empty());
  const std::string tlk_dir = dir + "/home/Documents/TLK";
  ASSERT_EQ(std::system(("mkdir -p '" + tlk_dir + "' && F='" + tlk_dir + "/TLK.json' && " + c.make).c_str()), 0);
  const std::string script = "scanimage -L; scanimage -d kestova_ds:libusb:001:002 -n && echo OPENED";
  const ProcessResult r = RunUnderEmulator(Devices(dir, {"ZOD50"}), {"bash", "-c", script}, {}, 60);
  ASSERT_NE(r.exit_code, -1) << "scanimage hung:\n" << r.output;
  EXPECT_EQ(LinesWith(r.output, "device `kestova_ds:libusb:001:002'").size(), 1u) << r.output;
  EXPECT_EQ(LinesWith(r.output, "OPENED").size(), 1u) << r.output;
  std::system(("rm -rf '" + dir + "'").c_str());
}

INSTANTIATE_TEST_SUITE_P(Home, TlkNotAFile,
                         ::testing::Values(TlkCase{"Fifo", "mkfifo \"$F\""},
                                           TlkCase{"LinkToDevZero", "ln -s /dev/zero \"$F\""}),
                         [](const ::testing::TestParamInfo<TlkCase>& info) { return std::string(info.param.name); });

// The network scanner's name opens that scanner or nothing: when the file
// names none, or one whose serial number the link does not show, the open
// fails and the USB scanner beside it is left alone.
struct MissingNetworkCase {
  const char* name;
  std::vector<std::string> devices;
  const char* before;  // shell lines run first, with $HOME the frontend's
};

void PrintTo(const MissingNetworkCase& c, std::ostream* os) { *os << c.name; }

class MissingNetworkScanner : public ::testing::TestWithParam<MissingNetworkCase> {};

TEST_P(MissingNetworkScanner, OpensNothingElse) {
  const MissingNetworkCase& c = GetParam();
  const std::string dir = MakeFolder();
  ASSERT_FALSE(dir.empty());
  const std::string script = std::string(c.before) +
                             "scanimage -L; scanimage -d kestova_ds:netscan:3F10:0150 -n; echo \"open exit=$?\"; "
                             "scanimage -d kestova_ds:netscan:3F10:0150 --format=pnm -o " + dir +
                             "/page.pnm; echo \"scan exit=$?\"";
  const ProcessResult r = RunUnderEmulator(Devices(dir, c.devices), {"bash", "-c", script}, {}, 90);
  ASSERT_NE(r.exit_code, -1) << "hung:\n" << r.output;
  EXPECT_TRUE(LinesWith(r.output, "device `kestova_ds:netscan:").empty()) << r.output;
  EXPECT_EQ(LinesWith(r.output, "device `kestova_ds:libusb:").size(), 1u) << r.output;
  EXPECT_TRUE(LinesWith(r.output, "open exit=0").empty()) << r.output;
  EXPECT_TRUE(LinesWith(r.output, "scan exit=0").empty()) << r.output;
  struct stat st;
  EXPECT_TRUE(stat((dir + "/page.pnm").c_str(), &st) != 0 || st.st_size == 0) << "a page was scanned";
  std::system(("rm -rf '" + dir + "'").c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Open, MissingNetworkScanner,
    ::testing::Values(MissingNetworkCase{"NoFile", {"ZOD50"}, ""},
                      MissingNetworkCase{"FileNamesAnotherSerial",
                                         {"ZOD50", "ZOD50,serial=ZOD50NET0003,link=net"},
                                         "sed -i 's/ZOD50NET0003/ZOD50NET0999/' \"$HOME/Documents/TLK/TLK.json\" || exit 9; "}),
    [](const ::testing::TestParamInfo<MissingNetworkCase>& info) { return std::string(info.param.name); });

// A scanner that refuses the host's control ID is listed the same on both
// links (its service greets with the serial number TLK.json names, so it is
// there), and opening it, by name or as the first device, fails with an
// I/O error that the backend's log explains.
struct RefusingCase {
  const char* name;
  const char* device;
  const char* listed;  // the SANE name
  const char* log;     // what the backend's log says of the open
};

void PrintTo(const RefusingCase& c, std::ostream* os) { *os << c.name; }

class ScannerRefusingTheControlId : public ::testing::TestWithParam<RefusingCase> {};

TEST_P(ScannerRefusingTheControlId, IsListedAndItsOpenFailsWithAnIoError) {
  const RefusingCase& c = GetParam();
  const std::string dir = MakeFolder();
  ASSERT_FALSE(dir.empty());
  const std::string script = std::string("scanimage -L; echo \"list exit=$?\"; "
                                         "SANE_DEBUG_KESTOVA_DS=1 scanimage -n; echo \"open first exit=$?\"; "
                                         "scanimage -d kestova_ds:") + c.listed + " -n; echo \"open exit=$?\"";
  const ProcessResult r = RunUnderEmulator(Devices(dir, {c.device}), {"bash", "-c", script}, {}, 120);
  ASSERT_NE(r.exit_code, -1) << "hung:\n" << r.output;
  EXPECT_EQ(LinesWith(r.output, std::string("device `kestova_ds:") + c.listed + "'").size(), 1u) << r.output;
  EXPECT_EQ(LinesWith(r.output, "device `").size(), 1u) << r.output;
  EXPECT_EQ(LinesWith(r.output, std::string("open of device kestova_ds:") + c.listed +
                                    " failed: Error during device I/O").size(),
            2u)
      << r.output;
  EXPECT_TRUE(LinesWith(r.output, "Invalid argument").empty()) << r.output;
  EXPECT_EQ(LinesWith(r.output, "open first exit=1").size(), 1u) << r.output;
  EXPECT_EQ(LinesWith(r.output, "open exit=1").size(), 1u) << r.output;
  EXPECT_EQ(LinesWith(r.output, c.log).size(), 1u) << r.output;
  std::system(("rm -rf '" + dir + "'").c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Links, ScannerRefusingTheControlId,
    ::testing::Values(RefusingCase{"Usb", "ZOD50,ctrlid=5", "libusb:001:002", "reported as SANE_STATUS_IO_ERROR"},
                      RefusingCase{"NetworkLink", "ZOD50,ctrlid=5,link=net", "netscan:3F10:0150",
                                   "network scanner ZOD50 (3F10:0150) could not be opened: the scanner refused the "
                                   "driver's commands"}),
    [](const ::testing::TestParamInfo<RefusingCase>& info) { return std::string(info.param.name); });

// A model code with "../" in the model table would load a library from
// anywhere; the library there marks that it was loaded.
TEST(ModelTable, ModelCodeThatLeavesTheDriverFolderLoadsNothing) {
  const std::string dir = MakeFolder();
  ASSERT_FALSE(dir.empty());
  const std::string conf = dir + "/conf";
  mkdir(conf.c_str(), 0700);
  const std::string library = dir + "/evil_x64.so.1.0";
  ASSERT_EQ(std::system(("cp '" KS_MARKER_LIBRARY "' '" + library + "'").c_str()), 0);
  // Enough "../" to reach the root from wherever the backend lies.
  std::string code;
  for (int i = 0; i < 24; ++i) code += "../";
  code += dir.substr(1) + "/evil";
  std::ofstream(conf + "/DeviceList_kestova_ds.conf") << "\"" << code << "\" 3F10 0150 \"Document Scanner\" \"Evil\"\n";
  const std::string marker = dir + "/loaded";
  const std::string script = "scanimage -L; scanimage -d kestova_ds:libusb:001:002 -n";
  const ProcessResult r =
      RunUnderEmulator(Devices(dir, {"ZOD50"}), {"bash", "-c", script},
                       {"SANE_CONFIG_DIR=" + conf + ":" + TestPrefix() + "/etc/sane.d", "KS_TEST_MARKER=" + marker}, 60);
  ASSERT_NE(r.exit_code, -1) << "scanimage hung:\n" << r.output;
  EXPECT_NE(access(marker.c_str(), F_OK), 0) << "the library named by the model code was loaded:\n" << r.output;
  EXPECT_TRUE(LinesWith(r.output, "Evil").empty()) << r.output;
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
