// A device that vanishes in the middle of a feeder batch: every page whose
// image had come in full before it went is delivered, and the batch then
// ends with the I/O error. The disconnect point is swept across the end of
// the first sheet (its page ends, the image information, the release), and
// the pages scanimage writes are held against those the emulator's trace
// shows as sent whole.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "e2e_pnm.h"
#include "e2e_process.h"
#include "e2e_scan_folder.h"

namespace {

// The image types without device JPEG, so that the backend asks for raw data.
const char kRawOnly[] = ",inquiry.51=00:08:97";
constexpr int kSheets = 2;

struct SweepCase {
  const char* name;
  const char* link;    // usb or net
  const char* source;  // ADF Front or ADF Duplex
  bool raw;            // processing off and no device JPEG; else the options as they come
};

struct SweepRun {
  ProcessResult r;
  int delivered = 0;
  int sent = 0;  // page sides the device sent whole, with their page-end sense read
  bool pagesReadable = true;
  std::string why;
};

// A page side is in the host once the image read that ended it with the
// end-of-page sense (80 04) and the sense read after it are both done.
int WholeSidesInTrace(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  bool afterPageEnd = false;
  int sides = 0;
  while (std::getline(in, line)) {
    const bool pageEnd = line.find("asc/ascq=8004") != std::string::npos;
    if (afterPageEnd && line.find(" CMD E3 ") != std::string::npos) ++sides;
    afterPageEnd = pageEnd;
  }
  return sides;
}

SweepRun ScanUntilGone(const std::string& dir, const SweepCase& c, long disconnectAfter) {
  std::system(("rm -f '" + dir + "'/p*.pnm '" + dir + "'/trace").c_str());
  std::string device = std::string("ZOD50,link=") + c.link + ",sheets=" + std::to_string(kSheets);
  if (disconnectAfter > 0) device += ",disconnect_after=" + std::to_string(disconnectAfter);
  if (c.raw) device += kRawOnly;
  std::vector<std::string> cmd = {"scanimage", "--batch=" + dir + "/p%d.pnm", "--format=pnm", "--source", c.source,
                                  "--resolution", "100"};
  if (c.raw) cmd.insert(cmd.end(), {"--mode", "Gray", "--autocropdeskew=no"});
  SweepRun run;
  run.r = RunUnderEmulator(Devices(dir, {"--trace", dir + "/trace", device}), cmd, {}, 120);
  const std::vector<std::string> pages = BatchFiles(dir);
  run.delivered = static_cast<int>(pages.size());
  run.sent = WholeSidesInTrace(dir + "/trace");
  for (const std::string& page : pages) {
    Pnm p;
    if (!ReadPnm(page, &p, &run.why)) run.pagesReadable = false;
  }
  return run;
}

class DisconnectAfterPages : public ::testing::TestWithParam<SweepCase> {};

TEST_P(DisconnectAfterPages, EveryPageSentWholeIsDeliveredThenTheIoError) {
  const SweepCase& c = GetParam();
  const std::string dir = MakeFolder();
  ASSERT_FALSE(dir.empty());
  // The first point at which a whole page side is in the host, found by
  // bisection on the trace (the count of whole sides only grows with the
  // disconnect point).
  long lo = 1, hi = 512;
  {
    const SweepRun none = ScanUntilGone(dir, c, hi);
    ASSERT_NE(none.r.exit_code, -1) << "hung:\n" << none.r.output;
    ASSERT_GT(none.sent, 0) << none.r.output;
  }
  while (hi - lo > 1) {
    const long mid = (lo + hi) / 2;
    const SweepRun probe = ScanUntilGone(dir, c, mid);
    ASSERT_NE(probe.r.exit_code, -1) << "hung at " << mid << ":\n" << probe.r.output;
    (probe.sent > 0 ? hi : lo) = mid;
  }
  // From there across the rest of the first sheet's cycle: its other side,
  // the release and the feeder check.
  const bool duplex = std::string(c.source) == "ADF Duplex";
  const long span = duplex ? 18 : 10;
  int pointsWithPages = 0;
  for (long at = hi; at < hi + span; ++at) {
    SCOPED_TRACE("disconnect_after=" + std::to_string(at));
    const SweepRun run = ScanUntilGone(dir, c, at);
    ASSERT_NE(run.r.exit_code, -1) << "hung:\n" << run.r.output;
    EXPECT_EQ(run.delivered, run.sent) << run.r.output;
    EXPECT_TRUE(run.pagesReadable) << run.why;
    EXPECT_FALSE(LinesWith(run.r.output, "Error during device I/O").empty()) << run.r.output;
    EXPECT_TRUE(LinesWith(run.r.output, "out of documents").empty()) << run.r.output;
    if (run.delivered > 0) ++pointsWithPages;
  }
  EXPECT_GT(pointsWithPages, 0);
  std::system(("rm -rf '" + dir + "'").c_str());
}

INSTANTIATE_TEST_SUITE_P(
    Links, DisconnectAfterPages,
    ::testing::Values(SweepCase{"UsbSimplex", "usb", "ADF Front", false},
                      SweepCase{"UsbDuplex", "usb", "ADF Duplex", false},
                      SweepCase{"UsbSimplexRaw", "usb", "ADF Front", true},
                      SweepCase{"NetSimplexRaw", "net", "ADF Front", true},
                      SweepCase{"NetDuplex", "net", "ADF Duplex", false},
                      // Raw duplex reads both sides in step, the rear read
                      // after the front's end: the sweep crosses the rear's
                      // last read, which must not cost the front page.
                      SweepCase{"UsbDuplexRaw", "usb", "ADF Duplex", true},
                      SweepCase{"NetDuplexRaw", "net", "ADF Duplex", true}),
    [](const ::testing::TestParamInfo<SweepCase>& info) { return std::string(info.param.name); });

}  // namespace
