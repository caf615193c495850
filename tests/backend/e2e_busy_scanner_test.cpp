// Two processes and the emulated scanners under one launcher: while one
// scanimage scans a feeder batch, a second scanimage starts the backend and
// the driver in its own process. The running scan is never disturbed; the
// second process finds the scanners the first one holds busy.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "e2e_process.h"

namespace {

constexpr int kSheets = 4;

std::string MakeFolder() {
  char dir[] = "/tmp/ks_busy_e2e_XXXXXX";
  return mkdtemp(dir) ? dir : "";
}

// A finished grey page of 200 x 280 mm at 100 dpi: the header scanimage
// writes ("P5", its comment line, the size, 255) and every sample after it.
bool WholePage(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string magic, comment;
  int w = 0, h = 0, max = 0;
  std::getline(in, magic);
  if (in.peek() == '#') std::getline(in, comment);
  in >> w >> h >> max;
  in.get();
  if (magic != "P5" || max != 255 || w < 780 || h < 1090) return false;
  const std::streamoff start = in.tellg();
  in.seekg(0, std::ios::end);
  return in.tellg() - start == std::streamoff(w) * h;
}

// Shell lines that run `first`, a scanimage feeder batch of `sheets`
// sheets, in the background and `second` beside it, in order of events,
// not of time: the first scanimage answers its page prompts from a FIFO, so
// that it scans its first page and then waits before its second, holding
// its scanner, until `second` has run to its end; then it scans the rest of
// its batch. However slow the machine, `second` meets the first process in
// the middle of its batch. The first one's messages go to first.log.
std::string WhileTheFirstHoldsItsScanner(const std::string& dir, const std::string& first, const std::string& second,
                                         int sheets) {
  const std::string log = dir + "/first.log";
  return "trap '' PIPE\n"  // an early end of the first scan fails a write, not the script
         "mkfifo " + dir + "/go\n" +
         first + " --batch-prompt < " + dir + "/go > " + log + " 2>&1 &\n"
         "pid=$!\n"
         "exec 3> " + dir + "/go\n"
         "echo >&3\n"  // the first page
         // Waiting before the second page (a generous bound, for a hang).
         "n=0; while ! grep -q 'no\\. 2 ' " + log + " && kill -0 $pid 2>/dev/null && [ $n -lt 2400 ];"
         " do sleep 0.05; n=$((n+1)); done\n" +
         second + "\n"
         // The other pages, and the try after the last that ends the batch.
         "i=1; while [ $i -le " + std::to_string(sheets) + " ]; do echo >&3; i=$((i+1)); done\n"
         "exec 3>&-\n"
         "wait $pid; echo \"first exit=$?\"\n";
}

// The first scanimage scans the first scanner; while it holds it, the
// second process runs `second` ($first and $other name the scanners).
ProcessResult RunWhileScanning(const std::string& dir, const std::string& second) {
  const std::string script =
      "set -u\n"
      "names=$(scanimage -f '%d%n')\n"
      "first=$(echo \"$names\" | sed -n 1p); other=$(echo \"$names\" | sed -n 2p)\n" +
      WhileTheFirstHoldsItsScanner(dir,
                                   "scanimage -d \"$first\" --batch=" + dir + "/p%d.pnm --mode Gray --source 'ADF Front'"
                                   " --resolution 100 -x 200 -y 280 --format=pnm --autocropdeskew=no",
                                   second, kSheets) +
      "cat " + dir + "/first.log\n";
  const std::string home = dir + "/home";
  mkdir(home.c_str(), 0700);
  // Either may be listed first: both have the same feeder.
  const std::string feeder = "sheets=" + std::to_string(kSheets);
  return RunUnderEmulator({"--home", home, "ZOD50," + feeder, "ZOD50,serial=ZOD50EMU0002," + feeder},
                          {"sh", "-c", script}, {}, 300);
}

void ExpectFirstScanWhole(const std::string& dir, const ProcessResult& r) {
  EXPECT_EQ(LinesWith(r.output, "first exit=0").size(), 1u) << r.output;
  EXPECT_TRUE(LinesWith(r.output, "Error during device I/O").empty()) << r.output;
  for (int i = 1; i <= kSheets; ++i)
    EXPECT_TRUE(WholePage(dir + "/p" + std::to_string(i) + ".pnm")) << "page " << i << "\n" << r.output;
}

struct Case {
  const char* name;
  const char* second;  // shell lines; $first and $other name the scanners
};

class BusyScanner : public ::testing::TestWithParam<Case> {};

TEST_P(BusyScanner, TheRunningScanGoesOnAndTheHeldScannerIsBusy) {
  const std::string dir = MakeFolder();
  ASSERT_FALSE(dir.empty());
  const ProcessResult r = RunWhileScanning(dir, GetParam().second);
  ASSERT_NE(r.exit_code, -1) << "hung:\n" << r.output;
  ExpectFirstScanWhole(dir, r);
  EXPECT_EQ(LinesWith(r.output, "second exit=0").size(), 0u) << r.output;
  EXPECT_EQ(LinesWith(r.output, "Device busy").size(), 1u) << r.output;
  std::system(("rm -rf '" + dir + "'").c_str());
}

// The first process's driver holds every scanner it found at its start, so
// the other scanner is busy too while it runs.
INSTANTIATE_TEST_SUITE_P(
    TwoProcesses, BusyScanner,
    ::testing::Values(Case{"SameScanner", "scanimage -d \"$first\" -n; echo \"second exit=$?\""},
                      Case{"OtherScanner", "scanimage -d \"$other\" -n; echo \"second exit=$?\""}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(BusyScannerListing, AListingMeanwhileShowsBothAndDisturbsNothing) {
  const std::string dir = MakeFolder();
  ASSERT_FALSE(dir.empty());
  const ProcessResult r = RunWhileScanning(dir, "scanimage -L; echo \"second exit=$?\"");
  ASSERT_NE(r.exit_code, -1) << "hung:\n" << r.output;
  ExpectFirstScanWhole(dir, r);
  EXPECT_EQ(LinesWith(r.output, "second exit=0").size(), 1u) << r.output;
  EXPECT_EQ(LinesWith(r.output, "device `").size(), 2u) << r.output;
  std::system(("rm -rf '" + dir + "'").c_str());
}

// The multifunction model through ksmfp: the same for its one claim.
TEST(BusyScannerMultifunction, KG20HeldByAScanIsBusyForAnother) {
  constexpr int kSheets = 5;
  const std::string dir = MakeFolder();
  ASSERT_FALSE(dir.empty());
  const std::string script =
      "d=$(scanimage -f '%d%n' | head -n 1)\n" +
      WhileTheFirstHoldsItsScanner(dir,
                                   "scanimage -d \"$d\" --source 'ADF Front' --mode Color --resolution 300"
                                   " --format=pnm --batch=" + dir + "/kg20-%d.pnm",
                                   "scanimage -d \"$d\" -n; echo \"second exit=$?\"", kSheets) +
      "cat " + dir + "/first.log\n";
  const std::string home = dir + "/home";
  mkdir(home.c_str(), 0700);
  const ProcessResult r =
      RunUnderEmulator({"--home", home, "KG20,sheets=" + std::to_string(kSheets)}, {"sh", "-c", script}, {}, 300);
  ASSERT_NE(r.exit_code, -1) << "hung:\n" << r.output;
  EXPECT_EQ(LinesWith(r.output, "first exit=0").size(), 1u) << r.output;
  EXPECT_EQ(LinesWith(r.output, "Device busy").size(), 1u) << r.output;
  EXPECT_EQ(LinesWith(r.output, "second exit=0").size(), 0u) << r.output;
  for (int i = 1; i <= kSheets; ++i) {
    SCOPED_TRACE(i);
    std::ifstream in(dir + "/kg20-" + std::to_string(i) + ".pnm", std::ios::binary);
    std::string magic;
    std::getline(in, magic);
    EXPECT_EQ(magic, "P6");
  }
  std::system(("rm -rf '" + dir + "'").c_str());
}

// The network link: the service relays the scanner to one host at a time.
// A second process that opens the network scanner while the first one
// scans gets Device busy at once, as over USB, and never the feeder the
// first one is emptying; the first scan goes on to its last sheet.
TEST(BusyScannerNetworkLink, ASecondProcessOpeningTheScannerMeanwhileFindsItBusy) {
  const std::string dir = MakeFolder();
  ASSERT_FALSE(dir.empty());
  const std::string scan = " --format=pnm --mode Gray --source 'ADF Front' --resolution 100 -x 200 -y 280"
                           " --autocropdeskew=no";
  // A second process that waited for the scanner would wait for the first
  // one, which waits for it: after a generous bound the first goes on, and
  // the second then finds its feeder empty.
  const std::string second =
      "(SANE_DEBUG_KESTOVA_DS=2 scanimage -d $d --batch=" + dir + "/q%d.pnm" + scan + " 2> " + dir +
      "/second.log; echo \"second exit=$?\" >> " + dir + "/second.log) &\n"
      "n=0; while ! grep -q 'second exit=' " + dir + "/second.log 2>/dev/null && [ $n -lt 1200 ];"
      " do sleep 0.05; n=$((n+1)); done";
  const std::string script =
      "d=kestova_ds:netscan:3F10:0150\n" +
      WhileTheFirstHoldsItsScanner(dir, "scanimage -d $d --batch=" + dir + "/p%d.pnm" + scan, second, kSheets) +
      "wait\n"
      "grep -v '^\\[kestova_ds\\]' " + dir + "/second.log\n"
      "cat " + dir + "/first.log\n";
  const std::string home = dir + "/home";
  mkdir(home.c_str(), 0700);
  const ProcessResult r = RunUnderEmulator(
      {"--home", home, "ZOD50,link=net,sheets=" + std::to_string(kSheets) + ",inquiry.51=00:08:97"},
      {"sh", "-c", script}, {}, 300);
  ASSERT_NE(r.exit_code, -1) << "hung:\n" << r.output;
  ExpectFirstScanWhole(dir, r);
  EXPECT_EQ(LinesWith(r.output, "open of device kestova_ds:netscan:3F10:0150 failed: Device busy").size(), 1u)
      << r.output;
  EXPECT_EQ(LinesWith(r.output, "out of documents").size(), 1u) << r.output;  // the first scan's own end
  EXPECT_EQ(LinesWith(r.output, "second exit=0").size(), 0u) << r.output;
  std::ifstream second_page(dir + "/q1.pnm");
  EXPECT_FALSE(second_page.good()) << r.output;
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
