// What scanimage writes must not depend on how the device ends a side (end
// of page, end of data, end of scan, or an end of data inside a raw side
// and then the rest of it) nor on the duplex transfer mode it hands the
// sides out in: one table of every mode and report, device JPEG and raw,
// each batch page for page against the same tray scanned with end of page
// in mode 6 (device JPEG) or mode 0 (raw).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e_pnm.h"
#include "e2e_process.h"
#include "e2e_scan_folder.h"

namespace {

constexpr int kSheets = 2;

struct Case {
  bool jpeg;
  int mode;
  std::string end;  // the emulator's keys for the side's end
};

std::vector<Case> Cases() {
  std::vector<Case> cases;
  for (bool jpeg : {true, false})
    for (int mode = 0; mode <= 7; ++mode) {
      for (const char* end : {"page_end=eop", "page_end=eod", "page_end=eos"}) cases.push_back({jpeg, mode, end});
      // The device ends a document inside a raw side where it streams the
      // side on its own or de-multiplexed.
      if (!jpeg && mode != 0 && mode != 6) cases.push_back({jpeg, mode, "eof_lines=50,rear_eof_lines=50"});
    }
  return cases;
}

struct Tray {
  ProcessResult r;
  std::vector<Pnm> pages;
  std::string damaged;  // a file that is no whole PNM image
};

Tray Scan(const std::string& dir, const Case& c) {
  std::system(("rm -f '" + dir + "'/p*.pnm").c_str());
  std::string device = "ZOD50,sheets=" + std::to_string(kSheets) + ",sheet=1200x1800,duplex_mode=" +
                       std::to_string(c.mode) + "," + c.end;
  if (!c.jpeg) device += ",inquiry.51=00:08:97";  // the image types without device JPEG
  Tray t;
  t.r = RunUnderEmulator(Devices(dir, {device}),
                         {"scanimage", "--batch=" + dir + "/p%d.pnm", "--format=pnm", "--source", "ADF Duplex",
                          "--resolution", "150", "--mode", "Gray"},
                         {}, 300);
  for (const std::string& path : BatchFiles(dir)) {
    t.pages.emplace_back();
    std::string why;
    if (!ReadPnm(path, &t.pages.back(), &why)) t.damaged = path + ": " + why;
  }
  return t;
}

std::string Name(const Case& c) {
  return std::string(c.jpeg ? "jpeg" : "raw") + " duplex_mode=" + std::to_string(c.mode) + " " + c.end;
}

TEST(PageEndModesThroughScanimage, EverySideIsTheSamePageInEveryModeAndReport) {
  const std::string dir = MakeFolder();
  ASSERT_FALSE(dir.empty());
  const Tray jpeg = Scan(dir, {true, 6, "page_end=eop"});
  const Tray raw = Scan(dir, {false, 0, "page_end=eop"});
  for (const Tray* t : {&jpeg, &raw}) {
    ASSERT_EQ(t->r.exit_code, 0) << t->r.output;
    ASSERT_EQ(t->pages.size(), size_t(2 * kSheets)) << t->r.output;
    ASSERT_TRUE(t->damaged.empty()) << t->damaged;
  }
  for (const Case& c : Cases()) {
    SCOPED_TRACE(Name(c));
    const Tray& want = c.jpeg ? jpeg : raw;
    const Tray t = Scan(dir, c);
    EXPECT_EQ(t.r.exit_code, 0) << t.r.output;
    EXPECT_TRUE(t.damaged.empty()) << t.damaged;
    ASSERT_EQ(t.pages.size(), want.pages.size()) << t.r.output;
    for (size_t i = 0; i < t.pages.size(); ++i) {
      SCOPED_TRACE("page " + std::to_string(i + 1));
      EXPECT_EQ(t.pages[i].width, want.pages[i].width);
      EXPECT_EQ(t.pages[i].height, want.pages[i].height);
      EXPECT_TRUE(t.pages[i].rgb == want.pages[i].rgb);
    }
  }
  std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
