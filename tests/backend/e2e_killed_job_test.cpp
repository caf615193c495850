// A scan process killed in the middle of a sheet leaves the device with a
// job reserved and a sheet half read, as a real device keeps it for the
// next host. The next scan of the same device, from a new process, must
// start from a fresh sheet and deliver every page of the sheets left.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "e2e_pnm.h"
#include "e2e_process.h"
#include "e2e_scan_folder.h"

namespace {

constexpr int kSheets = 4;

struct KillCase {
  const char* name;
  const char* link;  // usb or net
  bool saned;        // the scans go through saned and the net backend
  bool raw = true;   // processing off and no device JPEG; else the options as they come
};

// How both scans of a case scan, and the image reads after which the first
// is killed: in the front side, at its end, in the rear side, at the
// sheet's end.
struct ScanForm {
  const char* options;
  const char* deviceKeys;
  std::vector<int> killPoints;
};

ScanForm FormOf(const KillCase& c) {
  // Raw grey at 200 dpi: about fifteen image reads a side.
  if (c.raw)
    return {"--format=pnm --source 'ADF Duplex' --mode Gray --resolution 200 --autocropdeskew=no",
            ",delay_ms=2,inquiry.51=00:08:97", {3, 15, 21, 30}};
  // The options as they come (colour, device JPEG, crop and deskew): three
  // image reads a side, each answered late enough that the kill lands
  // where it is meant to.
  return {"--format=pnm --source 'ADF Duplex' --resolution 200", ",delay_ms=10", {1, 3, 4, 6}};
}

// Pages b1.pnm, b2.pnm, ... of the second scan.
std::vector<std::string> SecondScanPages(const std::string& dir) {
  std::vector<std::string> pages;
  for (int i = 1;; ++i) {
    const std::string path = dir + "/b" + std::to_string(i) + ".pnm";
    if (std::system(("test -e '" + path + "'").c_str()) != 0) break;
    pages.push_back(path);
  }
  return pages;
}

void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream f(path);
  f << text;
}

// Through saned: each scan has a saned of its own (in debug mode it serves
// one connection), on 127.0.0.1 only; the client goes through the net
// backend and none of the installed tree. The first saned is killed in the
// middle of the sheet.
std::string SanedLines(const std::string& dir) {
  mkdir((dir + "/srv").c_str(), 0700);
  mkdir((dir + "/cli").c_str(), 0700);
  WriteFile(dir + "/srv/saned.conf", "127.0.0.1\n");
  WriteFile(dir + "/cli/dll.conf", "net\n");
  WriteFile(dir + "/cli/net.conf", "127.0.0.1\nconnect_timeout = 10\n");
  return "serve() {\n"
         "  : > " + dir + "/saned.log\n"
         "  SANE_CONFIG_DIR=" + dir + "/srv:" + TestPrefix() + "/etc/sane.d setsid saned -l -e -b 127.0.0.1 -d 3"
         " > " + dir + "/saned.log 2>&1 & S=$!\n"
         "  for i in $(seq 40); do grep -q 'waiting for control connection' " + dir + "/saned.log && break;"
         " sleep 0.25; done\n"
         "}\n"
         "unserve() { kill -TERM -- -$S 2>/dev/null; n=0; while kill -0 $S 2>/dev/null && [ $n -lt 20 ]; do"
         " sleep 0.1; n=$((n+1)); done; kill -KILL -- -$S 2>/dev/null; wait $S 2>/dev/null; }\n";
}

// The first scan is killed once the device has answered `reads` image
// reads (counted in the emulator's trace); then a second scanimage scans
// the same device.
ProcessResult KillThenScanAgain(const std::string& dir, const KillCase& c, int reads) {
  const std::string trace = dir + "/trace";
  const std::string serve = c.saned ? "serve; " : "";
  const std::string unserve = c.saned ? "unserve\n" : "";
  // Through saned the process that holds the device is saned: it dies,
  // and its client sees the connection end.
  const std::string kill = c.saned ? "kill -9 -- -$S; wait $S; wait $pid\n" : "kill -9 $pid; wait $pid\n";
  // A prefix, not a function, so that $! is scanimage itself.
  const std::string client = c.saned ? "env -u LD_PRELOAD -u LD_LIBRARY_PATH SANE_CONFIG_DIR=" + dir + "/cli " : "";
  const ScanForm form = FormOf(c);
  const std::string script =
      (c.saned ? SanedLines(dir) : std::string()) + serve +
      client + "scanimage --batch=" + dir + "/a%d.pnm " + form.options + " > " + dir + "/first.log 2>&1 &\n"
      "pid=$!\n"
      "n=0; while [ \"$(grep -c ' CMD A8 4B 53 00 00 ' " + trace + " 2>/dev/null)\" -lt " + std::to_string(reads) +
      " ] && [ $n -lt 3000 ]; do sleep 0.01; n=$((n+1)); done\n" +
      kill + serve +
      client + "scanimage --batch=" + dir + "/b%d.pnm " + form.options + " > " + dir + "/second.log 2>&1; echo \"second exit=$?\"\n" +
      unserve + "cat " + dir + "/second.log\n";
  const std::string device =
      std::string("ZOD50,link=") + c.link + ",sheets=" + std::to_string(kSheets) + form.deviceKeys;
  // saned and its clients get a network namespace of their own: the net
  // backend always connects to saned's fixed port, which another run on this
  // machine may hold on the host's loopback.
  if (c.saned)
    return RunUnderEmulator(Devices(dir, {"--trace", trace, device}),
                            {"unshare", "--user", "--map-root-user", "--net", "bash", "-c",
                             "ip link set lo up || exit 97\n" + script},
                            {}, 240);
  return RunUnderEmulator(Devices(dir, {"--trace", trace, device}), {"bash", "-c", script}, {}, 240);
}

// Rows of the sheet's image: the page without the rows after the sheet's
// end, which the driver fills with one value when the sheet ends before
// the scan area does. A page that began with the rest of a sheet read
// half before has fewer.
int SheetRows(const Pnm& p) {
  int rows = p.height;
  const size_t line = static_cast<size_t>(p.width) * 3;
  while (rows > 0) {
    const uint8_t* row = p.rgb.data() + static_cast<size_t>(rows - 1) * line;
    bool flat = true;
    for (size_t i = 1; i < line && flat; ++i) flat = row[i] == row[0];
    if (!flat) break;
    --rows;
  }
  return rows;
}

class KilledJob : public ::testing::TestWithParam<KillCase> {};

TEST_P(KilledJob, TheNextScanDeliversEveryPageOfTheSheetsLeft) {
  for (const int reads : FormOf(GetParam()).killPoints) {
    SCOPED_TRACE("killed after " + std::to_string(reads) + " image reads");
    const std::string dir = MakeFolder();
    ASSERT_FALSE(dir.empty());
    const ProcessResult r = KillThenScanAgain(dir, GetParam(), reads);
    ASSERT_NE(r.exit_code, -1) << "hung:\n" << r.output;
    EXPECT_EQ(LinesWith(r.output, "second exit=0").size(), 1u) << r.output;
    EXPECT_TRUE(LinesWith(r.output, "Error during device I/O").empty()) << r.output;
    EXPECT_EQ(LinesWith(r.output, "sane_start: Document feeder out of documents").size(), 1u) << r.output;
    const std::vector<std::string> pages = SecondScanPages(dir);
    // Whole sheets only: both sides of each, all of one size, each with
    // the whole sheet on it (as many rows as the last, a fresh sheet).
    EXPECT_GE(pages.size(), 2u) << r.output;
    EXPECT_EQ(pages.size() % 2, 0u) << r.output;
    ASSERT_FALSE(pages.empty());
    Pnm last;
    std::string why;
    ASSERT_TRUE(ReadPnm(pages.back(), &last, &why)) << pages.back() << ": " << why;
    const int sheetRows = SheetRows(last);
    EXPECT_GT(sheetRows, 2000) << r.output;
    for (const std::string& page : pages) {
      Pnm p;
      ASSERT_TRUE(ReadPnm(page, &p, &why)) << page << ": " << why;
      EXPECT_EQ(p.width, last.width) << page;
      EXPECT_EQ(p.height, last.height) << page;
      EXPECT_NEAR(SheetRows(p), sheetRows, 2) << page;
    }
    std::system(("rm -rf '" + dir + "'").c_str());
  }
}

INSTANTIATE_TEST_SUITE_P(Links, KilledJob,
                         ::testing::Values(KillCase{"Usb", "usb", false}, KillCase{"NetworkLink", "net", false},
                                           KillCase{"Saned", "usb", true}, KillCase{"UsbDefaults", "usb", false, false}),
                         [](const ::testing::TestParamInfo<KillCase>& info) { return std::string(info.param.name); });

}  // namespace
