// How far a scan reads ahead of scanimage on the ZOD50's feeder: a single
// scan, a batch stopped by its count, and a batch cancelled by SIGINT may
// feed only the sheets they deliver plus the pages the cache mode lets the
// stack hold ahead; with the default cache (a memory size) a device JPEG
// page counts as much as a raw one, so a slow frontend does not have the
// tray fed while it writes its page; the emulator tells how many sheets
// are left.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "e2e_pnm.h"
#include "e2e_process.h"
#include "e2e_scan_folder.h"

namespace {

constexpr unsigned kSheets = 20;

// The cache modes, with the sheets each lets the stack feed ahead: the
// pages the driver's pipe may hold and none, or the backend's four slots
// too, taken from the driver. The default, "Memory Size", holds four pages
// in the driver (what fits its memory at the uncompressed page size).
struct CacheCase {
  const char* name;
  const char* options;
  unsigned ahead;  // sheets the cache mode lets the stack feed ahead
};

const CacheCase kCaches[] = {
    {"two pages", "--cachemode 'Page Number' --cachemode-value 2", 2},
    {"three pages", "--cachemode 'Page Number' --cachemode-value 3", 3},
    {"none", "--cachemode None", 0},
    {"memory size (the default)", "", 4 + 4 + 1},
};

struct EndCase {
  const char* name;
  std::string script;  // %B is the scanimage command without its batch options
  bool cancelled;      // the page in progress when the cancel came was fed too
};

std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

const EndCase kEnds[] = {
    {"single scan", "%B > %D/p1.pnm", false},
    {"batch of two", "%B --batch=%D/p%d.pnm --batch-count=2", false},
    // SIGINT once the second page has begun: scanimage cancels the scan.
    {"cancel", "%B --batch=%D/p%d.pnm & pid=$!; while [ ! -e %D/p2.pnm ] && kill -0 $pid 2>/dev/null; do sleep 0.05; "
               "done; kill -INT $pid; wait $pid",
     true},
};

unsigned SheetsLeft(const std::string& file) {
  std::ifstream in(file);
  std::string serial;
  unsigned left = 0;
  in >> serial >> left;
  return in ? left : kSheets + 1;
}

// Pages scanimage wrote whole, and files it began (a cancelled page).
void CountPages(const std::string& dir, unsigned* whole, unsigned* begun) {
  *whole = *begun = 0;
  for (const std::string& path : BatchFiles(dir)) {
    ++*begun;
    Pnm p;
    std::string why;
    if (ReadPnm(path, &p, &why)) ++*whole;
  }
}

TEST(ReadAhead, AnEarlyEndFeedsNoMoreThanTheCacheModeHoldsAhead) {
  for (const CacheCase& cache : kCaches) {
    for (const EndCase& end : kEnds) {
      SCOPED_TRACE(std::string(cache.name) + ", " + end.name);
      const std::string dir = MakeFolder();
      ASSERT_FALSE(dir.empty());
      const std::string scan =
          std::string("scanimage --format=pnm --resolution 100 --source 'ADF Front' ") + cache.options;
      const std::string script = Replace(Replace(end.script, "%B", scan), "%D", dir);
      const ProcessResult r = RunUnderEmulator(
          Devices(dir, {"ZOD50,sheets=" + std::to_string(kSheets), "--sheets-left", dir + "/left"}),
          {"sh", "-c", script}, {}, 300);
      ASSERT_NE(r.exit_code, -1) << "scanimage hung:\n" << r.output;
      unsigned whole = 0, begun = 0;
      CountPages(dir, &whole, &begun);
      EXPECT_GE(whole, 1u) << r.output;
      if (!end.cancelled) EXPECT_EQ(whole, begun) << r.output;
      const unsigned left = SheetsLeft(dir + "/left");
      ASSERT_LE(left, kSheets) << r.output;
      const unsigned fed = kSheets - left;
      EXPECT_GE(fed, whole) << r.output;
      // A cancel may come while a sheet beyond the delivered ones is in
      // the device: that sheet is read to its end.
      EXPECT_LE(fed, begun + cache.ahead + (end.cancelled ? 1u : 0u)) << r.output;
      std::system(("rm -rf '" + dir + "'").c_str());
    }
  }
}

// A single scan at the default cache whose frontend takes its time with
// the page (its output goes through a pipe that is read only after a
// pause): the driver and the backend read ahead while it waits. Raw pages
// fill the memory the cache mode allows with four pages in the driver;
// device JPEG pages are a fraction of that size and must not stand for
// more sheets. Four more pages wait in the backend's slots, and one sheet
// may be in the device when the scan ends.
unsigned SheetsFedBySlowSingleScan(const std::string& device, const std::string& dir) {
  const std::string script = "scanimage --format=pnm --resolution 300 --mode Gray --source 'ADF Front' | "
                             "(sleep 6; cat > " + dir + "/p1.pnm)";
  const ProcessResult r =
      RunUnderEmulator(Devices(dir, {device, "--sheets-left", dir + "/left"}), {"sh", "-c", script}, {}, 300);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  Pnm page;
  std::string why;
  EXPECT_TRUE(ReadPnm(dir + "/p1.pnm", &page, &why)) << why << "\n" << r.output;
  const unsigned left = SheetsLeft(dir + "/left");
  EXPECT_LE(left, kSheets) << r.output;
  return left <= kSheets ? kSheets - left : kSheets;
}

TEST(ReadAhead, TheDefaultCacheHoldsNoMoreDeviceJpegPagesThanRawOnes) {
  constexpr unsigned kMostFed = 1 + 4 + 4 + 1;
  for (const char* link : {"usb", "net"}) {
    SCOPED_TRACE(link);
    const std::string dir = MakeFolder();
    ASSERT_FALSE(dir.empty());
    const std::string zod = std::string("ZOD50,sheets=") + std::to_string(kSheets) + ",link=" + link;
    // Byte 51 of the inquiry without its JPEG bit: the device sends raw pages.
    const unsigned raw = SheetsFedBySlowSingleScan(zod + ",inquiry.51=00:08:97", dir);
    const unsigned jpeg = SheetsFedBySlowSingleScan(zod, dir);
    // How far each gets within the pause depends on the machine's speed,
    // so each is held to the bound, not to the other.
    EXPECT_LE(raw, kMostFed);
    EXPECT_LE(jpeg, kMostFed) << "raw pages fed " << raw << " sheets";
    std::system(("rm -rf '" + dir + "'").c_str());
  }
}

// Pages whose device ends each part of a page with an end-of-file mark, in
// the cache modes that hold pages ahead, over both links: a page's several
// end marks are one page to the read-ahead limit, so the batch runs to the
// end of the tray, and every page is the page the same sheet gives when
// the device ends its pages the usual way.
std::vector<Pnm> ScanTray(const std::string& device, const std::string& cache, std::string* output) {
  const std::string dir = MakeFolder();
  std::vector<Pnm> pages;
  if (dir.empty()) return pages;
  const std::string script =
      std::string("scanimage --format=pnm --resolution 100 --mode Color --source 'ADF Front' ") + cache +
      " --batch=" + dir + "/p%d.pnm";
  const ProcessResult r = RunUnderEmulator(Devices(dir, {device}), {"sh", "-c", script}, {}, 120);
  *output = r.exit_code == -1 ? "scanimage hung:\n" + r.output : r.output;
  for (const std::string& file : BatchFiles(dir)) {
    Pnm p;
    std::string why;
    if (!ReadPnm(file, &p, &why)) break;
    pages.push_back(p);
  }
  std::system(("rm -rf '" + dir + "'").c_str());
  return pages;
}

TEST(ReadAhead, EndOfFileMarksCountAsOnePage) {
  constexpr unsigned kTray = 5;
  const std::string tray = "ZOD50,sheets=" + std::to_string(kTray);
  std::string output;
  const std::vector<Pnm> usual = ScanTray(tray, "", &output);
  ASSERT_EQ(usual.size(), kTray) << output;
  for (const char* link : {"usb", "net"})
    for (const char* cache : {"", "--cachemode 'Page Number' --cachemode-value 2"}) {
      SCOPED_TRACE(std::string(link) + " " + cache);
      const std::vector<Pnm> pages = ScanTray(tray + ",page_end=eod,link=" + link, cache, &output);
      ASSERT_EQ(pages.size(), kTray) << output;
      for (unsigned i = 0; i < kTray; ++i) {
        EXPECT_EQ(pages[i].width, usual[i].width) << "page " << i + 1;
        EXPECT_EQ(pages[i].height, usual[i].height) << "page " << i + 1;
        EXPECT_TRUE(pages[i].rgb == usual[i].rgb) << "page " << i + 1 << " differs";
      }
    }
}

// Many duplex batches at once, each against an emulator of its own, at
// the default cache mode with device JPEG: 600 dpi colour sheets leave the
// driver room for one page, so the read-ahead limit is one page and the
// device reader waits for the pipe to hold none before each sheet. A page
// counted off by its reader before the device reader had counted it on
// stayed on the count and held that wait for ever; under the load of many
// jobs at once that happened to one batch in a few.
TEST(ReadAhead, ConcurrentDuplexBatchesAllRunToTheirEnd) {
  constexpr int kJobs = 10;
  constexpr unsigned kSheets = 4;  // three sheet starts a job at which a page may stay counted
  const std::string dir = MakeFolder();
  ASSERT_FALSE(dir.empty());
  std::string script;
  for (int j = 0; j < kJobs; ++j) {
    const std::string job = dir + "/j" + std::to_string(j);
    const std::string device = "ZOD50,page=note,sheet=1800x2400,sheets=" + std::to_string(kSheets);
    script += "mkdir -p " + job + "/home; ( timeout 240 " + TestPrefix() + "/bin/kestova-scanner-sim --home " + job +
              "/home --device " + device + " -- scanimage --batch=" + job +
              "/p%d.pnm --format=pnm --source 'ADF Duplex' --mode Color --resolution 600 "
              "--blank-page-removal=yes --blank-page-removal-mode 'Image Size' > " + job +
              "/out 2>&1; echo $? > " + job + "/rc ) &\n";
  }
  script += "wait\n";
  const ProcessResult r = RunProcess({"sh", "-c", script}, FrontendEnvironment(), 300);
  ASSERT_NE(r.exit_code, -1) << r.output;
  for (int j = 0; j < kJobs; ++j) {
    SCOPED_TRACE(j);
    const std::string job = dir + "/j" + std::to_string(j);
    std::ifstream rc(job + "/rc");
    int code = -1;
    rc >> code;
    std::ifstream out(job + "/out");
    const std::string output((std::istreambuf_iterator<char>(out)), std::istreambuf_iterator<char>());
    EXPECT_EQ(code, 0) << "124 is a batch that hung:\n" << output;
    unsigned whole = 0, begun = 0;
    CountPages(job, &whole, &begun);
    EXPECT_EQ(whole, kSheets) << output;  // the fronts; the blank rears are removed
  }
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
