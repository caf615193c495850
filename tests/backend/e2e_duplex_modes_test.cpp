// What scanimage writes must not depend on the duplex transfer mode the
// device chooses: a duplex batch of several sheets in every mode, with the
// device's JPEG and with raw transfer and the options as they come, page
// for page against the lockstep mode (0). And a device JPEG page that does
// not decode is never written as a page: the batch ends with an error.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e_pnm.h"
#include "e2e_process.h"
#include "e2e_scan_folder.h"

namespace {

constexpr int kSheets = 3;

struct Batch {
  ProcessResult r;
  std::vector<Pnm> pages;
  std::string why;  // a file that is no whole PNM image
};

Batch ScanDuplex(const std::string& dir, const std::string& keys, int sheets = kSheets,
                 const std::vector<std::string>& options = {"--resolution", "100"}) {
  std::system(("rm -f '" + dir + "'/p*.pnm").c_str());
  const std::string device = "ZOD50,sheets=" + std::to_string(sheets) + keys;
  std::vector<std::string> argv = {"scanimage", "--batch=" + dir + "/p%d.pnm", "--format=pnm", "--source", "ADF Duplex",
                                   "--mode", "Gray"};
  argv.insert(argv.end(), options.begin(), options.end());
  Batch b;
  b.r = RunUnderEmulator(Devices(dir, {device}), argv, {}, 300);
  for (const std::string& path : BatchFiles(dir)) {
    b.pages.emplace_back();
    if (!ReadPnm(path, &b.pages.back(), &b.why)) b.why = path + ": " + b.why;
  }
  return b;
}

// A batch that wrote what the lockstep batch wrote, page for page.
void ExpectLockstepPages(const Batch& b, const Batch& lockstep) {
  EXPECT_EQ(b.r.exit_code, 0) << b.r.output;
  EXPECT_TRUE(b.why.empty()) << b.why;
  ASSERT_EQ(b.pages.size(), lockstep.pages.size()) << b.r.output;
  for (size_t i = 0; i < b.pages.size(); ++i) {
    SCOPED_TRACE("page " + std::to_string(i + 1));
    EXPECT_EQ(b.pages[i].width, lockstep.pages[i].width);
    EXPECT_EQ(b.pages[i].height, lockstep.pages[i].height);
    EXPECT_TRUE(b.pages[i].rgb == lockstep.pages[i].rgb);
  }
}

struct Transfer {
  const char* name;
  const char* keys;  // raw: the image types without device JPEG
};

class DuplexModesThroughScanimage : public ::testing::TestWithParam<Transfer> {};

TEST_P(DuplexModesThroughScanimage, EveryModeWritesTheLockstepPages) {
  const std::string dir = MakeFolder();
  ASSERT_FALSE(dir.empty());
  const std::string keys = GetParam().keys;
  const Batch lockstep = ScanDuplex(dir, ",duplex_mode=0" + keys);
  ASSERT_EQ(lockstep.r.exit_code, 0) << lockstep.r.output;
  ASSERT_EQ(lockstep.pages.size(), size_t(2 * kSheets)) << lockstep.r.output;
  ASSERT_TRUE(lockstep.why.empty()) << lockstep.why;
  for (int mode = 1; mode <= 7; ++mode) {
    SCOPED_TRACE("duplex_mode=" + std::to_string(mode));
    const Batch b = ScanDuplex(dir, ",duplex_mode=" + std::to_string(mode) + keys);
    ExpectLockstepPages(b, lockstep);
  }
  std::system(("rm -rf '" + dir + "'").c_str());
}

INSTANTIATE_TEST_SUITE_P(Transfers, DuplexModesThroughScanimage,
                         ::testing::Values(Transfer{"DeviceJpeg", ""}, Transfer{"Raw", ",inquiry.51=00:08:97"}),
                         [](const ::testing::TestParamInfo<Transfer>& i) { return std::string(i.param.name); });

// A page window longer than the sheet: every duplex mode and every way the
// device ends a side gives the pages the lockstep mode gives. With the crop
// and deskew off the page has the fixed length asked for, the lines beyond
// the sheet filled as the lockstep mode fills them; with the options as
// they come the crop finds the sheet in each.
struct LongWindow {
  const char* name;
  std::vector<std::string> options;
  int lockstepHeight;  // every page's lines in the lockstep batch; 0: not fixed
};

class LongerWindowThanTheSheet : public ::testing::TestWithParam<LongWindow> {};

TEST_P(LongerWindowThanTheSheet, EveryModeAndPageEndWritesTheLockstepPages) {
  const std::string dir = MakeFolder();
  ASSERT_FALSE(dir.empty());
  // 1800 lines at 300 dpi are 152.4 mm of sheet under a 200 mm window.
  const std::string sheet = ",sheet=1200x1800,inquiry.51=00:08:97";
  const Batch lockstep = ScanDuplex(dir, sheet + ",duplex_mode=0,page_end=eop", 2, GetParam().options);
  ASSERT_EQ(lockstep.r.exit_code, 0) << lockstep.r.output;
  ASSERT_EQ(lockstep.pages.size(), 4u) << lockstep.r.output;
  // Every other batch is held against these pages, heights included.
  for (const Pnm& page : lockstep.pages)
    if (GetParam().lockstepHeight != 0) ASSERT_EQ(page.height, GetParam().lockstepHeight);
  for (const char* end : {"eop", "eod", "eos"}) {
    for (int mode = 0; mode <= 7; ++mode) {
      const std::string keys = ",duplex_mode=" + std::to_string(mode) + ",page_end=" + end;
      SCOPED_TRACE(keys);
      const Batch b = ScanDuplex(dir, sheet + keys, 2, GetParam().options);
      ExpectLockstepPages(b, lockstep);
    }
  }
  std::system(("rm -rf '" + dir + "'").c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Options, LongerWindowThanTheSheet,
    ::testing::Values(
        // 1181: whole lines of the 200 mm at 150 dpi.
        LongWindow{"FixedPage", {"--resolution", "150", "--autocropdeskew=no", "-x", "100", "-y", "200"},
                   int(200.0 / 25.4 * 150)},
        LongWindow{"AsTheyCome", {"--resolution", "150", "-x", "100", "-y", "200"}, 0}),
    [](const ::testing::TestParamInfo<LongWindow>& i) { return std::string(i.param.name); });

// The front of the second sheet breaks off half-way: the first sheet's
// pages are written as they are without the fault, the broken page and
// none after it, and scanimage reports the failure.
TEST(DamagedDeviceJpeg, IsReportedNotWrittenAsAPage) {
  const std::string dir = MakeFolder();
  ASSERT_FALSE(dir.empty());
  const Batch good = ScanDuplex(dir, "");
  ASSERT_EQ(good.pages.size(), size_t(2 * kSheets)) << good.r.output;
  const Batch b = ScanDuplex(dir, ",jpeg_damage=2");
  EXPECT_NE(b.r.exit_code, 0) << b.r.output;
  EXPECT_FALSE(LinesWith(b.r.output, "Error during device I/O").empty()) << b.r.output;
  EXPECT_TRUE(b.why.empty()) << b.why;
  ASSERT_EQ(b.pages.size(), 2u) << b.r.output;
  for (size_t i = 0; i < b.pages.size(); ++i) EXPECT_TRUE(b.pages[i].rgb == good.pages[i].rgb) << "page " << i + 1;
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
