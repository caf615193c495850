// The per-user result logs end to end: scanimage with its own HOME scans a
// feeder job on the emulated scanner; the logs hold the job's totals.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_process.h"

namespace {

std::string MakeFolder() {
  char dir[] = "/tmp/ks_logs_e2e_XXXXXX";
  return mkdtemp(dir) ? dir : "";
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) return "<missing>";
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// scanimage scans the whole feeder in grey at 100 dpi into `home`, which is
// also its HOME.
ProcessResult ScanFeeder(const std::string& home, const std::string& device, const std::vector<std::string>& extra) {
  std::vector<std::string> cmd = {"scanimage", "--batch=" + home + "/p%d.pnm", "--mode", "Gray", "--source",
                                  "ADF Front", "--resolution", "100", "-x", "200", "-y", "280", "--format=pnm",
                                  "--autocropdeskew=no"};
  cmd.insert(cmd.end(), extra.begin(), extra.end());
  return RunUnderEmulator({"--home", home, device}, cmd, {}, 300);
}

TEST(ResultLogsEndToEnd, FeederJobWritesItsPageCountAndKeepsAnUnusedMultiFeedLog) {
  const std::string home = MakeFolder();
  ASSERT_FALSE(home.empty());
  // Ultrasonic detection stays off, so the last job's multi-feed log is kept.
  std::ofstream(home + "/MultiFeed_kestova_ds.log") << "Multi-Feed Page Number: 9\n";
  const ProcessResult r = ScanFeeder(home, "ZOD50,sheets=3", {});
  ASSERT_NE(r.exit_code, -1) << "scanimage hung:\n" << r.output;
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(ReadFile(home + "/BlankPage_kestova_ds.log"), "JobScanPages: 3\n") << r.output;
  EXPECT_EQ(ReadFile(home + "/Additional_Scan_Result.log"), "JobScanPages : 3\n") << r.output;
  EXPECT_EQ(ReadFile(home + "/MultiFeed_kestova_ds.log"), "Multi-Feed Page Number: 9\n");
  EXPECT_EQ(ReadFile(home + "/PatchCode_kestova_ds.log"), "<missing>");
  std::system(("rm -rf '" + home + "'").c_str());
}

// A multi-feed on the second sheet while scanning goes on: the page line
// during the scan, the count at the end, both logs emptied first.
TEST(ResultLogsEndToEnd, MultiFeedIsLoggedWithItsPageAndCounted) {
  const std::string home = MakeFolder();
  ASSERT_FALSE(home.empty());
  std::ofstream(home + "/MultiFeed_kestova_ds.log") << "Multi-Feed Page Number: 9\n";
  const ProcessResult r = ScanFeeder(home, "ZOD50,sheets=3,multifeed=2", {"--ultrasonic", "Enable"});
  ASSERT_NE(r.exit_code, -1) << "scanimage hung:\n" << r.output;
  EXPECT_EQ(ReadFile(home + "/MultiFeed_kestova_ds.log"), "Multi-Feed Page Number: 2\nMulti-Feed Count: 1\n")
      << r.output;
  EXPECT_EQ(ReadFile(home + "/Additional_Scan_Result.log"),
            "MultiFeedPageNumber : 2\nMultiFeedTotalCount : 1\nJobScanPages : 3\n")
      << r.output;
  std::system(("rm -rf '" + home + "'").c_str());
}

}  // namespace
