// scanimage scanning the emulated multifunction device is killed (SIGKILL,
// from another process) at several points of its start-up, where the
// driver holds its job lock most of the time: the next scan still starts
// and scans, as the lock died with the killed process.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include "e2e_process.h"

namespace {

TEST(KilledScan, TheNextScanStartsAtOnce) {
  char dir[] = "/tmp/ks_killed_scan_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string d = dir;
  const std::string scan = "scanimage -d \"$dev\" --source Flatbed --mode Gray --resolution 75 -x 50 -y 50 --format=pnm";
  const std::string script =
      "dev=$(scanimage -f '%d%n' | head -n 1)\n"
      "for t in 0.05 0.1 0.2 0.3 0.4 0.5 0.6; do\n"
      "  " + scan + " > /dev/null 2>&1 &\n"
      "  pid=$!; sleep $t; kill -KILL $pid; wait $pid 2>/dev/null\n"
      "done\n"
      "start=$(date +%s)\n" +
      scan + " > " + d + "/last.pnm; echo \"last exit=$?\"\n"
      "echo \"last took=$(( $(date +%s) - start ))\"\n";
  const std::string home = d + "/home";
  mkdir(home.c_str(), 0700);
  const ProcessResult r = RunUnderEmulator({"--home", home, "KG20"}, {"sh", "-c", script}, {}, 600);
  ASSERT_NE(r.exit_code, -1) << "hung:\n" << r.output;
  EXPECT_EQ(LinesWith(r.output, "last exit=0").size(), 1u) << r.output;
  EXPECT_TRUE(LinesWith(r.output, "Device busy").empty()) << r.output;
  // The job lock waits a minute before it gives up: a scan that had to wait
  // for a lock left taken would take that long.
  const auto took = LinesWith(r.output, "last took=");
  ASSERT_EQ(took.size(), 1u) << r.output;
  EXPECT_LT(std::stoi(took[0].substr(took[0].find('=') + 1)), 30) << r.output;
  struct stat st {};
  EXPECT_EQ(stat((d + "/last.pnm").c_str(), &st), 0);
  EXPECT_GT(st.st_size, 1000);
  std::system(("rm -rf '" + d + "'").c_str());
}

}  // namespace
