// The KG20's feeder through scanimage: a job that ends early (one scan
// without a batch, a counted batch, a cancel) takes from the tray only the
// sheets it fed, never the whole tray; and a sheet longer than the feeder
// takes stops the batch as a jam after the pages before it, never reaching
// the user as a shortened page.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "e2e_pnm.h"
#include "e2e_process.h"
#include "e2e_scan_folder.h"

namespace {

constexpr int kTray = 10;

struct EarlyEnd {
  const char* name;
  const char* keys;    // more KG20 keys
  std::string script;  // the frontend's command, with DIR for the folder
  int pages;
  int readAhead;  // the sheets the job may feed beyond those of its pages
};

std::string Replace(std::string text, const std::string& what, const std::string& with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

const std::string kGrey = "scanimage --format=pnm --source 'ADF Front' --resolution 150 --mode Gray ";

// A single scan reads ahead up to four pages beyond its own; with the
// cache off it feeds only its own sheet. A signal in the middle of the
// first sheet (whose reads the small grants make take seconds) cancels.
const EarlyEnd kEarlyEnds[] = {
    {"one scan", "", kGrey + "-o DIR/p1.pnm", 1, 4},
    {"one scan, options as they come", "", "scanimage --format=pnm --source 'ADF Front' -o DIR/p1.pnm", 1, 4},
    {"one scan, no read-ahead", "", kGrey + "--cachemode None -o DIR/p1.pnm", 1, 0},
    {"a batch of two", "", kGrey + "--batch=DIR/p%d.pnm --batch-count=2", 2, 4},
    {"a cancel", ",max_grant=16384", kGrey + "--batch=DIR/p%d.pnm & p=$!; sleep 3; kill -INT $p; wait $p", 0, 2},
};

TEST(Kg20Tray, AJobEndedEarlyTakesOnlyTheSheetsItFed) {
  const std::string dir = MakeFolder();
  ASSERT_FALSE(dir.empty());
  for (const EarlyEnd& c : kEarlyEnds) {
    SCOPED_TRACE(c.name);
    std::system(("rm -f '" + dir + "'/p*.pnm '" + dir + "'/feeder").c_str());
    const std::string device = "KG20,sheets=" + std::to_string(kTray) + ",feeder_report=" + dir + "/feeder" + c.keys;
    const ProcessResult r = RunUnderEmulator(Devices(dir, {device}), {"sh", "-c", Replace(c.script, "DIR", dir)}, {}, 180);
    ASSERT_NE(r.exit_code, -1) << "hung:\n" << r.output;
    EXPECT_EQ(BatchFiles(dir).size(), static_cast<size_t>(c.pages)) << r.output;
    std::map<std::string, int> feeder = FeederReport(dir + "/feeder");
    ASSERT_EQ(feeder.count("sheets_picked"), 1u) << "no feeder report";
    // Each page the user got is a sheet of its own that the device fed (a
    // page handed out twice, or one the device never scanned, is not); and
    // beyond its pages the job fed only what it read ahead.
    EXPECT_GE(feeder["sheets_picked"], c.pages) << "more pages than sheets fed:\n" << r.output;
    EXPECT_LE(feeder["sheets_picked"], c.pages + c.readAhead) << "sheets fed beyond the read-ahead:\n" << r.output;
  }
  std::system(("rm -rf '" + dir + "'").c_str());
}

struct LongSheetRun {
  ProcessResult r;
  std::vector<Pnm> pages;
  std::string why;
};

LongSheetRun ScanSheets(const std::string& dir, const std::string& keys, const std::vector<std::string>& options) {
  std::system(("rm -f '" + dir + "'/p*.pnm").c_str());
  std::vector<std::string> cmd = {"scanimage", "--batch=" + dir + "/p%d.pnm", "--format=pnm"};
  cmd.insert(cmd.end(), options.begin(), options.end());
  LongSheetRun run;
  run.r = RunUnderEmulator(Devices(dir, {"KG20," + keys}), cmd, {}, 180);
  for (const std::string& file : BatchFiles(dir)) {
    Pnm p;
    if (!ReadPnm(file, &p, &run.why)) break;
    run.pages.push_back(p);
  }
  return run;
}

// The feeder takes 4200/300 inch (14 in): a sheet just under it is a page,
// one just over it and the 20-inch sheet are jams, crop on or off.
TEST(Kg20LongSheet, ASheetLongerThanTheFeederIsAJamNeverAShortPage) {
  const std::string dir = MakeFolder();
  ASSERT_FALSE(dir.empty());
  for (int length : {4100, 4300, 6000}) {
    for (const char* crop : {"--autocropdeskew=yes", "--autocropdeskew=no"}) {
      SCOPED_TRACE(std::to_string(length) + " " + crop);
      const LongSheetRun run =
          ScanSheets(dir, "sheets=1,sheet_length=" + std::to_string(length),
                     {"--source", "ADF Front", "--resolution", "150", "--mode", "Gray", crop});
      ASSERT_NE(run.r.exit_code, -1) << "hung:\n" << run.r.output;
      if (length <= 4200) {
        EXPECT_EQ(run.r.exit_code, 0) << run.r.output;
        ASSERT_EQ(run.pages.size(), 1u) << run.why << run.r.output;
        EXPECT_GE(run.pages[0].height, length * 150 / 300 - 10) << "the page holds the whole sheet";
        continue;
      }
      EXPECT_NE(run.r.exit_code, 0) << run.r.output;
      EXPECT_EQ(LinesWith(run.r.output, "sane_start: Document feeder jammed").size(), 1u) << run.r.output;
      EXPECT_TRUE(run.pages.empty()) << "a sheet too long for the feeder was delivered as a page";
    }
  }
  std::system(("rm -rf '" + dir + "'").c_str());
}

// A long second sheet: the first sheet's pages come whole, then the jam.
TEST(Kg20LongSheet, ThePagesBeforeALongSheetAreDelivered) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    size_t pages;
  } cases[] = {
      {"simplex grey", {"--source", "ADF Front", "--resolution", "150", "--mode", "Gray"}, 1},
      {"duplex grey", {"--source", "ADF Duplex", "--resolution", "150", "--mode", "Gray"}, 2},
      {"duplex, options as they come", {"--source", "ADF Duplex", "--resolution", "100"}, 2},
  };
  const std::string dir = MakeFolder();
  ASSERT_FALSE(dir.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LongSheetRun run = ScanSheets(dir, "sheets=3,sheet_lengths=3508/6000", c.options);
    ASSERT_NE(run.r.exit_code, -1) << "hung:\n" << run.r.output;
    EXPECT_EQ(LinesWith(run.r.output, "sane_start: Document feeder jammed").size(), 1u) << run.r.output;
    EXPECT_EQ(run.pages.size(), c.pages) << run.why << run.r.output;
  }
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
