// Options that must do what they offer, end to end through scanimage: crop
// adjustments that enlarge the page as they shrink it, halftone entries
// that each print their own pattern, the multi-stream list out of play in
// black and white, crop and deskew shown inactive where long paper turns
// them off, and no rounding warning for values the user did not set.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e_process.h"
#include "e2e_scan_folder.h"
#include "e2e_single_scan.h"

namespace {

struct AdjustCase {
  const char* device;
  int dpi;
  double top, bottom;  // mm
};

void PrintTo(const AdjustCase& c, std::ostream* os) {
  *os << c.device << " " << c.dpi << " dpi, top " << c.top << ", bottom " << c.bottom;
}

class CropAdjustment : public ::testing::TestWithParam<AdjustCase> {};

// The page grows or shrinks by the adjustments at the scan resolution,
// beside the same sheet scanned without them.
TEST_P(CropAdjustment, MovesThePageEdgesBothWays) {
  const AdjustCase c = GetParam();
  const std::vector<std::string> base = {"--source", "ADF Front", "--mode", "Gray", "--resolution",
                                         std::to_string(c.dpi)};
  const Pnm plain = Scan(c.device, base);
  const Pnm adjusted = Scan(c.device, With(base, {"--crop-adjust-top=" + std::to_string(c.top),
                                                  "--crop-adjust-bottom=" + std::to_string(c.bottom)}));
  ASSERT_GT(plain.height, 0);
  ASSERT_GT(adjusted.height, 0);
  const double want = (c.top + c.bottom) * c.dpi / 25.4;
  EXPECT_NEAR(adjusted.height - plain.height, want, 2.5);
  EXPECT_EQ(adjusted.width, plain.width);
}

INSTANTIATE_TEST_SUITE_P(Devices, CropAdjustment,
                         ::testing::Values(AdjustCase{"ZOD50,sheet=1800x2400", 200, 2.5, 2.5},
                                           AdjustCase{"ZOD50,sheet=1800x2400", 600, 2.5, 2.5},
                                           AdjustCase{"ZOD50,sheet=1800x2400", 200, -2.5, -2.5},
                                           AdjustCase{"KG20,sheets=1", 200, 5, 0}));

// A device with eight halftone patterns whose last three entries repeat
// patterns 2, 3 and 1 of its list.
const char kEightHalftones[] = "ZOD50,page=text,inquiry.3=00:BB,inquiry.66=00:B2,inquiry.178=08:01:02:03:04:05:02:03:01";

std::vector<uint8_t> Halftoned(int entry) {
  return Scan(kEightHalftones, {"--mode", "Lineart", "--resolution", "100", "--binarization",
                                "Halftone " + std::to_string(entry)})
      .rgb;
}

TEST(Halftones, EachEntryPrintsItsOwnPattern) {
  std::vector<std::vector<uint8_t>> page(9);
  for (int entry = 1; entry <= 8; ++entry) {
    page[entry] = Halftoned(entry);
    ASSERT_FALSE(page[entry].empty()) << entry;
  }
  // Entries naming the same pattern print the same page; different
  // patterns print different pages.
  EXPECT_EQ(page[6], page[2]);
  EXPECT_EQ(page[7], page[3]);
  EXPECT_EQ(page[8], page[1]);
  EXPECT_NE(page[1], page[2]);
  EXPECT_NE(page[2], page[3]);
  EXPECT_NE(page[1], page[3]);
  EXPECT_NE(page[6], page[5]);
}

std::vector<std::string> OptionLines(const std::vector<std::string>& options, const std::string& name) {
  std::vector<std::string> cmd = {"scanimage", "-A"};
  cmd.insert(cmd.end(), options.begin(), options.end());
  const ProcessResult r = RunUnderEmulator({"ZOD50"}, cmd);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  // A boolean shows its choices right after its name.
  std::vector<std::string> lines;
  for (const std::string& line : LinesWith(r.output, "    --" + name)) {
    const char next = line.size() > name.size() + 6 ? line[name.size() + 6] : ' ';
    if (next == ' ' || next == '[') lines.push_back(line);
  }
  return lines;
}

bool ShownInactive(const std::vector<std::string>& lines) {
  return lines.size() == 1 && lines[0].find("[inactive]") != std::string::npos;
}

TEST(MultiStream, OutOfPlayInLineart) {
  EXPECT_TRUE(ShownInactive(OptionLines({"--mode", "Lineart"}, "multistream-list")));
  EXPECT_FALSE(ShownInactive(OptionLines({"--mode", "Color"}, "multistream-list")));
  // A choice made in colour adds nothing once the mode is black and white:
  // one 1-bit page comes.
  const std::string dir = MakeFolder();
  ASSERT_FALSE(dir.empty());
  const ProcessResult r = RunUnderEmulator(
      Devices(dir, {"ZOD50,sheets=1"}),
      {"scanimage", "--batch=" + dir + "/p%d.pnm", "--format=pnm", "--source", "ADF Front", "--resolution", "100",
       "--mode", "Color", "--multistream-list", "Color + Gray", "--mode", "Lineart"},
      {}, 300);
  const std::vector<std::string> files = BatchFiles(dir);
  ASSERT_EQ(files.size(), 1u) << r.output;
  Pnm p;
  std::string why;
  ASSERT_TRUE(ReadPnm(files[0], &p, &why)) << why;
  EXPECT_EQ(p.type, '4');
  std::system(("rm -rf '" + dir + "'").c_str());
}

TEST(LongPaper, ShowsCropAndDeskewInactiveWhereItTurnsThemOff) {
  const std::vector<std::string> feeder = {"--source", "ADF Front"};
  EXPECT_FALSE(ShownInactive(OptionLines(feeder, "autocropdeskew")));
  // The emulated ZOD50 sends JPEG: a long page is assembled uncropped.
  const std::vector<std::string> on = With(feeder, {"--long-paper-scan=yes"});
  EXPECT_TRUE(ShownInactive(OptionLines(on, "autocropdeskew")));
  EXPECT_TRUE(ShownInactive(OptionLines(on, "crop-adjust-top")));
  EXPECT_FALSE(ShownInactive(OptionLines(With(on, {"--long-paper-scan=no"}), "autocropdeskew")));
}

// scanimage sets the scan area back on every scan: the backend's own
// values must need no rounding.
TEST(Rounding, NoWarningForValuesTheUserDidNotSet) {
  struct {
    std::vector<std::string> options;
    const char* unwarned;  // a value that must not be rounded; null: none may be
  } cases[] = {{{"--source", "Flatbed"}, nullptr},
               {{"--source", "ADF Front"}, nullptr},
               {{"--source", "Flatbed", "-t", "20"}, "br-y"},
               {{"--source", "ADF Front", "--long-paper-scan=yes"}, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.options));
    const std::string dir = MakeFolder();
    ASSERT_FALSE(dir.empty());
    std::vector<std::string> cmd = {"scanimage", "--format=pnm", "-o", dir + "/p.pnm", "--resolution", "75"};
    cmd.insert(cmd.end(), c.options.begin(), c.options.end());
    const ProcessResult r = RunUnderEmulator(Devices(dir, {"ZOD50,sheets=1"}), cmd, {}, 300);
    EXPECT_EQ(r.exit_code, 0) << r.output;
    const std::string needle = std::string("rounded value of ") + (c.unwarned ? c.unwarned : "");
    EXPECT_TRUE(LinesWith(r.output, needle).empty()) << r.output;
    std::system(("rm -rf '" + dir + "'").c_str());
  }
}

// Black pixels of a 1-bit page (P4), in percent.
double BlackShare(const Pnm& p) {
  uint64_t black = 0;
  for (size_t i = 0; i < p.rgb.size(); i += 3) black += p.rgb[i] < 128;
  return p.rgb.empty() ? 0 : 300.0 * black / p.rgb.size();
}

// The emulator's test page through the dynamic threshold: the sensitivity
// moves the black share as its range promises, lower fewer, higher more.
TEST(DynamicThreshold, SensitivityMovesTheBlackShare) {
  std::vector<double> share;
  for (int sensitivity : {1, 10, 20, 30})
    share.push_back(BlackShare(Scan("ZOD50", {"--mode", "Lineart", "--resolution", "200", "--binarization",
                                              "Dynamic Threshold", "--binarization-value",
                                              std::to_string(sensitivity)})));
  EXPECT_LT(share[0], share[1]);
  EXPECT_LE(share[1], share[2]);
  EXPECT_LT(share[2], share[3]);
  EXPECT_GT(share[3] - share[0], 2.0) << share[0] << " " << share[1] << " " << share[2] << " " << share[3];
}

}  // namespace
