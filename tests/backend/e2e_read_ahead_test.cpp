// How far a scan reads ahead of scanimage on the ZOD50's feeder: a single
// scan, a batch stopped by its count, and a batch cancelled by SIGINT may
// feed only the sheets they deliver plus the pages the cache mode lets the
// stack hold ahead; the emulator tells how many sheets are left.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "e2e_pnm.h"
#include "e2e_process.h"
#include "e2e_scan_folder.h"

namespace {

constexpr unsigned kSheets = 20;

// The cache modes that count pages. The default, "Memory Size", holds
// what fits into the driver's memory, however many pages that is.
struct CacheCase {
  const char* name;
  const char* options;
  unsigned ahead;  // sheets the cache mode lets the stack feed ahead
};

const CacheCase kCaches[] = {
    {"two pages", "--cachemode 'Page Number' --cachemode-value 2", 2},
    {"three pages", "--cachemode 'Page Number' --cachemode-value 3", 3},
    {"none", "--cachemode None", 0},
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

}  // namespace
