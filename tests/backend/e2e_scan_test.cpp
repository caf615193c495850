// Scanning end to end: scanimage against the installed backend and the
// emulated scanners; every image is checked against the emulator's own
// page generator.
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_pnm.h"
#include "e2e_scan_folder.h"
#include "e2e_process.h"
#include "e2e_pnm.h"
#include "e2e_scan_folder.h"
#include "pages/test_page.h"

namespace {

// The emulator's default feeder: A4 sheets of its default paper colour,
// printed on both sides.
constexpr uint32_t kSheetWidth = 2480, kSheetLength = 3508, kPaper = 0xF0E0C0;

struct Reference {
  int width, height;
  std::vector<uint8_t> rgb;
};

Reference RenderSheet(unsigned sheet, int side, int dpi) {
  emu::zod::TestPage page(kSheetWidth, kSheetLength, kPaper, true);
  emu::zod::RenderRequest r;
  r.xRes = r.yRes = uint16_t(dpi);
  r.pixels = kSheetWidth * dpi / 300;
  r.lines = kSheetLength * dpi / 300;
  Reference ref{int(r.pixels), int(r.lines), std::vector<uint8_t>(size_t(r.pixels) * r.lines * 3)};
  page.render(sheet, side, r, ref.rgb.data());
  return ref;
}

uint8_t Grey(const uint8_t* p) { return uint8_t((299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000); }

// The backend's default tone curve (gamma 1.8), which it applies to grey
// and colour images when the frontend sets no gamma of its own.
uint8_t DefaultTone(uint8_t v) { return uint8_t(255.0 * std::pow(v / 255.0, 100.0 / 180.0) + 0.5); }

// Mean difference of the scan against the reference placed at (dx, dy):
// per channel for colour, grey for grey, and for lineart against the
// reference's dark and light.
double Distance(const Pnm& scan, const Reference& ref, int dx, int dy, int step) {
  double sum = 0;
  long n = 0;
  for (int y = 0; y < scan.height; y += step) {
    const int ry = y + dy;
    if (ry < 0 || ry >= ref.height) continue;
    for (int x = 0; x < scan.width; x += step) {
      const int rx = x + dx;
      if (rx < 0 || rx >= ref.width) continue;
      const uint8_t* s = &scan.rgb[(size_t(y) * scan.width + x) * 3];
      const uint8_t* r = &ref.rgb[(size_t(ry) * ref.width + rx) * 3];
      if (scan.type == '6') {
        for (int c = 0; c < 3; ++c) sum += std::abs(int(s[c]) - int(DefaultTone(r[c])));
        n += 3;
      } else if (scan.type == '5') {
        sum += std::abs(int(s[0]) - int(DefaultTone(Grey(r))));
        ++n;
      } else {
        sum += std::abs(int(s[0]) - (Grey(r) > 128 ? 255 : 0));
        ++n;
      }
    }
  }
  return n ? sum / double(n) : std::numeric_limits<double>::max();
}

struct Placement {
  int dx = 0, dy = 0;
  double distance = std::numeric_limits<double>::max();
};

// Where the scanned window lies on the sheet: the best of the placements
// the window's centring and a late page start allow.
Placement BestPlacement(const Pnm& scan, const Reference& ref) {
  Placement best;
  const int spare = ref.width - scan.width;  // negative when the window is wider than the sheet
  for (int dy = -4; dy <= 8; ++dy)
    for (int dx = std::min(0, spare) - 4; dx <= std::max(0, spare) + 4; ++dx) {
      const double d = Distance(scan, ref, dx, dy, 3);
      if (d < best.distance) best = {dx, dy, d};
    }
  return best;
}

// Checks that a scanned image shows side `side` of sheet `sheet`: it is
// clearly closer to that page than to any other page of the feeder.
void ExpectShowsPage(const Pnm& scan, unsigned sheet, int side, unsigned sheets, int dpi) {
  const Placement at = BestPlacement(scan, RenderSheet(sheet, side, dpi));
  double closest_other = std::numeric_limits<double>::max();
  for (unsigned other = 1; other <= sheets + 1; ++other)
    for (int other_side = 0; other_side < 2; ++other_side) {
      if (other == sheet && other_side == side) continue;
      const double d = Distance(scan, RenderSheet(other, other_side, dpi), at.dx, at.dy, 1);
      closest_other = std::min(closest_other, d);
    }
  const double own = Distance(scan, RenderSheet(sheet, side, dpi), at.dx, at.dy, 1);
  EXPECT_LT(own * 1.25, closest_other) << "sheet " << sheet << (side ? " rear" : " front") << " at (" << at.dx << ", "
                                       << at.dy << "): own " << own << ", closest other " << closest_other;
  EXPECT_LT(own, 40.0) << "sheet " << sheet << " side " << side;
}

int CountFiles(const std::string& dir) {
  int n = 0;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) n += e->d_name[0] != '.' && std::string(e->d_name) != "home";
    closedir(d);
  }
  return n;
}

constexpr int kDpi = 100;
constexpr double kWidthMm = 200, kLengthMm = 280;

int ExpectedPixels(double mm) { return int(std::lround(mm / 25.4 * kDpi)); }

// The image library's crop and deskew are offered, to be left on or turned off.
::testing::AssertionResult OffersCrop() { return ListsOption("ZOD50", "    --autocropdeskew"); }

// A fixed window on the page: the library's crop, which would fit the
// image to the detected document, is off.
std::vector<std::string> ScanArgs(const std::string& mode, const std::string& source) {
  return {"--mode", mode, "--source",       source,          "--resolution", std::to_string(kDpi),
          "-x",     std::to_string(kWidthMm), "-y", std::to_string(kLengthMm), "--format=pnm", "--autocropdeskew=no"};
}

// The size every image of a batch must have, and by how many pixels it
// may miss it.
struct PageSize {
  double width_mm, length_mm;
  int tolerance;
};
constexpr PageSize kWindowSize = {kWidthMm, kLengthMm, 8};  // the fixed window of ScanArgs

// A batch run that ended well with one image a side of every sheet, in
// order (`pnm_type` 0: any type).
void ExpectBatchOfSheets(const ProcessResult& r, const std::string& dir, unsigned sheets, bool duplex, char pnm_type,
                         const PageSize& size = kWindowSize) {
  ASSERT_NE(r.exit_code, -1) << "scanimage hung:\n" << r.output;
  EXPECT_EQ(r.exit_code, 0) << r.output;
  const std::vector<std::string> files = BatchFiles(dir);
  ASSERT_EQ(files.size(), sheets * (duplex ? 2u : 1u)) << r.output;
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i]);
    Pnm p;
    std::string why;
    ASSERT_TRUE(ReadPnm(files[i], &p, &why)) << why;
    if (pnm_type != 0) EXPECT_EQ(p.type, pnm_type);
    EXPECT_NEAR(p.width, ExpectedPixels(size.width_mm), size.tolerance);
    EXPECT_NEAR(p.height, ExpectedPixels(size.length_mm), size.tolerance);
    const unsigned sheet = unsigned(duplex ? i / 2 : i) + 1;
    ExpectShowsPage(p, sheet, duplex ? int(i % 2) : 0, sheets, kDpi);
  }
  std::system(("rm -rf '" + dir + "'").c_str());
}

struct BatchCase {
  const char* mode;
  const char* source;
  char pnm_type;
};

void PrintTo(const BatchCase& c, std::ostream* os) { *os << c.mode << " from " << c.source; }

class ScanimageBatch : public ::testing::TestWithParam<BatchCase> {};

// A batch of two sheets from a ZOD50 with these extra keys.
void ScanBatchOfTwoSheets(const char* mode, const char* source, const std::string& keys, char pnm_type,
                          const std::vector<std::string>& extra_args = {}) {
  const unsigned sheets = 2;
  const bool duplex = std::string(source) == "ADF Duplex";
  const std::string dir = MakeFolder();
  ASSERT_FALSE(dir.empty());
  std::vector<std::string> cmd = {"scanimage", "--batch=" + dir + "/p%d.pnm"};
  for (const std::string& a : ScanArgs(mode, source)) cmd.push_back(a);
  cmd.insert(cmd.end(), extra_args.begin(), extra_args.end());
  const std::string device = "ZOD50,sheets=" + std::to_string(sheets) + keys;
  const ProcessResult r = RunUnderEmulator(Devices(dir, {device}), cmd, {}, 300);
  ExpectBatchOfSheets(r, dir, sheets, duplex, pnm_type);
}

TEST_P(ScanimageBatch, EveryPageOfEverySheetInOrder) {
  const BatchCase c = GetParam();
  ScanBatchOfTwoSheets(c.mode, c.source, "", c.pnm_type);
}

INSTANTIATE_TEST_SUITE_P(ZOD50Feeder, ScanimageBatch,
                         ::testing::Values(BatchCase{"Gray", "ADF Front", '5'}, BatchCase{"Gray", "ADF Duplex", '5'},
                                           BatchCase{"Color", "ADF Front", '6'}, BatchCase{"Color", "ADF Duplex", '6'},
                                           BatchCase{"Lineart", "ADF Front", '4'},
                                           BatchCase{"Lineart", "ADF Duplex", '4'}),
                         [](const ::testing::TestParamInfo<BatchCase>& info) {
                           std::string name = std::string(info.param.mode) + "_" + info.param.source;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

// With the options as they come (crop and deskew on, the whole area asked
// for with its overscan), every sheet is cut out whole: an A4 sheet.
TEST(ScanimageFeeder, DefaultOptionsCropEachSheetWhole) {
  ASSERT_TRUE(OffersCrop());
  const std::string dir = MakeFolder();
  ASSERT_FALSE(dir.empty());
  const std::vector<std::string> cmd = {"scanimage",  "--batch=" + dir + "/p%d.pnm", "--mode", "Gray",
                                        "--source",   "ADF Front", "--resolution", std::to_string(kDpi),
                                        "--format=pnm"};
  const ProcessResult r = RunUnderEmulator(Devices(dir, {"ZOD50,sheets=2"}), cmd, {}, 300);
  ASSERT_NE(r.exit_code, -1) << "scanimage hung:\n" << r.output;
  EXPECT_EQ(r.exit_code, 0) << r.output;
  const std::vector<std::string> files = BatchFiles(dir);
  ASSERT_EQ(files.size(), 2u) << r.output;
  for (size_t i = 0; i < files.size(); ++i) {
    SCOPED_TRACE(files[i]);
    Pnm p;
    std::string why;
    ASSERT_TRUE(ReadPnm(files[i], &p, &why)) << why;
    EXPECT_NEAR(p.width, ExpectedPixels(210), 4);
    EXPECT_NEAR(p.height, ExpectedPixels(297), 4);
    ExpectShowsPage(p, unsigned(i) + 1, 0, 2, kDpi);
  }
  std::system(("rm -rf '" + dir + "'").c_str());
}

TEST(ScanimageFeeder, EmptyFeederSaysOutOfDocumentsAndWritesNothing) {
  const std::string dir = MakeFolder();
  ASSERT_FALSE(dir.empty());
  std::vector<std::string> cmd = {"scanimage", "--batch=" + dir + "/p%d.pnm"};
  for (const std::string& a : ScanArgs("Gray", "ADF Front")) cmd.push_back(a);
  const ProcessResult r = RunUnderEmulator(Devices(dir, {"ZOD50,no_paper=1"}), cmd, {}, 120);
  ASSERT_NE(r.exit_code, -1) << "scanimage hung:\n" << r.output;
  EXPECT_EQ(LinesWith(r.output, "Document feeder out of documents").size(), 1u) << r.output;
  EXPECT_EQ(CountFiles(dir), 0) << r.output;
  std::system(("rm -rf '" + dir + "'").c_str());
}

TEST(ScanimageFeeder, JamMidJobEndsWithAnError) {
  const std::string dir = MakeFolder();
  ASSERT_FALSE(dir.empty());
  std::vector<std::string> cmd = {"scanimage", "--batch=" + dir + "/p%d.pnm"};
  for (const std::string& a : ScanArgs("Gray", "ADF Front")) cmd.push_back(a);
  const ProcessResult r = RunUnderEmulator(Devices(dir, {"ZOD50,sheets=3,jam=2"}), cmd, {}, 180);
  ASSERT_NE(r.exit_code, -1) << "scanimage hung:\n" << r.output;
  EXPECT_NE(r.exit_code, 0) << r.output;
  EXPECT_FALSE(LinesWith(r.output, "jammed").empty()) << r.output;
  // The first sheet went through before the jam; nothing after it.
  const std::vector<std::string> files = BatchFiles(dir);
  ASSERT_EQ(files.size(), 1u) << r.output;
  Pnm p;
  std::string why;
  ASSERT_TRUE(ReadPnm(files[0], &p, &why)) << why;
  ExpectShowsPage(p, 1, 0, 3, kDpi);
  std::system(("rm -rf '" + dir + "'").c_str());
}

// scanimage gets SIGINT while a slow feeder is still scanning: its handler
// cancels, and the process (with every thread the backend started) ends.
TEST(ScanimageCancel, InterruptMidJobEndsTheProcess) {
  const std::string dir = MakeFolder();
  ASSERT_FALSE(dir.empty());
  std::string args;
  for (const std::string& a : ScanArgs("Gray", "ADF Front")) args += " '" + a + "'";
  const std::string script =
      "scanimage --batch=" + dir + "/p%d.pnm" + args +
      " & P=$!; "
      "for i in $(seq 600); do [ -e " +
      dir +
      "/p1.pnm ] && break; kill -0 $P 2>/dev/null || break; sleep 0.1; done; "
      "[ -e " +
      dir +
      "/p1.pnm ] && echo FIRST_PAGE_WRITTEN; "
      "kill -INT $P 2>/dev/null; "
      "for i in $(seq 300); do kill -0 $P 2>/dev/null || break; sleep 0.1; done; "
      "if kill -0 $P 2>/dev/null; then echo STILL_RUNNING; kill -KILL $P; fi; wait $P; echo SCANIMAGE_EXIT=$?";
  const ProcessResult r =
      RunUnderEmulator(Devices(dir, {"ZOD50,sheets=20,delay_ms=20"}), {"bash", "-c", script}, {}, 240);
  ASSERT_NE(r.exit_code, -1) << r.output;
  EXPECT_EQ(LinesWith(r.output, "FIRST_PAGE_WRITTEN").size(), 1u) << r.output;
  EXPECT_TRUE(LinesWith(r.output, "STILL_RUNNING").empty()) << r.output;
  EXPECT_LT(BatchFiles(dir).size(), 20u) << r.output;
  std::system(("rm -rf '" + dir + "'").c_str());
}

// One image to a file, without batch mode.
ProcessResult ScanOne(const std::vector<std::string>& devices, const std::vector<std::string>& args,
                      const std::string& file) {
  std::vector<std::string> cmd = {"scanimage", "-o", file};
  cmd.insert(cmd.end(), args.begin(), args.end());
  return RunUnderEmulator(devices, cmd, {}, 240);
}

struct FlatbedCase {
  const char* mode;
  char pnm_type;
};

void PrintTo(const FlatbedCase& c, std::ostream* os) { *os << c.mode; }

class ScanimageFlatbed : public ::testing::TestWithParam<FlatbedCase> {};

// The flatbed holds the first sheet's front.
TEST_P(ScanimageFlatbed, OnePageOfTheDocumentOnTheGlass) {
  const FlatbedCase c = GetParam();
  const std::string dir = MakeFolder();
  ASSERT_FALSE(dir.empty());
  const ProcessResult r = ScanOne(Devices(dir, {"ZOD50"}), ScanArgs(c.mode, "Flatbed"), dir + "/flatbed.pnm");
  ASSERT_NE(r.exit_code, -1) << "scanimage hung:\n" << r.output;
  EXPECT_EQ(r.exit_code, 0) << r.output;
  Pnm p;
  std::string why;
  ASSERT_TRUE(ReadPnm(dir + "/flatbed.pnm", &p, &why)) << why << "\n" << r.output;
  EXPECT_EQ(p.type, c.pnm_type);
  EXPECT_NEAR(p.width, ExpectedPixels(kWidthMm), 8);
  EXPECT_NEAR(p.height, ExpectedPixels(kLengthMm), 8);
  ExpectShowsPage(p, 1, 0, 2, kDpi);
  std::system(("rm -rf '" + dir + "'").c_str());
}

INSTANTIATE_TEST_SUITE_P(ZOD50, ScanimageFlatbed,
                         ::testing::Values(FlatbedCase{"Gray", '5'}, FlatbedCase{"Color", '6'},
                                           FlatbedCase{"Lineart", '4'}),
                         [](const ::testing::TestParamInfo<FlatbedCase>& info) {
                           return std::string(info.param.mode);
                         });

TEST(ScanimageMultifunction, KG20ScansAGreyPage) {
  const std::string dir = MakeFolder();
  ASSERT_FALSE(dir.empty());
  const ProcessResult r =
      ScanOne(Devices(dir, {"KG20"}),
              {"--source", "Flatbed", "--mode", "Gray", "--resolution", std::to_string(kDpi), "--format=pnm"},
              dir + "/kg20.pnm");
  ASSERT_NE(r.exit_code, -1) << "scanimage hung:\n" << r.output;
  EXPECT_EQ(r.exit_code, 0) << r.output;
  Pnm p;
  std::string why;
  ASSERT_TRUE(ReadPnm(dir + "/kg20.pnm", &p, &why)) << why << "\n" << r.output;
  EXPECT_EQ(p.type, '5');
  EXPECT_GT(p.width, 100);
  EXPECT_GT(p.height, 100);
  // A page, not a blank or black frame: paper and print both show.
  int dark = 0, light = 0;
  for (size_t i = 0; i < p.rgb.size(); i += 3) {
    if (p.rgb[i] < 100)
      ++dark;
    else if (p.rgb[i] > 160)
      ++light;
  }
  EXPECT_GT(dark, 0);
  EXPECT_GT(light, dark);
  std::system(("rm -rf '" + dir + "'").c_str());
}

TEST(ScanimageNetwork, NetworkZOD50ScansOnePage) {
  const std::string dir = MakeFolder();
  ASSERT_FALSE(dir.empty());
  const ProcessResult r = ScanOne(Devices(dir, {"ZOD50,link=net"}), ScanArgs("Gray", "ADF Front"), dir + "/net.pnm");
  ASSERT_NE(r.exit_code, -1) << "scanimage hung:\n" << r.output;
  EXPECT_EQ(r.exit_code, 0) << r.output;
  Pnm p;
  std::string why;
  ASSERT_TRUE(ReadPnm(dir + "/net.pnm", &p, &why)) << why << "\n" << r.output;
  EXPECT_EQ(p.type, '5');
  EXPECT_NEAR(p.width, ExpectedPixels(kWidthMm), 8);
  ExpectShowsPage(p, 1, 0, 3, kDpi);
  std::system(("rm -rf '" + dir + "'").c_str());
}

// saned serves the scanner on 127.0.0.1 and scanimage scans through the
// net backend, with none of the installed tree on the client's side.
TEST(Saned, ScansAPageThroughTheNetBackend) {
  const std::string dir = MakeFolder();
  ASSERT_FALSE(dir.empty());
  mkdir((dir + "/srv").c_str(), 0700);
  mkdir((dir + "/cli").c_str(), 0700);
  std::ofstream(dir + "/srv/saned.conf") << "127.0.0.1\n";
  std::ofstream(dir + "/cli/dll.conf") << "net\n";
  std::ofstream(dir + "/cli/net.conf") << "127.0.0.1\nconnect_timeout = 10\n";
  std::string args;
  for (const std::string& a : ScanArgs("Gray", "ADF Front")) args += " '" + a + "'";
  // saned in debug mode serves one connection: one scanimage names the
  // device and scans it. Both run in a network namespace of their own, as
  // the net backend always connects to saned's fixed port, which another
  // run on this machine may hold on the host's loopback.
  const std::string script =
      "ip link set lo up || exit 97; "
      "SANE_CONFIG_DIR=" + dir + "/srv:" + TestPrefix() + "/etc/sane.d setsid saned -l -e -b 127.0.0.1 -d 3 "
      "> " + dir + "/saned.log 2>&1 & S=$!; "
      "for i in $(seq 40); do grep -q 'waiting for control connection' " + dir + "/saned.log && break; sleep 0.25; done; "
      "env -u LD_PRELOAD -u LD_LIBRARY_PATH SANE_CONFIG_DIR=" + dir + "/cli scanimage "
      "-d net:127.0.0.1:kestova_ds:libusb:001:002 -o " + dir + "/saned.pnm" + args + "; R=$?; "
      "kill -TERM -- -$S 2>/dev/null; sleep 0.5; kill -KILL -- -$S 2>/dev/null; exit $R";
  const ProcessResult r = RunUnderEmulator(Devices(dir, {"ZOD50,sheets=2"}),
                                           {"unshare", "--user", "--map-root-user", "--net", "bash", "-c", script}, {}, 240);
  ASSERT_NE(r.exit_code, -1) << "scanimage hung:\n" << r.output;
  EXPECT_EQ(r.exit_code, 0) << r.output;
  Pnm p;
  std::string why;
  ASSERT_TRUE(ReadPnm(dir + "/saned.pnm", &p, &why)) << why << "\n" << r.output;
  EXPECT_EQ(p.type, '5');
  EXPECT_NEAR(p.width, ExpectedPixels(kWidthMm), 8);
  EXPECT_NEAR(p.height, ExpectedPixels(kLengthMm), 8);
  ExpectShowsPage(p, 1, 0, 2, kDpi);
  std::system(("rm -rf '" + dir + "'").c_str());
}

// A batch of two sheets with the options as they come (device JPEG
// transfer, crop and deskew on): every side is cut out whole, an A4 sheet.
void ScanDefaultBatchOfTwoSheets(const char* mode, const char* source, const std::string& keys) {
  ASSERT_TRUE(OffersCrop());
  const unsigned sheets = 2;
  const std::string dir = MakeFolder();
  ASSERT_FALSE(dir.empty());
  const std::vector<std::string> cmd = {"scanimage", "--batch=" + dir + "/p%d.pnm", "--mode", mode, "--source", source,
                                        "--resolution", std::to_string(kDpi), "--format=pnm"};
  const ProcessResult r =
      RunUnderEmulator(Devices(dir, {"ZOD50,sheets=" + std::to_string(sheets) + keys}), cmd, {}, 300);
  ExpectBatchOfSheets(r, dir, sheets, std::string(source) == "ADF Duplex", 0, {210, 297, 4});
}

// The device may end a sheet's data with end of page, end of data or end
// of scan; over either link, each sheet it reads is its own image, with a
// fixed window and raw transfer as with the options as they come.
struct PageEndCase {
  const char* pageEnd;  // the emulator's page_end key
  const char* mode;
  const char* source;
  const char* link;
  bool defaults = false;  // the options as they come, not a fixed window
};

void PrintTo(const PageEndCase& c, std::ostream* os) {
  *os << c.pageEnd << ", " << c.mode << " from " << c.source << " over " << c.link
      << (c.defaults ? ", options as they come" : "");
}

class ScanimagePageEnds : public ::testing::TestWithParam<PageEndCase> {};

TEST_P(ScanimagePageEnds, EverySheetIsItsOwnImage) {
  const PageEndCase c = GetParam();
  const std::string keys = std::string(",page_end=") + c.pageEnd + ",link=" + c.link;
  if (c.defaults)
    ScanDefaultBatchOfTwoSheets(c.mode, c.source, keys);
  else
    ScanBatchOfTwoSheets(c.mode, c.source, keys, 0);
}

INSTANTIATE_TEST_SUITE_P(
    ZOD50Feeder, ScanimagePageEnds,
    ::testing::Values(PageEndCase{"eod", "Gray", "ADF Front", "usb"}, PageEndCase{"eod", "Color", "ADF Duplex", "usb"},
                      PageEndCase{"eod", "Color", "ADF Front", "net"}, PageEndCase{"eod", "Gray", "ADF Duplex", "net"},
                      PageEndCase{"eos", "Gray", "ADF Front", "usb"}, PageEndCase{"eos", "Color", "ADF Duplex", "usb"},
                      PageEndCase{"eos", "Color", "ADF Front", "net"}, PageEndCase{"eos", "Gray", "ADF Duplex", "net"},
                      PageEndCase{"eop", "Gray", "ADF Duplex", "net"},
                      PageEndCase{"eod", "Gray", "ADF Front", "usb", true},
                      PageEndCase{"eod", "Color", "ADF Duplex", "usb", true},
                      PageEndCase{"eod", "Color", "ADF Front", "net", true},
                      PageEndCase{"eod", "Gray", "ADF Duplex", "net", true},
                      PageEndCase{"eos", "Gray", "ADF Front", "usb", true},
                      PageEndCase{"eos", "Color", "ADF Duplex", "net", true},
                      PageEndCase{"eop", "Gray", "ADF Duplex", "net", true}),
    [](const ::testing::TestParamInfo<PageEndCase>& info) {
      std::string name = std::string(info.param.pageEnd) + "_" + info.param.mode + "_" + info.param.source + "_" +
                         info.param.link + (info.param.defaults ? "_defaults" : "");
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return name;
    });

// A raw side may come in two pieces, split by an end of file inside it
// (300 lines in, within a block pair of the de-multiplexed modes); with the
// options as they come (crop and deskew on, on a device without JPEG) the
// pieces make one image of the side, in each duplex transfer mode. The
// driver's own tests take the pieces apart byte for byte.
struct EndOfFileCase {
  const char* name;
  const char* keys;  // the duplex mode and the side that ends a file
};

void PrintTo(const EndOfFileCase& c, std::ostream* os) { *os << c.keys; }

class ScanimageEndOfFilePieces : public ::testing::TestWithParam<EndOfFileCase> {};

TEST_P(ScanimageEndOfFilePieces, EverySideIsOneImage) {
  ScanDefaultBatchOfTwoSheets("Gray", "ADF Duplex", std::string(",inquiry.51=00:08:97,") + GetParam().keys);
}

INSTANTIATE_TEST_SUITE_P(
    ZOD50Duplex, ScanimageEndOfFilePieces,
    ::testing::Values(EndOfFileCase{"mode1_front", "duplex_mode=1,eof_lines=300"},
                      EndOfFileCase{"mode2_front", "duplex_mode=2,demux=8,eof_lines=300"},
                      EndOfFileCase{"mode3_front", "duplex_mode=3,demux=8,eof_lines=300"},
                      EndOfFileCase{"mode4_rear", "duplex_mode=4,rear_eof_lines=300"},
                      EndOfFileCase{"mode7_rear", "duplex_mode=7,rear_eof_lines=300"}),
    [](const ::testing::TestParamInfo<EndOfFileCase>& info) { return std::string(info.param.name); });

// Without read-ahead (cache mode None) each scan feeds only its own sheet:
// four single scans from one feeder get its first four sheets in order.
TEST(ScanimageCacheNone, SingleScansTakeTheSheetsInOrder) {
  const std::string dir = MakeFolder();
  ASSERT_FALSE(dir.empty());
  std::string args;
  for (const std::string& a : ScanArgs("Gray", "ADF Front")) args += " '" + a + "'";
  std::string script;
  for (int i = 1; i <= 4; ++i)
    script += "scanimage --cachemode None -o " + dir + "/s" + std::to_string(i) + ".pnm" + args + " || exit $?; ";
  const ProcessResult r = RunUnderEmulator(Devices(dir, {"ZOD50,sheets=10"}), {"bash", "-c", script}, {}, 300);
  ASSERT_NE(r.exit_code, -1) << "scanimage hung:\n" << r.output;
  EXPECT_EQ(r.exit_code, 0) << r.output;
  for (unsigned i = 1; i <= 4; ++i) {
    SCOPED_TRACE(i);
    Pnm p;
    std::string why;
    ASSERT_TRUE(ReadPnm(dir + "/s" + std::to_string(i) + ".pnm", &p, &why)) << why;
    ExpectShowsPage(p, i, 0, 10, kDpi);
  }
  std::system(("rm -rf '" + dir + "'").c_str());
}

// A batch without read-ahead still gets every side of every sheet.
TEST(ScanimageCacheNone, DuplexBatchGetsEverySide) {
  ScanBatchOfTwoSheets("Gray", "ADF Duplex", "", '5', {"--cachemode", "None"});
}

}  // namespace
