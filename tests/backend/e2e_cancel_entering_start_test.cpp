// A GUI frontend that cancels as soon as it has clicked Scan again: its
// end-of-scan sane_cancel, then at once sane_start, which may wait while
// the backend's cancel thread ends the job before, and a second thread's
// sane_cancel while that call waits. The cancel belongs to the call from
// the moment the frontend has entered it: every such sane_start returns
// SANE_STATUS_CANCELLED, with or without a pause before it, and the next
// scan works. A second sane_open, refused while the handle is open, leaves
// a cancel asked for just before it to its job end. A cancel between two
// calls while another holder has the KG20 driver's job lock ends the job,
// and the sane_start right after it begins a new job that waits for the
// lock and scans from the feeder, whatever feeder source is chosen. The
// frontend is backend_cancel_probe (cancel_probe.cpp), through libsane,
// with the backend's cancel thread running as with every handle sane_open
// made.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "e2e_cancel_models.h"
#include "e2e_process.h"
#include "e2e_scan_folder.h"

namespace {

// Beyond this a call counts as hung, not as slowed by a loaded machine.
constexpr long long kHangMs = 10000;

using Model = CancelModel;

// The default cache mode reads ahead, so the job end after the frontend's
// cancel has pages in flight and lasts while the next sane_start waits.
std::vector<Model> Models() { return CancelModels(30); }

long long NumberAfter(const std::string& text, const std::string& key) {
  const size_t at = text.find(key);
  return at == std::string::npos ? -1 : std::atoll(text.c_str() + at + key.size());
}

ProcessResult RunProbe(const Model& m, const std::string& mode, const std::string& arg) {
  const std::string dir = MakeFolder();
  if (dir.empty()) return {-1, "no folder"};
  std::vector<std::string> cmd = {KS_CANCEL_PROBE, mode, arg};
  cmd.insert(cmd.end(), m.options.begin(), m.options.end());
  ProcessResult r = RunUnderEmulator(Devices(dir, {m.device}), cmd, {"SANE_DEBUG_KESTOVA_DS=2"}, 240);
  std::system(("rm -rf '" + dir + "'").c_str());
  return r;
}

// The scan after the cancels gives a whole page.
void ExpectWholeNextPage(const ProcessResult& r) {
  EXPECT_EQ(r.exit_code, 0) << r.output;
  const std::vector<std::string> next = LinesWith(r.output, "NEXT_JOB ");
  ASSERT_EQ(next.size(), 1u) << r.output;
  EXPECT_GT(NumberAfter(next[0], "bytes="), 0) << next[0];
  EXPECT_EQ(NumberAfter(next[0], "bytes="), NumberAfter(next[0], "expected=")) << next[0];
}

// Four rounds at once after the end-of-scan cancel (the call waits for
// that job's end), two after a pause of two seconds (the job has ended).
TEST(CancelEnteringStart, EverySaneStartThatACancelMetIsCancelled) {
  const std::string pauses = "0,0,0,0,2000,2000";
  for (const Model& m : Models()) {
    SCOPED_TRACE(m.name);
    const ProcessResult r = RunProbe(m, "--restart", pauses);
    const std::vector<std::string> rounds = LinesWith(r.output, "RESTART ");
    ASSERT_EQ(rounds.size(), 6u) << r.output;
    for (const std::string& line : rounds) {
      EXPECT_EQ(line.find("cancel=late"), std::string::npos) << "the call ended before the cancel came\n" << r.output;
      EXPECT_NE(line.find("status=Operation was cancel"), std::string::npos) << line << "\n" << r.output;
      EXPECT_GE(NumberAfter(line, " ms="), 0) << line;
      EXPECT_LT(NumberAfter(line, " ms="), kHangMs) << line;
    }
    // Each of those cancels had its rest done, and logged as one that met
    // the call.
    EXPECT_GE(LinesWith(r.output, "sane_cancel: met sane_start()").size(), rounds.size()) << r.output;
    ExpectWholeNextPage(r);
  }
}

TEST(CancelEnteringStart, ARefusedSecondOpenLeavesThePendingCancelItsJobEnd) {
  for (const Model& m : Models()) {
    SCOPED_TRACE(m.name);
    const ProcessResult r = RunProbe(m, "--refused-open", "4");
    const std::vector<std::string> rounds = LinesWith(r.output, "REFUSED_OPEN ");
    ASSERT_EQ(rounds.size(), 4u) << r.output;
    for (const std::string& line : rounds) {
      EXPECT_NE(line.find("open=Device busy"), std::string::npos) << line;
      // The job has ended: nothing more of it is read.
      EXPECT_NE(line.find("read=Operation was cancel"), std::string::npos) << line << "\n" << r.output;
    }
    ExpectWholeNextPage(r);
  }
}

// Without the wait the new job's first look at the feeder found the lock
// held: the call returned "Device busy", or, for the automatic source, the
// job took the failed look for an empty feeder and scanned the flatbed
// (a page of another size than the feeder's). Each source's new job waits
// and scans a feeder page as large as the one before the cancel.
void ExpectFeederPagesAfterHeldLockCancels(const Model& m) {
  const ProcessResult r = RunProbe(m, "--held-lock", "3");
  const std::vector<std::string> rounds = LinesWith(r.output, "HELD_LOCK ");
  ASSERT_EQ(rounds.size(), 3u) << r.output;
  for (const std::string& line : rounds) {
    EXPECT_NE(line.find("start=Success"), std::string::npos) << line << "\n" << r.output;
    EXPECT_NE(line.find("page=End of file"), std::string::npos) << line;
    EXPECT_LT(NumberAfter(line, "held_ms="), kHangMs) << line;
    EXPECT_GT(NumberAfter(line, "before="), 0) << line;
    EXPECT_EQ(NumberAfter(line, "bytes="), NumberAfter(line, "before=")) << line;
  }
  ExpectWholeNextPage(r);
  const std::vector<std::string> next = LinesWith(r.output, "NEXT_JOB ");
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(NumberAfter(next[0], "bytes="), NumberAfter(rounds[0], "before=")) << next[0];
}

TEST(CancelEnteringStart, TheStartAfterACancelBetweenCallsWaitsForAHeldJobLock) {
  const Model kg20 = Models()[1];
  ASSERT_STREQ(kg20.name, "KG20");
  for (const char* source : {"Automatic", "ADF Front", "ADF Duplex"}) {
    SCOPED_TRACE(source);
    Model m = kg20;
    m.options[0] = std::string("source=") + source;
    ExpectFeederPagesAfterHeldLockCancels(m);
  }
}

}  // namespace
