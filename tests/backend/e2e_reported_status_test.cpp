// What scanimage reports when a scan cannot go on: a multi-feed that stops
// the scan, a device that vanishes, a network scanner that is busy, the end
// of a flatbed batch. Each failure must reach the frontend as itself.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_pnm.h"
#include "e2e_process.h"
#include "e2e_scan_folder.h"

namespace {

std::vector<std::string> BatchCommand(const std::string& dir, const std::vector<std::string>& options) {
  std::vector<std::string> cmd = {"scanimage", "--batch=" + dir + "/p%d.pnm", "--format=pnm", "--mode", "Gray",
                                  "--resolution", "100"};
  cmd.insert(cmd.end(), options.begin(), options.end());
  return cmd;
}

std::string ReadText(const std::string& path) {
  std::ifstream f(path);
  std::stringstream text;
  text << f.rdbuf();
  return text.str();
}

// Stop mode: the multi-feed on sheet 2 ends the batch as a jam, after
// sheet 1 was delivered, and the multi-feed log names the page.
TEST(MultiFeed, StopModeEndsTheBatchAsAJamAndLogsThePage) {
  const std::string dir = MakeFolder();
  ASSERT_FALSE(dir.empty());
  const ProcessResult r = RunUnderEmulator(
      Devices(dir, {"ZOD50,sheets=3,multifeed=2"}),
      BatchCommand(dir, {"--source", "ADF Front", "--ultrasonic", "Enable", "--stop-scanning-after-multifeed=yes"}),
      {}, 180);
  ASSERT_NE(r.exit_code, -1) << "scanimage hung:\n" << r.output;
  EXPECT_TRUE(LinesWith(r.output, "Unknown SANE status").empty()) << r.output;
  EXPECT_EQ(LinesWith(r.output, "sane_start: Document feeder jammed").size(), 1u) << r.output;
  EXPECT_EQ(BatchFiles(dir).size(), 1u) << r.output;
  Pnm p;
  std::string why;
  ASSERT_FALSE(BatchFiles(dir).empty());
  EXPECT_TRUE(ReadPnm(BatchFiles(dir)[0], &p, &why)) << why;
  const std::string log = ReadText(dir + "/home/MultiFeed_kestova_ds.log");
  EXPECT_NE(log.find("Multi-Feed Page Number: 2"), std::string::npos) << log;
  EXPECT_NE(log.find("Multi-Feed Count: 1"), std::string::npos) << log;
  std::system(("rm -rf '" + dir + "'").c_str());
}

// The device vanishes at points around the paper check between pages (the
// 27th to 29th transfer): every one is an I/O error, never an empty feeder.
TEST(Disconnect, DuringThePaperCheckIsAnIoError) {
  const std::string dir = MakeFolder();
  ASSERT_FALSE(dir.empty());
  for (int after = 24; after <= 32; ++after) {
    SCOPED_TRACE("disconnect_after=" + std::to_string(after));
    const ProcessResult r = RunUnderEmulator(Devices(dir, {"ZOD50,sheets=3,disconnect_after=" + std::to_string(after)}),
                                             BatchCommand(dir, {"--source", "ADF Front"}), {}, 180);
    ASSERT_NE(r.exit_code, -1) << "scanimage hung:\n" << r.output;
    EXPECT_TRUE(LinesWith(r.output, "out of documents").empty()) << r.output;
    EXPECT_FALSE(LinesWith(r.output, "Error during device I/O").empty()) << r.output;
    std::system(("rm -f '" + dir + "'/p*.pnm").c_str());
  }
  std::system(("rm -rf '" + dir + "'").c_str());
}

// A network scanner whose service answers "BUSY" is listed, opening it
// gives SANE_STATUS_DEVICE_BUSY, and the log names the scanner.
TEST(NetworkLink, BusyScannerIsListedAndOpensAsBusy) {
  const std::string dir = MakeFolder();
  ASSERT_FALSE(dir.empty());
  const std::string script = "scanimage -L; scanimage -d kestova_ds:netscan:3F10:0150 -n";
  const ProcessResult r = RunUnderEmulator(Devices(dir, {"ZOD50,link=net,greeting=BUSY"}), {"bash", "-c", script},
                                           {"SANE_DEBUG_KESTOVA_DS=1"}, 120);
  ASSERT_NE(r.exit_code, -1) << "scanimage hung:\n" << r.output;
  EXPECT_EQ(LinesWith(r.output, "device `kestova_ds:netscan:3F10:0150'").size(), 1u) << r.output;
  EXPECT_TRUE(LinesWith(r.output, "No scanners were identified").empty()) << r.output;
  EXPECT_EQ(LinesWith(r.output, "failed: Device busy").size(), 1u) << r.output;
  EXPECT_TRUE(LinesWith(r.output, "Invalid argument").empty()) << r.output;
  EXPECT_FALSE(LinesWith(r.output, "ZOD50EMU0001) is busy").empty()) << r.output;
  std::system(("rm -rf '" + dir + "'").c_str());
}

// A port of 127.0.0.1 on which nothing listens: one the system just gave
// out and took back.
int ClosedPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = -1;
  if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  if (fd >= 0) close(fd);
  return port;
}

// A network scanner that cannot be opened gives the status of what kept it
// away, never "Invalid argument" for a link that failed, and the backend's
// log says why: its service has no device (not found, as an unplugged USB
// scanner), a greeting that is garbage, TLK.json naming a port where
// nothing listens, the device vanishing part-way through the open (any of
// the transfers of the open's start).
TEST(NetworkLink, AScannerThatCannotBeOpenedGivesTheFittingStatusAndSaysWhy) {
  const int port = ClosedPort();
  ASSERT_GT(port, 0);
  const std::string open = "scanimage -d kestova_ds:netscan:3F10:0150 -n";
  const std::string tlk = "\"$HOME/Documents/TLK/TLK.json\"";
  struct Case {
    std::string name, device, script, status, why;
  };
  std::vector<Case> cases = {
      {"no device", "ZOD50,link=net,greeting=NODEVICE", open, "failed: Invalid argument",
       "its service has no such device"},
      {"garbage greeting", "ZOD50,link=net,greeting=hello there", open, "failed: Error during device I/O",
       "no usable answer on the network link"},
      {"closed port", "ZOD50,link=net",
       "sed -i 's/\"ScSiPort\" *: *\"[0-9]*\"/\"ScSiPort\": \"" + std::to_string(port) + "\"/' " + tlk +
           " && grep -q '\"" + std::to_string(port) + "\"' " + tlk + " && " + open,
       "failed: Error during device I/O", "no usable answer on the network link"},
  };
  // The open takes the transfers up to the 47th (those before the 42nd are
  // the listing's and the open's discovery); then it has done its reads.
  for (int after = 1; after <= 47; after += after < 40 ? 6 : 1)
    cases.push_back({"vanishes after " + std::to_string(after) + " transfers",
                     "ZOD50,link=net,disconnect_after=" + std::to_string(after), open,
                     "failed: Error during device I/O", after < 42 ? "could not be opened" : "could not be read"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = MakeFolder();
    ASSERT_FALSE(dir.empty());
    const ProcessResult r =
        RunUnderEmulator(Devices(dir, {c.device}), {"bash", "-c", c.script}, {"SANE_DEBUG_KESTOVA_DS=1"}, 120);
    ASSERT_NE(r.exit_code, -1) << "scanimage hung:\n" << r.output;
    EXPECT_EQ(LinesWith(r.output, c.status).size(), 1u) << r.output;
    EXPECT_FALSE(LinesWith(r.output, c.why).empty()) << r.output;
    std::system(("rm -rf '" + dir + "'").c_str());
  }
}

// A multifunction device whose self-description no ability can be built
// from (a source value above 3) is not opened as a scanner: the open fails
// as a device fault and the log says so, instead of the first scan failing.
TEST(Multifunction, AnUnusableSelfDescriptionFailsTheOpen) {
  const std::string dir = MakeFolder();
  ASSERT_FALSE(dir.empty());
  const std::string script = "scanimage -d \"$(scanimage -f '%d%n' | head -n 1)\" -n; echo \"open exit=$?\"";
  const ProcessResult r = RunUnderEmulator(Devices(dir, {"KG20,extra_source=4"}), {"bash", "-c", script},
                                           {"SANE_DEBUG_KESTOVA_DS=1"}, 120);
  ASSERT_NE(r.exit_code, -1) << "scanimage hung:\n" << r.output;
  EXPECT_EQ(LinesWith(r.output, "failed: Error during device I/O").size(), 1u) << r.output;
  EXPECT_FALSE(LinesWith(r.output, "did not start: driver status 2999").empty()) << r.output;
  EXPECT_TRUE(LinesWith(r.output, "open exit=0").empty()) << r.output;
  std::system(("rm -rf '" + dir + "'").c_str());
}

// The flatbed holds one page: the batch ends after it with the normal end
// of a job (SANE_STATUS_NO_DOCS), and scanimage ends without an error.
TEST(Flatbed, BatchEndsAfterOnePage) {
  const std::string dir = MakeFolder();
  ASSERT_FALSE(dir.empty());
  const ProcessResult r = RunUnderEmulator(Devices(dir, {"ZOD50"}), BatchCommand(dir, {"--source", "Flatbed"}), {}, 120);
  ASSERT_NE(r.exit_code, -1) << "scanimage hung:\n" << r.output;
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(BatchFiles(dir).size(), 1u) << r.output;
  EXPECT_TRUE(LinesWith(r.output, "Error").empty()) << r.output;
  std::system(("rm -rf '" + dir + "'").c_str());
}

// A sheet the device reports as fed skewed (its first read) stops the
// batch as a feeding fault, after the sheets before it, with the options
// as they come (device JPEG, crop and deskew) and with raw data; the
// backend's log says why.
TEST(Skew, ASkewedSheetStopsTheBatchAsAJamAndTheLogSaysSo) {
  struct Case {
    const char* name;
    const char* device;
    std::vector<std::string> options;
  } cases[] = {
      {"as they come", "ZOD50,sheets=3,skew_report=2", {"--source", "ADF Front", "--resolution", "100"}},
      {"raw", "ZOD50,sheets=3,skew_report=2,inquiry.51=00:08:97",
       {"--source", "ADF Front", "--resolution", "100", "--mode", "Gray", "--autocropdeskew=no"}},
      // A grey JPEG side this small comes in one read, which ends it: the
      // device reports the skew by the sheet's release.
      {"one read a side", "ZOD50,sheets=3,skew_report=2", {"--source", "ADF Front", "--resolution", "100", "--mode", "Gray"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = MakeFolder();
    ASSERT_FALSE(dir.empty());
    std::vector<std::string> cmd = {"scanimage", "--batch=" + dir + "/p%d.pnm", "--format=pnm"};
    cmd.insert(cmd.end(), c.options.begin(), c.options.end());
    const ProcessResult r = RunUnderEmulator(Devices(dir, {c.device}), cmd, {"SANE_DEBUG_KESTOVA_DS=1"}, 180);
    ASSERT_NE(r.exit_code, -1) << "scanimage hung:\n" << r.output;
    EXPECT_EQ(LinesWith(r.output, "sane_start: Document feeder jammed").size(), 1u) << r.output;
    EXPECT_TRUE(LinesWith(r.output, "Error during device I/O").empty()) << r.output;
    EXPECT_FALSE(LinesWith(r.output, "sheet fed skewed").empty()) << r.output;
    EXPECT_EQ(BatchFiles(dir).size(), 1u) << r.output;
    std::system(("rm -rf '" + dir + "'").c_str());
  }
}

// A lamp that answers the job's lamp check with "warming up" makes the
// start of the scan report Device busy (try again later), nothing is fed;
// once it has warmed up the next scan takes every sheet.
TEST(LampWarming, TheScanStartIsBusyAndTheNextOneScansEverySheet) {
  const std::string dir = MakeFolder();
  ASSERT_FALSE(dir.empty());
  const std::string scan = "scanimage --format=pnm --source 'ADF Front' --resolution 100 --batch=" + dir;
  const std::string script = scan + "/a%d.pnm; echo \"first exit=$?\"; " + scan + "/p%d.pnm; echo \"second exit=$?\"";
  const ProcessResult r =
      RunUnderEmulator(Devices(dir, {"ZOD50,sheets=2,lamp_warming=1"}), {"sh", "-c", script}, {}, 180);
  ASSERT_NE(r.exit_code, -1) << "scanimage hung:\n" << r.output;
  EXPECT_EQ(LinesWith(r.output, "sane_start: Device busy").size(), 1u) << r.output;
  EXPECT_TRUE(LinesWith(r.output, "first exit=0").empty()) << r.output;
  EXPECT_EQ(LinesWith(r.output, "second exit=0").size(), 1u) << r.output;
  EXPECT_EQ(BatchFiles(dir).size(), 2u) << r.output;
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
