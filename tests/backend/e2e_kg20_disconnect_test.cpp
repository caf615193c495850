// The multifunction KG20 vanishing at the end of a sheet in a feeder batch:
// every page whose image had come whole before it went is delivered, the
// same as in an undisturbed run, and the batch then ends with the I/O
// error. The disconnect point is swept from just before each sheet's last
// data status (the one that confirms the page's end) through its release,
// the feeder check, and the next reservation or the job's end; where the
// page ends lie is read from the emulator's trace of an undisturbed run.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "e2e_pnm.h"
#include "e2e_process.h"
#include "e2e_scan_folder.h"

namespace {

constexpr int kSheets = 2;

struct SweepCase {
  const char* name;
  const char* source;  // ADF Front or ADF Duplex
  std::vector<std::string> options;
  int sheetsSwept;  // sheets whose end is swept (the first ones)
};

// Transfer numbers of an undisturbed run's trace: the data statuses that
// confirm a page's end, and where the sweep of each stops (the next
// reservation, or the end of PC-scanning mode after the last sheet).
struct TraceMarks {
  std::vector<long> pageEnds;
  std::vector<long> sweepEnds;
};

long TransferNumber(const std::string& line) { return std::strtol(line.c_str() + 1, nullptr, 10); }

TraceMarks MarksOf(const std::string& path) {
  std::ifstream in(path);
  TraceMarks m;
  bool open = false;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] != '#') continue;
    if (line.find(" D>H DSTAT code=3 ") != std::string::npos) {
      m.pageEnds.push_back(TransferNumber(line));
      open = true;
    } else if (open && (line.find(" CMD op=0x0016 ") != std::string::npos ||
                        line.find(" CMD op=0x0019 ") != std::string::npos)) {
      m.sweepEnds.push_back(TransferNumber(line));
      open = false;
    }
  }
  return m;
}

struct BatchRun {
  ProcessResult r;
  std::vector<Pnm> pages;
  std::string why;
};

BatchRun Scan(const std::string& dir, const SweepCase& c, long disconnectAfter) {
  std::system(("rm -f '" + dir + "'/p*.pnm '" + dir + "'/trace").c_str());
  std::string device = "KG20,sheets=" + std::to_string(kSheets) + ",trace=" + dir + "/trace";
  if (disconnectAfter > 0) device += ",disconnect_after=" + std::to_string(disconnectAfter);
  std::vector<std::string> cmd = {"scanimage", "--batch=" + dir + "/p%d.pnm", "--format=pnm", "--source", c.source};
  cmd.insert(cmd.end(), c.options.begin(), c.options.end());
  BatchRun run;
  run.r = RunUnderEmulator(Devices(dir, {device}), cmd, {}, 180);
  for (const std::string& file : BatchFiles(dir)) {
    Pnm p;
    std::string why;
    if (!ReadPnm(file, &p, &why)) run.why += file + ": " + why + "\n";
    run.pages.push_back(p);
  }
  return run;
}

bool SamePage(const Pnm& a, const Pnm& b) {
  return a.type == b.type && a.width == b.width && a.height == b.height && a.rgb == b.rgb;
}

class Kg20Disconnect : public ::testing::TestWithParam<SweepCase> {};

TEST_P(Kg20Disconnect, EveryPageThatCameWholeIsDeliveredThenTheIoError) {
  const SweepCase& c = GetParam();
  const std::string dir = MakeFolder();
  ASSERT_FALSE(dir.empty());
  const bool duplex = std::string(c.source) == "ADF Duplex";
  const size_t sides = duplex ? 2 : 1;

  const BatchRun whole = Scan(dir, c, 0);
  ASSERT_EQ(whole.r.exit_code, 0) << whole.r.output;
  ASSERT_EQ(whole.pages.size(), kSheets * sides) << whole.r.output;
  ASSERT_TRUE(whole.why.empty()) << whole.why;
  const TraceMarks marks = MarksOf(dir + "/trace");
  ASSERT_EQ(marks.pageEnds.size(), static_cast<size_t>(kSheets)) << "one confirmed page end a sheet";
  ASSERT_EQ(marks.sweepEnds.size(), static_cast<size_t>(kSheets));

  for (int sheet = 0; sheet < c.sheetsSwept; ++sheet) {
    for (long at = marks.pageEnds[sheet] - 1; at <= marks.sweepEnds[sheet]; ++at) {
      SCOPED_TRACE("disconnect_after=" + std::to_string(at));
      const BatchRun run = Scan(dir, c, at);
      ASSERT_NE(run.r.exit_code, -1) << "hung:\n" << run.r.output;
      size_t whole_sheets = 0;
      for (long end : marks.pageEnds) whole_sheets += end <= at ? 1 : 0;
      EXPECT_EQ(run.pages.size(), whole_sheets * sides) << run.r.output;
      EXPECT_TRUE(run.why.empty()) << run.why;
      for (size_t i = 0; i < run.pages.size() && i < whole.pages.size(); ++i)
        EXPECT_TRUE(SamePage(run.pages[i], whole.pages[i])) << "page " << i + 1 << " differs from the undisturbed run";
      EXPECT_FALSE(LinesWith(run.r.output, "Error during device I/O").empty()) << run.r.output;
      EXPECT_TRUE(LinesWith(run.r.output, "out of documents").empty()) << run.r.output;
    }
  }
  std::system(("rm -rf '" + dir + "'").c_str());
}

// Grey at 150 dpi with crop and deskew on (pages of the sheet's own
// length) and off (pages of the window's length, padded by the driver);
// and the options as they come (colour, crop and deskew, read ahead) at
// 100 dpi, which the device scans at 300 dpi for the driver to scale.
const std::vector<std::string> kGrey = {"--resolution", "150", "--mode", "Gray"};
const std::vector<std::string> kGreyFixedLength = {"--resolution", "150", "--mode", "Gray", "--autocropdeskew=no"};
const std::vector<std::string> kAsTheyCome = {"--resolution", "100"};

INSTANTIATE_TEST_SUITE_P(Sources, Kg20Disconnect,
                         ::testing::Values(SweepCase{"SimplexGrey", "ADF Front", kGrey, kSheets},
                                           SweepCase{"DuplexGrey", "ADF Duplex", kGrey, kSheets},
                                           SweepCase{"SimplexGreyFixedLength", "ADF Front", kGreyFixedLength, 1},
                                           SweepCase{"DuplexAsTheyCome", "ADF Duplex", kAsTheyCome, 1}),
                         [](const ::testing::TestParamInfo<SweepCase>& info) { return std::string(info.param.name); });

}  // namespace
