// A multi-feed on the ZOD50's feeder, reported at each point the device can
// report it (with a read of the sheet, with its page end, when it leaves
// the feeder), through scanimage with the options as they come: what the
// frontend sees for each reaction, which pages it gets, and that the
// device is ready for the next scan afterwards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e_pnm.h"
#include "e2e_process.h"
#include "e2e_scan_folder.h"

namespace {

const char* const kReportPoints[] = {"chunk", "end", "release"};

std::string Batch(const std::string& dir, const std::string& source, const std::string& options) {
  return "scanimage --format=pnm --resolution 100 --source '" + source + "' " + options + " --batch=" + dir +
         "/p%d.pnm";
}

// Every page of a batch folder, decoded; an unreadable page fails the test.
std::vector<Pnm> Pages(const std::string& dir) {
  std::vector<Pnm> pages;
  for (const std::string& path : BatchFiles(dir)) {
    Pnm p;
    std::string why;
    EXPECT_TRUE(ReadPnm(path, &p, &why)) << path << ": " << why;
    pages.push_back(p);
  }
  return pages;
}

bool SameImage(const Pnm& a, const Pnm& b) {
  return a.type == b.type && a.width == b.width && a.height == b.height && a.rgb == b.rgb;
}

// The pages of the same sheets without a multi-feed, both sides of each.
// A front side scanned alone is the same image as in the duplex batch.
std::vector<Pnm> ScanReference(unsigned sheets) {
  const std::string dir = MakeFolder();
  EXPECT_FALSE(dir.empty());
  const ProcessResult r = RunUnderEmulator(Devices(dir, {"ZOD50,sheets=" + std::to_string(sheets)}),
                                           {"sh", "-c", Batch(dir, "ADF Duplex", "")}, {}, 300);
  EXPECT_NE(r.exit_code, -1) << "scanimage hung:\n" << r.output;
  std::vector<Pnm> pages = Pages(dir);
  EXPECT_EQ(pages.size(), 2 * sheets) << r.output;
  std::system(("rm -rf '" + dir + "'").c_str());
  return pages;
}

struct Reaction {
  const char* name;
  const char* options;
  const char* frontendSees;  // a line of scanimage's output, or null
  size_t pages;              // delivered before the batch ends
};

const Reaction kReactions[] = {
    {"Stop", "--stop-scanning-after-multifeed=yes --stop-scanning-after-multifeed-mode Stop",
     "sane_start: Document feeder jammed", 2},
    // scanimage does not know the question: it reports the code and ends
    // the batch, which cancels the question.
    {"Ask", "--stop-scanning-after-multifeed=yes --stop-scanning-after-multifeed-mode Ask",
     "sane_start: Unknown SANE status code -3101", 2},
    {"go on", "--stop-scanning-after-multifeed=no", nullptr, 6},
};

// Sheet 2 of three is a multi-feed. The pages before it arrive as they
// would without it; the scan ends at once as the reaction says; and the
// next scan on the same device takes sheet 3 whole.
TEST(MultiFeed, EveryReportPointAndReactionEndsCleanlyAndTheDeviceScansOn) {
  const std::vector<Pnm> ref = ScanReference(3);
  ASSERT_EQ(ref.size(), 6u);
  for (const char* point : kReportPoints) {
    for (const Reaction& re : kReactions) {
      SCOPED_TRACE(std::string(point) + ", " + re.name);
      const std::string dir = MakeFolder();
      ASSERT_FALSE(dir.empty());
      const std::string script = Batch(dir, "ADF Duplex", std::string("--ultrasonic Enable ") + re.options) +
                                 "; echo \"first exit=$?\"; mkdir " + dir + "/next; " +
                                 Batch(dir + "/next", "ADF Front", "") + "; echo \"next exit=$?\"";
      const ProcessResult r = RunUnderEmulator(
          Devices(dir, {"ZOD50,sheets=3,multifeed=2,multifeed_report=" + std::string(point), "--strict"}),
          {"sh", "-c", script}, {}, 300);
      ASSERT_NE(r.exit_code, -1) << "scanimage hung:\n" << r.output;
      EXPECT_EQ(r.exit_code, 0) << "protocol violation:\n" << r.output;
      if (re.frontendSees) EXPECT_EQ(LinesWith(r.output, re.frontendSees).size(), 1u) << r.output;
      const std::vector<Pnm> pages = Pages(dir);
      ASSERT_EQ(pages.size(), re.pages) << r.output;
      for (size_t i = 0; i < pages.size(); ++i) EXPECT_TRUE(SameImage(pages[i], ref[i])) << "page " << i + 1;
      const std::vector<Pnm> next = Pages(dir + "/next");
      if (re.pages == 6) {
        EXPECT_TRUE(next.empty()) << r.output;
      } else {
        EXPECT_EQ(LinesWith(r.output, "next exit=0").size(), 1u) << r.output;
        ASSERT_FALSE(next.empty()) << r.output;
        EXPECT_TRUE(SameImage(next.back(), ref[4])) << "sheet 3:\n" << r.output;
      }
      std::system(("rm -rf '" + dir + "'").c_str());
    }
  }
}

// With multi-feed detection off the device may still tell of a
// multi-feed; wherever it reports it, the sheet and the job go on: every
// page arrives as it does from sheets without one.
TEST(MultiFeed, DetectionOffKeepsEverySheetWhereverTheDeviceReportsIt) {
  const std::vector<Pnm> ref = ScanReference(4);
  ASSERT_EQ(ref.size(), 8u);
  for (const char* point : kReportPoints) {
    SCOPED_TRACE(point);
    const std::string dir = MakeFolder();
    ASSERT_FALSE(dir.empty());
    const ProcessResult r =
        RunUnderEmulator(Devices(dir, {"ZOD50,sheets=4,multifeed=2,multifeed_report=" + std::string(point)}),
                         {"sh", "-c", Batch(dir, "ADF Duplex", "")}, {}, 300);
    ASSERT_NE(r.exit_code, -1) << "scanimage hung:\n" << r.output;
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_TRUE(LinesWith(r.output, "jammed").empty()) << r.output;
    const std::vector<Pnm> pages = Pages(dir);
    ASSERT_EQ(pages.size(), ref.size()) << r.output;
    for (size_t i = 0; i < pages.size(); ++i) EXPECT_TRUE(SameImage(pages[i], ref[i])) << "page " << i + 1;
    std::system(("rm -rf '" + dir + "'").c_str());
  }
}

}  // namespace
