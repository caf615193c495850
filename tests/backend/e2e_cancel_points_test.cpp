// A cancel at many points of feeder batches, from the frontend's SIGINT
// handler and from a second thread, on both models and both links of the
// ZOD50, with the logs off and on: every cancel is over (the interrupted
// call back and the job ended) without hanging, nothing crashes, and the
// next job scans a whole page. The frontend is backend_cancel_probe
// (cancel_probe.cpp), which goes through libsane as scanimage does. How
// soon a cancel is over is measured in bench/cancel.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <future>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "../foundation/drvlog_lock.h"
#include "e2e_process.h"

namespace {

// Beyond this a cancel counts as hung, not as slowed by a loaded machine.
constexpr long kHangMs = 15000;
constexpr const char* kConfig = "/tmp/DrvLog/Debug.conf";

// One launcher run: a batch cancelled at each delay (ms after the batch's
// first sane_start), then a whole page with the next job's options.
struct CancelRun {
  std::string name;
  std::vector<std::string> devices;  // the launcher's arguments
  std::vector<std::string> options;  // the probe's option=value pairs
  std::vector<std::string> delays;
  std::vector<std::string> next;  // options of the job after the cancels
};

std::vector<std::string> Options(const std::string& source, const std::string& resolution, const std::string& width,
                                 const std::string& length) {
  return {"source=" + source, "mode=Gray", "resolution=" + resolution, "br-x=" + width, "br-y=" + length};
}

std::vector<std::string> With(std::vector<std::string> options, const std::string& more) {
  options.push_back(more);
  return options;
}

// The ZOD50 keeps its feeder's sheets after a cancel: one run cancels a
// batch at every point, from the job start to the fourth sheet, and once
// by a storm of signals that also land in the job's end (the "s" points).
// The device has no cancel of its own: the rest of the sheet in transfer
// is read first (with crop and deskew the whole sheet), which at 100 dpi
// through the emulated USB is a small part of the second. Its pages (1 by
// 1.2 inches at 100 dpi) come at up to a hundred a second over the network
// link, so the batches of one run take some hundreds of sheets before
// their cancels.
std::vector<CancelRun> Zod50Runs() {
  const std::vector<std::string> points = {"50", "100", "250", "450", "700", "1000", "1300", "1700", "600s"};
  const std::string zod = "ZOD50,sheets=2000";
  std::vector<CancelRun> runs;
  for (const char* source : {"ADF Front", "ADF Duplex"}) {
    const std::string side = source[4] == 'D' ? " duplex" : " simplex";
    const std::vector<std::string> options = Options(source, "100", "100", "120");
    runs.push_back({"ZOD50 USB" + side, {zod}, options, points, {}});
    runs.push_back({"ZOD50 network link" + side, {zod, "--netlink"}, options, points, {}});
  }
  return runs;
}

// The KG20's job end after a cancel withdraws the paper in its feeder's
// path: a run per point, and the next job scans from the glass. Its sheets are 3 inches
// long; with 4 KiB grants a page takes seconds, so every point there lies
// inside a read. The read exchange in progress runs to its end (the device
// has no way to drop one half-way), which for a whole sheet's read of 1 MiB
// (crop and deskew scan the whole sheet) is most of a second by itself at
// 4 KiB grants: that case scans the strip only, whose reads are short.
std::vector<CancelRun> Kg20Runs() {
  const std::vector<std::string> points = {"150", "500", "1100", "1800", "400s"};
  const std::string kg = "KG20,sheets=20,sheet_length=300";
  const std::vector<std::string> glass = {"source=Flatbed", "autocropdeskew=0", "resolution=100", "br-x=50",
                                          "br-y=60"};
  std::vector<CancelRun> runs;
  for (const char* source : {"ADF Front", "ADF Duplex"}) {
    const std::string side = source[4] == 'D' ? " duplex" : " simplex";
    for (const std::string& at : points) {
      runs.push_back({"KG20" + side + " at " + at, {kg}, Options(source, "300", "50", "50.8"), {at}, glass});
      runs.push_back({"KG20 4 KiB grants" + side + " at " + at, {kg + ",max_grant=4096"},
                      With(Options(source, "300", "20", "8"), "autocropdeskew=0"), {at}, glass});
    }
  }
  return runs;
}

std::string ProbePath() { return KS_CANCEL_PROBE; }

// What one launcher run showed; empty when all was well.
std::string Judge(const CancelRun& c, const ProcessResult& r) {
  std::ostringstream bad;
  const std::vector<std::string> cancels = LinesWith(r.output, "CANCEL point=");
  const std::vector<std::string> next = LinesWith(r.output, "NEXT_JOB ");
  if (r.exit_code != 0) bad << "exit code " << r.exit_code << "; ";
  for (const std::string& f : LinesWith(r.output, "PROBE_FAILED")) bad << f << "; ";
  if (cancels.size() != c.delays.size()) bad << cancels.size() << " of " << c.delays.size() << " cancels; ";
  for (const std::string& line : cancels) {
    const size_t at = line.find(" ms=");
    const long ms = at == std::string::npos ? -1 : std::atol(line.c_str() + at + 4);
    if (ms < 0 || ms >= kHangMs) bad << line << "; ";
  }
  if (next.size() != 1) {
    bad << "no next job; ";
  } else {
    long long bytes = -1, expected = -2;
    int distinct = 0;
    std::sscanf(next[0].c_str(), "NEXT_JOB bytes=%lld expected=%lld distinct=%d", &bytes, &expected, &distinct);
    if (bytes != expected || bytes <= 0 || distinct < 2) bad << next[0] << "; ";
  }
  if (LinesWith(r.output, "PROBE_DONE").empty()) bad << "the probe did not end; ";
  if (!bad.str().empty()) {
    bad << "\n";
    for (const std::string& line : cancels) bad << "  " << line << "\n";
    for (const std::string& line : LinesWith(r.output, "ERROR")) bad << "  " << line << "\n";
    for (const std::string& line : LinesWith(r.output, "[killed")) bad << "  " << line << "\n";
  }
  return bad.str();
}

std::string RunAndJudge(const CancelRun& c, const std::vector<std::string>& env) {
  char dir[] = "/tmp/ks_cancel_points_XXXXXX";
  if (!mkdtemp(dir)) return "no folder";
  std::vector<std::string> devices = {"--home", dir};
  devices.insert(devices.end(), c.devices.begin(), c.devices.end());
  std::vector<std::string> cmd = {ProbePath()};
  cmd.insert(cmd.end(), c.options.begin(), c.options.end());
  cmd.push_back("--");
  cmd.insert(cmd.end(), c.delays.begin(), c.delays.end());
  cmd.push_back("--");
  cmd.insert(cmd.end(), c.next.begin(), c.next.end());
  const ProcessResult r = RunUnderEmulator(devices, cmd, env, 120);
  // Every cancel's times go into the test's log, for the figures.
  std::ostringstream times;
  for (const std::string& line : LinesWith(r.output, "CANCEL point=")) times << c.name << ": " << line << "\n";
  std::cout << times.str() << std::flush;
  const std::string verdict = Judge(c, r);
  std::system(("rm -rf '" + std::string(dir) + "'").c_str());
  return verdict;
}

// The runs of one model one after another, beside those of the other:
// every KG20 of a user shares one job lock on the machine, so KG20 runs at
// the same time would wait for each other.
std::vector<std::string> RunInTurn(const std::vector<CancelRun>& runs, const std::vector<std::string>& env) {
  std::vector<std::string> verdicts;
  for (const CancelRun& c : runs) verdicts.push_back(RunAndJudge(c, env));
  return verdicts;
}

void RunAll(const std::string& phase, const std::vector<std::string>& env) {
  const std::vector<CancelRun> zod50 = Zod50Runs(), kg20 = Kg20Runs();
  auto zod50_verdicts = std::async(std::launch::async, [&] { return RunInTurn(zod50, env); });
  const std::vector<std::string> kg20_verdicts = RunInTurn(kg20, env);
  const std::vector<std::string> verdicts = zod50_verdicts.get();
  for (size_t i = 0; i < zod50.size(); ++i)
    EXPECT_TRUE(verdicts[i].empty()) << phase << ", " << zod50[i].name << ": " << verdicts[i];
  for (size_t i = 0; i < kg20.size(); ++i)
    EXPECT_TRUE(kg20_verdicts[i].empty()) << phase << ", " << kg20[i].name << ": " << kg20_verdicts[i];
}

// The driver logs switched on through /tmp/DrvLog/Debug.conf for as long
// as the object lives, and the previous configuration put back after it.
class DriverLogsOn {
 public:
  DriverLogsOn() {
    held_ = drvlog_lock::Take();
    if (!held_) return;
    struct stat st;
    if (lstat("/tmp/DrvLog", &st) != 0) created_dir_ = mkdir("/tmp/DrvLog", 0755) == 0;
    std::ifstream in(kConfig);
    had_config_ = bool(in);
    if (had_config_) {
      std::ostringstream text;
      text << in.rdbuf();
      saved_ = text.str();
    }
    unlink(kConfig);
    std::ofstream(kConfig) << "DebugLevel 1\nSavePath /tmp/DrvLog/\n";
    chmod(kConfig, 0644);
  }
  ~DriverLogsOn() {
    if (!held_) return;
    unlink(kConfig);
    if (had_config_) std::ofstream(kConfig) << saved_;
    if (created_dir_) std::system("rm -rf /tmp/DrvLog");
    drvlog_lock::Release();
  }
  bool held() const { return held_; }

 private:
  bool held_ = false, created_dir_ = false, had_config_ = false;
  std::string saved_;
};

TEST(CancelPoints, EveryCancelEndsWithoutHangingAndTheNextJobScans) {
  RunAll("logs off", {});
  DriverLogsOn logs;
  ASSERT_TRUE(logs.held()) << "the driver log configuration is held elsewhere";
  RunAll("logs on", {"SANE_DEBUG_KESTOVA_DS=3"});
}

}  // namespace
