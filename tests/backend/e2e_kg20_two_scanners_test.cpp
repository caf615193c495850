// Two KG20s attached to one machine: the scanner a frontend names is the
// one whose tray feeds the page, whichever is named first and while the
// other scans; two that the driver cannot tell apart (the same serial
// number) are refused, never scanned at a guess.
//
// The two trays hold sheets of different lengths, so a page's height tells
// which tray it came from; the feeder reports count each tray's picks. The
// launcher prints each device's bus and address in the order they are
// given, which ties a SANE device name to a tray.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_pnm.h"
#include "e2e_process.h"
#include "e2e_scan_folder.h"

namespace {

struct Tray {
  const char* serial;
  int sheetLength;  // 1/300 inch
};

// At 100 dpi a sheet's page is a third of its length in lines.
constexpr int kDpi = 100;
const Tray kTrays[] = {{"KG20EMU00001", 3000}, {"KG20EMU00002", 1500}};

std::string DeviceSpec(const std::string& dir, int tray, const char* serial, const std::string& more = "") {
  return "KG20,sheets=5,sheet_length=" + std::to_string(kTrays[tray].sheetLength) + ",serial=" + serial +
         ",feeder_report=" + dir + "/tray" + std::to_string(tray) + more;
}

// The SANE device names of the emulated devices, in the order given to the
// launcher, from its "KG20 on USB bus B device D" lines.
std::vector<std::string> NamesInLaunchOrder(const std::string& output) {
  std::vector<std::string> names;
  for (const std::string& line : LinesWith(output, "KG20 on USB bus ")) {
    std::istringstream in(line.substr(line.find("bus ") + 4));
    std::string bus, word, address;
    in >> bus >> word >> address;
    names.push_back("kestova_ds:libusb:" + bus + ":" + address);
  }
  return names;
}

// The tray a page came from, by its height; -1 for neither.
int TrayOfPage(const std::string& path, std::string* why) {
  Pnm page;
  if (!ReadPnm(path, &page, why)) return -1;
  for (int t = 0; t < 2; ++t)
    if (page.height == kTrays[t].sheetLength * kDpi / 300) return t;
  *why = path + " is " + std::to_string(page.height) + " lines high, a sheet of neither tray";
  return -1;
}

int Picked(const std::string& dir, int tray) {
  return FeederReport(dir + "/tray" + std::to_string(tray))["sheets_picked"];
}

// One simplex page without read-ahead, so that a scan feeds only its sheet;
// "$1" is the device name, "$2" the page file.
const std::string kScan =
    "scanimage -d \"$1\" --source 'ADF Front' --resolution 100 --mode Gray --cachemode None -o \"$2\"";

// Runs `body` under the two devices: a shell script that defines scan()
// (the scan of one page) and gets the names scanimage lists as "$@".
ProcessResult RunWithTwo(const std::string& dir, const std::vector<std::string>& devices, const std::string& body) {
  const std::string script = "scan() { " + kScan + "; echo \"scan $1 exit $?\"; }\n"
                             "set -- $(scanimage -f '%d ')\n" + body;
  return RunUnderEmulator(Devices(dir, devices), {"sh", "-c", script}, {}, 600);
}

// Each listed name in turn, then each again: every page comes from the
// named scanner's tray and every tray fed exactly its own scans' sheets.
TEST(Kg20TwoScanners, EachNamedScannerFeedsItsOwnTray) {
  const std::string dir = MakeFolder();
  ASSERT_FALSE(dir.empty());
  const ProcessResult r =
      RunWithTwo(dir, {DeviceSpec(dir, 0, kTrays[0].serial), DeviceSpec(dir, 1, kTrays[1].serial)},
                 "i=0; for round in 1 2; do for d in \"$@\"; do i=$((i+1)); scan \"$d\" " + dir +
                     "/p$i.pnm; done; done");
  ASSERT_NE(r.exit_code, -1) << "hung:\n" << r.output;
  const std::vector<std::string> names = NamesInLaunchOrder(r.output);
  ASSERT_EQ(names.size(), 2u) << r.output;
  // The pages in scan order, and the name each scan gave.
  std::vector<std::string> scanned;
  for (const std::string& line : LinesWith(r.output, "scan kestova_ds:")) {
    std::istringstream in(line);
    std::string word, name, exitWord;
    int code = -1;
    in >> word >> name >> exitWord >> code;
    EXPECT_EQ(code, 0) << line << "\n" << r.output;
    scanned.push_back(name);
  }
  ASSERT_EQ(scanned.size(), 4u) << r.output;
  for (size_t i = 0; i < scanned.size(); ++i) {
    SCOPED_TRACE(scanned[i]);
    const int named = scanned[i] == names[0] ? 0 : scanned[i] == names[1] ? 1 : -1;
    ASSERT_NE(named, -1) << "scanimage listed a name the launcher did not give";
    std::string why;
    EXPECT_EQ(TrayOfPage(dir + "/p" + std::to_string(i + 1) + ".pnm", &why), named)
        << "the page came from the other scanner's tray " << why << "\n" << r.output;
  }
  EXPECT_EQ(Picked(dir, 0), 2) << r.output;
  EXPECT_EQ(Picked(dir, 1), 2) << r.output;
  std::system(("rm -rf '" + dir + "'").c_str());
}

// While the first scanner scans a batch, the second is named: its open may
// find the driver busy, but a page it gives comes from its own tray, and the
// batch's pages all from the first.
TEST(Kg20TwoScanners, TheOtherScannerNamedWhileOneScansNeverFeedsTheWrongTray) {
  const std::string dir = MakeFolder();
  ASSERT_FALSE(dir.empty());
  // The batch's slow reads (small grants) keep it running while the second
  // open comes; that open starts once the batch has picked its first sheet
  // (or has ended, when it scanned another tray).
  const std::string body =
      "scanimage -d \"$FIRST\" --source 'ADF Front' --resolution 100 --mode Gray --cachemode None "
      "--batch=" + dir + "/a%d.pnm --batch-count=2 & p=$!\n"
      "until grep -q 'sheets_picked [1-9]' " + dir + "/tray0 2>/dev/null || ! kill -0 $p 2>/dev/null; do\n"
      "  sleep 0.05\n"
      "done\n"
      "scan \"$SECOND\" " + dir + "/b.pnm\n"
      "wait $p; echo \"batch exit $?\"";
  // The names are the launcher's: the first device given is the first tray.
  const std::vector<std::string> devices = {DeviceSpec(dir, 0, kTrays[0].serial, ",max_grant=16384"),
                                            DeviceSpec(dir, 1, kTrays[1].serial)};
  const ProcessResult listing = RunUnderEmulator(Devices(dir, devices), {"true"}, {}, 120);
  const std::vector<std::string> names = NamesInLaunchOrder(listing.output);
  ASSERT_EQ(names.size(), 2u) << listing.output;
  std::system(("rm -f '" + dir + "'/tray*").c_str());
  const ProcessResult r = RunWithTwo(dir, devices, "FIRST=" + names[0] + " SECOND=" + names[1] + "\n" + body);
  ASSERT_NE(r.exit_code, -1) << "hung:\n" << r.output;
  EXPECT_EQ(LinesWith(r.output, "batch exit 0").size(), 1u) << r.output;
  std::string why;
  for (const char* page : {"/a1.pnm", "/a2.pnm"})
    EXPECT_EQ(TrayOfPage(dir + page, &why), 0) << page << " " << why << "\n" << r.output;
  EXPECT_EQ(Picked(dir, 0), 2) << r.output;
  if (LinesWith(r.output, "scan " + names[1] + " exit 0").size() == 1u) {
    EXPECT_EQ(TrayOfPage(dir + "/b.pnm", &why), 1) << why << "\n" << r.output;
    EXPECT_EQ(Picked(dir, 1), 1) << r.output;
  } else {
    EXPECT_EQ(LinesWith(r.output, "failed: Device busy").size(), 1u) << r.output;
    EXPECT_EQ(Picked(dir, 1), 0) << r.output;
  }
  std::system(("rm -rf '" + dir + "'").c_str());
}

// Two scanners with one serial number: neither can be named apart from the
// other, so every open is refused and no tray feeds.
TEST(Kg20TwoScanners, TwoScannersWithOneSerialNumberAreRefused) {
  const std::string dir = MakeFolder();
  ASSERT_FALSE(dir.empty());
  const ProcessResult r = RunWithTwo(dir, {DeviceSpec(dir, 0, "KG20EMU00007"), DeviceSpec(dir, 1, "KG20EMU00007")},
                                     "for d in \"$@\"; do scan \"$d\" " + dir + "/p.pnm; done");
  ASSERT_NE(r.exit_code, -1) << "hung:\n" << r.output;
  EXPECT_EQ(LinesWith(r.output, " exit 0").size(), 0u) << r.output;
  EXPECT_EQ(LinesWith(r.output, "failed: Invalid argument").size(), 2u) << r.output;
  EXPECT_EQ(Picked(dir, 0), 0) << r.output;
  EXPECT_EQ(Picked(dir, 1), 0) << r.output;
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
