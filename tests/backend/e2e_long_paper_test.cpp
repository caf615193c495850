// Long sheets end to end through scanimage: with long-paper scanning a
// sheet of any length up to the device's long-page maximum comes out as one
// page of its own length, crop on or off, grey and colour, simplex and
// duplex, device JPEG or raw; a sheet longer than the device may feed is
// reported as the jam it is, never delivered cut short.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "e2e_pnm.h"
#include "e2e_process.h"
#include "e2e_scan_folder.h"

namespace {

// The emulated ZOD50's feeder takes 4200/300 inch; with long paper its
// long-page table allows 23600 lines at 200 dpi (118 inches, 35400/300 inch),
// the entry that also bounds 100 dpi, the first table resolution above it.
constexpr uint32_t kFeederLength = 4200;
constexpr uint32_t kLongPageLength = 35400;
constexpr int kDpi = 100;
// Inquiry image types without the two device JPEG bits: the job goes raw.
const char kRawOnly[] = "inquiry.51=00:08:97";

struct ScanRun {
  ProcessResult result;
  std::vector<Pnm> pages;
  std::string why;  // why a page file could not be read
};

// The crop choice goes before long paper in every command: long paper makes
// crop and deskew inactive where it turns them off (device JPEG).

// Feeds `sheets` sheets of 2550 x `length` (1/300 inch) and scans them all.
ScanRun ScanSheets(const std::string& dir, uint32_t length, const std::vector<std::string>& options,
               const std::string& extra_device = "", unsigned sheets = 1) {
  std::system(("rm -f '" + dir + "'/p*.pnm").c_str());
  std::string device = "ZOD50,sheets=" + std::to_string(sheets) + ",sheet=2550x" + std::to_string(length);
  if (!extra_device.empty()) device += "," + extra_device;
  std::vector<std::string> cmd = {"scanimage", "--batch=" + dir + "/p%d.pnm", "--format=pnm", "--resolution",
                                  std::to_string(kDpi)};
  cmd.insert(cmd.end(), options.begin(), options.end());
  ScanRun run;
  run.result = RunUnderEmulator(Devices(dir, {device, "--strict"}), cmd, {}, 240);
  for (const std::string& file : BatchFiles(dir)) {
    Pnm p;
    if (!ReadPnm(file, &p, &run.why)) break;
    run.pages.push_back(std::move(p));
  }
  return run;
}

// Mean grey of row y (all three samples).
double RowMean(const Pnm& p, int y) {
  uint64_t sum = 0;
  const size_t start = size_t(y) * p.width * 3;
  for (size_t i = 0; i < size_t(p.width) * 3; ++i) sum += p.rgb[start + i];
  return p.width ? double(sum) / (3.0 * p.width) : 0;
}

// The page is the sheet: as long as the sheet at the scan resolution, and
// paper (not the black of lines never scanned) down to its last rows.
void ExpectWholeSheet(const Pnm& p, uint32_t length) {
  EXPECT_NEAR(p.height, length * kDpi / 300.0, 2);
  EXPECT_NEAR(p.width, 2550 * kDpi / 300, 8);
  if (p.height > 10) EXPECT_GT(RowMean(p, p.height - 4), 100) << "the page ends in lines that were never scanned";
}

void ExpectJam(const ScanRun& run) {
  EXPECT_NE(run.result.exit_code, 0) << run.result.output;
  EXPECT_EQ(LinesWith(run.result.output, "Document feeder jammed").size(), 1u) << run.result.output;
  EXPECT_TRUE(run.pages.empty()) << "a sheet too long for the feeder was delivered as a page";
}

struct LengthCase {
  uint32_t length;  // 1/300 inch
  const char* what;
};

// Just under and over the feeder's length, several times it, and either
// side of the long-page maximum.
const LengthCase kLengths[] = {
    {4100, "just under the feeder's length"},    {4300, "just over the feeder's length"},
    {12600, "three times the feeder's length"}, {35300, "just under the long-page maximum"},
    {35700, "just over the long-page maximum"},
};

TEST(LongPaper, EachSheetLengthIsOnePageOfItsLengthOrAJam) {
  const std::string dir = MakeFolder();
  ASSERT_FALSE(dir.empty());
  for (const LengthCase& c : kLengths) {
    for (bool long_paper : {false, true}) {
      for (bool crop : {true, false}) {
        SCOPED_TRACE(std::string(c.what) + (long_paper ? ", long paper" : ", no long paper") +
                     (crop ? ", crop on" : ", crop off"));
        const ScanRun run = ScanSheets(dir, c.length,
                                   {"--source", "ADF Front", "--mode", "Gray",
                                    std::string("--autocropdeskew=") + (crop ? "yes" : "no"),
                                    std::string("--long-paper-scan=") + (long_paper ? "yes" : "no")});
        ASSERT_NE(run.result.exit_code, -1) << "scanimage hung:\n" << run.result.output;
        EXPECT_TRUE(LinesWith(run.result.output, "window refused").empty()) << run.result.output;
        const uint32_t limit = long_paper ? kLongPageLength : kFeederLength;
        if (c.length > limit) {
          ExpectJam(run);
          continue;
        }
        EXPECT_EQ(run.result.exit_code, 0) << run.result.output;
        ASSERT_EQ(run.pages.size(), 1u) << run.why << "\n" << run.result.output;
        // Without long paper and without crop the request fixes the page at
        // the whole feeder length; every other page ends with its sheet.
        ExpectWholeSheet(run.pages[0], !long_paper && !crop ? kFeederLength : c.length);
      }
    }
  }
  std::system(("rm -rf '" + dir + "'").c_str());
}

struct SideCase {
  const char* source;
  const char* mode;
  bool raw;
  size_t pages;
};

// Both sides of a sheet three times the feeder's length, in colour and
// grey, with the device's JPEG and raw, crop on and off.
TEST(LongPaper, DuplexAndColourSheetsAreWholePages) {
  const std::string dir = MakeFolder();
  ASSERT_FALSE(dir.empty());
  const uint32_t length = 3 * kFeederLength;
  const SideCase cases[] = {
      {"ADF Duplex", "Gray", false, 2},
      {"ADF Duplex", "Color", false, 2},
      {"ADF Front", "Color", false, 1},
      {"ADF Duplex", "Gray", true, 2},
      {"ADF Front", "Color", true, 1},
  };
  for (const SideCase& c : cases) {
    for (bool crop : {true, false}) {
      SCOPED_TRACE(std::string(c.source) + " " + c.mode + (c.raw ? " raw" : " device JPEG") +
                   (crop ? ", crop on" : ", crop off"));
      const ScanRun run = ScanSheets(dir, length,
                                 {"--source", c.source, "--mode", c.mode,
                                  std::string("--autocropdeskew=") + (crop ? "yes" : "no"), "--long-paper-scan=yes"},
                                 c.raw ? kRawOnly : "");
      ASSERT_NE(run.result.exit_code, -1) << "scanimage hung:\n" << run.result.output;
      EXPECT_TRUE(LinesWith(run.result.output, "window refused").empty()) << run.result.output;
      ASSERT_EQ(run.pages.size(), c.pages) << run.why << "\n" << run.result.output;
      for (const Pnm& p : run.pages) ExpectWholeSheet(p, length);
    }
  }
  std::system(("rm -rf '" + dir + "'").c_str());
}

// Without long paper a long sheet stops a duplex batch as a jam, after the
// sheets before it, whatever the transfer.
TEST(LongPaper, ALongSheetWithoutLongPaperIsAJamInDuplexToo) {
  const std::string dir = MakeFolder();
  ASSERT_FALSE(dir.empty());
  for (bool raw : {false, true}) {
    SCOPED_TRACE(raw ? "raw" : "device JPEG");
    const ScanRun run = ScanSheets(dir, 9000, {"--source", "ADF Duplex", "--mode", "Gray"}, raw ? kRawOnly : "");
    ASSERT_NE(run.result.exit_code, -1) << "scanimage hung:\n" << run.result.output;
    ExpectJam(run);
  }
  std::system(("rm -rf '" + dir + "'").c_str());
}

// A device whose inquiry states its lengths at 600 dpi, the same feeder in
// other units: the extra length that length detection may add is what the
// feeder's 14 inches leave beyond the area, and a long sheet still comes out
// whole.
TEST(OtherBaseResolution, AdditionalLengthAndLongPagesKeepTheirInches) {
  const std::string dir = MakeFolder();
  ASSERT_FALSE(dir.empty());
  const double area_mm = 100;
  const ProcessResult r = RunUnderEmulator(
      Devices(dir, {"ZOD50,base_res=600", "--strict"}),
      {"scanimage", "--source", "ADF Front", "--autocropdeskew=no", "--additional-length-detection=Enable", "-y",
       std::to_string(area_mm), "-A"},
      {}, 120);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  const std::vector<std::string> lines = LinesWith(r.output, "--additional-length-detection-length");
  ASSERT_EQ(lines.size(), 1u) << r.output;
  const size_t range = lines[0].find("0..");
  ASSERT_NE(range, std::string::npos) << lines[0];
  const double most = std::strtod(lines[0].c_str() + range + 3, nullptr);
  EXPECT_NEAR(most, kFeederLength / 300.0 - area_mm / 25.4, 0.01) << lines[0];

  const uint32_t length = 3 * kFeederLength;
  for (bool crop : {true, false}) {
    SCOPED_TRACE(crop ? "crop on" : "crop off");
    const ScanRun run = ScanSheets(dir, length,
                               {"--source", "ADF Front", "--mode", "Gray",
                                std::string("--autocropdeskew=") + (crop ? "yes" : "no"), "--long-paper-scan=yes"},
                               "base_res=600");
    ASSERT_NE(run.result.exit_code, -1) << "scanimage hung:\n" << run.result.output;
    EXPECT_TRUE(LinesWith(run.result.output, "window refused").empty()) << run.result.output;
    ASSERT_EQ(run.pages.size(), 1u) << run.why << "\n" << run.result.output;
    ExpectWholeSheet(run.pages[0], length);
  }
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
