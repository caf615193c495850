// Blank-page removal end to end: a duplex batch of notes (a line of four
// words on each front, blank rears) scanned with the removal on, in its
// "Image Size" mode at the default 3 KB and in its "Threshold" mode at the
// default and lower thresholds. Whatever the resolution, type and mode, the
// rears go and every front comes out with its words; a batch of blank
// pages only says so.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_pnm.h"
#include "e2e_process.h"
#include "e2e_scan_folder.h"

namespace {

constexpr int kSheets = 2;

struct SizeCase {
  const char* mode;
  int dpi;
  bool processing;  // the options as they come, or crop and deskew off
};

void PrintTo(const SizeCase& c, std::ostream* os) {
  *os << c.mode << " " << c.dpi << (c.processing ? "" : " unprocessed");
}

// Pixels darker than mid grey: the ink of the words.
long InkPixels(const Pnm& p) {
  long ink = 0;
  for (size_t i = 0; i < p.rgb.size(); i += 3) ink += (p.rgb[i] + p.rgb[i + 1] + p.rgb[i + 2]) < 3 * 128;
  return ink;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class BlankPageBySize : public ::testing::TestWithParam<SizeCase> {};

TEST_P(BlankPageBySize, DefaultSizeDropsTheBlankRearsAndKeepsTheWords) {
  const SizeCase c = GetParam();
  const std::string dir = MakeFolder();
  ASSERT_FALSE(dir.empty());
  std::vector<std::string> cmd = {"scanimage", "--batch=" + dir + "/p%d.pnm", "--format=pnm", "--source",
                                  "ADF Duplex", "--mode", c.mode, "--resolution", std::to_string(c.dpi),
                                  "--blank-page-removal=yes", "--blank-page-removal-mode", "Image Size"};
  if (!c.processing) cmd.push_back("--autocropdeskew=no");
  const ProcessResult r = RunUnderEmulator(
      Devices(dir, {"ZOD50,page=note,sheet=1800x2400,sheets=" + std::to_string(kSheets)}), cmd, {}, 600);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  const std::vector<std::string> files = BatchFiles(dir);
  ASSERT_EQ(files.size(), size_t(kSheets)) << r.output;
  // At 150 dpi four words are some hundreds of dark pixels.
  const long minimum = 100L * c.dpi / 150 * c.dpi / 150;
  for (const std::string& f : files) {
    Pnm p;
    std::string why;
    ASSERT_TRUE(ReadPnm(f, &p, &why)) << why;
    EXPECT_GT(InkPixels(p), minimum) << f;
  }
  EXPECT_EQ(ReadFile(dir + "/home/BlankPage_kestova_ds.log"),
            "Blank Page Number: [ 2 ]\nBlank Page Number: [ 4 ]\nBlankPageCount: 2\nJobScanPages: 2\n");
  std::system(("rm -rf '" + dir + "'").c_str());
}

INSTANTIATE_TEST_SUITE_P(Resolutions, BlankPageBySize,
                         ::testing::Values(SizeCase{"Color", 150, true}, SizeCase{"Gray", 150, true},
                                           SizeCase{"Lineart", 150, true}, SizeCase{"Color", 300, true},
                                           SizeCase{"Gray", 300, true}, SizeCase{"Lineart", 300, true},
                                           SizeCase{"Color", 600, true}, SizeCase{"Gray", 600, true},
                                           SizeCase{"Lineart", 600, true}, SizeCase{"Color", 150, false},
                                           SizeCase{"Lineart", 600, false}),
                         [](const ::testing::TestParamInfo<SizeCase>& info) {
                           return std::string(info.param.mode) + std::to_string(info.param.dpi) +
                                  (info.param.processing ? "" : "Unprocessed");
                         });

struct ThresholdCase {
  const char* mode;
  int threshold;  // 0: the option as it comes
};

void PrintTo(const ThresholdCase& c, std::ostream* os) { *os << c.mode << " threshold " << c.threshold; }

class BlankPageByThreshold : public ::testing::TestWithParam<ThresholdCase> {};

TEST_P(BlankPageByThreshold, KeepsTheNotesAndDropsTheBlankRears) {
  const ThresholdCase c = GetParam();
  const std::string dir = MakeFolder();
  ASSERT_FALSE(dir.empty());
  std::vector<std::string> cmd = {"scanimage", "--batch=" + dir + "/p%d.pnm", "--format=pnm", "--source",
                                  "ADF Duplex", "--mode", c.mode, "--resolution", "300", "--blank-page-removal=yes"};
  if (c.threshold) cmd.push_back("--blank-page-threshold=" + std::to_string(c.threshold));
  const ProcessResult r =
      RunUnderEmulator(Devices(dir, {"ZOD50,page=note,sheets=" + std::to_string(kSheets)}), cmd, {}, 600);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  const std::vector<std::string> files = BatchFiles(dir);
  ASSERT_EQ(files.size(), size_t(kSheets)) << r.output;
  for (const std::string& f : files) {
    Pnm p;
    std::string why;
    ASSERT_TRUE(ReadPnm(f, &p, &why)) << why;
    EXPECT_GT(InkPixels(p), 400) << f;
  }
  EXPECT_EQ(ReadFile(dir + "/home/BlankPage_kestova_ds.log"),
            "Blank Page Number: [ 2 ]\nBlank Page Number: [ 4 ]\nBlankPageCount: 2\nJobScanPages: 2\n");
  std::system(("rm -rf '" + dir + "'").c_str());
}

INSTANTIATE_TEST_SUITE_P(Thresholds, BlankPageByThreshold,
                         ::testing::Values(ThresholdCase{"Color", 0}, ThresholdCase{"Gray", 0},
                                           ThresholdCase{"Lineart", 0}, ThresholdCase{"Color", 10},
                                           ThresholdCase{"Gray", 25}),
                         [](const ::testing::TestParamInfo<ThresholdCase>& info) {
                           return std::string(info.param.mode) + std::to_string(info.param.threshold);
                         });

// Only the blank rears: the frontend hears that the feeder is empty, and the
// backend says, at the level it always logs at, why nothing came.
TEST(BlankPageRemoval, ABatchOfBlankPagesSaysTheyWereRemoved) {
  const std::string dir = MakeFolder();
  ASSERT_FALSE(dir.empty());
  const ProcessResult r = RunUnderEmulator(
      Devices(dir, {"ZOD50,page=note,sheets=" + std::to_string(kSheets)}),
      {"scanimage", "--batch=" + dir + "/p%d.pnm", "--format=pnm", "--source", "ADF Back", "--blank-page-removal=yes"},
      {}, 300);
  EXPECT_TRUE(BatchFiles(dir).empty()) << r.output;
  EXPECT_EQ(LinesWith(r.output, "out of documents").size(), 1u) << r.output;
  EXPECT_EQ(LinesWith(r.output, "2 blank pages were removed, none was left").size(), 1u) << r.output;
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
