// A cancel right after a page, through the frontends: scanimage's SIGINT
// as soon as it has a page, a frontend's second thread while its first
// waits in sane_start for the next page, and a GUI frontend that cancels
// and stays idle with the device open. A cancel that met a backend call
// ends it with no page after the one in flight; the next scan works; and
// however a frontend stops after its page, the tray keeps the same sheets as
// with a close at once. The frontend of the last two is backend_cancel_probe
// (cancel_probe.cpp), which goes through libsane. The only time bound here
// catches a hang; how soon a cancel ends is measured by bench/cancel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "e2e_pnm.h"
#include "e2e_process.h"
#include "e2e_scan_folder.h"

namespace {

// Beyond this a cancel counts as hung, not as slowed by a loaded machine.
constexpr long kHangMs = 5000;

std::string Replace(std::string text, const std::string& what, const std::string& with) {
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
    text.replace(at, what.size(), with);
  return text;
}

// The number after `key` in the first line that has it; -1 without.
long long NumberAfter(const std::string& text, const std::string& key) {
  const size_t at = text.find(key);
  return at == std::string::npos ? -1 : std::atoll(text.c_str() + at + key.size());
}

void RemoveFolder(const std::string& dir) { std::system(("rm -rf '" + dir + "'").c_str()); }

// ---- SIGINT right after each page of a batch (scanimage) ----

struct Device {
  std::string name;
  std::vector<std::string> launcher;  // the device and launcher options
  std::string options;                // scanimage's scan options
};

std::vector<Device> SigintDevices() {
  // The ZOD50 has no cancel of its own: the sheet in transfer is read to
  // its end (with crop and deskew the whole sheet), a small one at 100 dpi.
  const std::string zod = "--mode Gray --resolution 100 -x 100 -y 120 ";
  const std::string grey = "--mode Gray --resolution 300 -x 50 -y 50.8 ";
  const std::string kg = "KG20,sheets=30,sheet_length=300";
  return {
      {"ZOD50 USB", {"ZOD50,sheets=30"}, zod},
      {"ZOD50 network link", {"ZOD50,sheets=30", "--netlink"}, zod},
      {"KG20 16 KiB grants", {kg + ",max_grant=16384"}, grey},
      {"KG20 4 KiB grants", {kg + ",max_grant=4096"}, grey},
  };
}

// Waits until scanimage ($p) has said page N is scanned.
const char* const kAwaitPage =
    "while ! grep -q 'Scanned page N\\.' DIR/err && kill -0 $p 2>/dev/null; do sleep 0.002; done; ";
// Then waits until it sleeps: it is then blocked in a call for the next
// page, not between two calls. After a duplex front it is not waited for:
// the rear is at hand, so scanimage sleeps only after it.
const char* const kAwaitSleep =
    "while kill -0 $p 2>/dev/null && [ \"$(cut -d' ' -f3 /proc/$p/stat)\" != S ]; do sleep 0.001; done; ";

// SIGINT to scanimage once its log says page N is scanned and, except
// after a duplex front, it sleeps in its call for the next page; the times
// of the signal and of scanimage's exit, and the pages scanned by the time
// the signal was sent (counted just after it: on a loaded machine the shell
// may send it a few pages late); then one more scan of the sheets left.
const char* const kSigintScript =
    "cd DIR; SANE_DEBUG_KESTOVA_DS=2 scanimage --format=pnm --source 'SOURCE' OPTIONS --batch=DIR/p%d.pnm 2>DIR/err & "
    "p=$!; AWAIT"
    "echo SIGNAL_NS=$(date +%s%N); kill -INT $p; echo AT_SIGNAL=$(grep -c 'Scanned page ' DIR/err); "
    "wait $p; echo EXIT_NS=$(date +%s%N); "
    "scanimage --format=pnm --source 'SOURCE' OPTIONS --batch-count=1 --batch=DIR/next%d.pnm 2>/dev/null; "
    "echo NEXT_STATUS=$?";

struct SigintRun {
  long ms = -1;                  // from the signal to scanimage's exit
  int pages = 0;                 // pages scanimage said it scanned
  int at_signal = -1;            // of those, the ones done as the signal went
  std::string met;               // the call the cancel met, by the log
  bool next_whole = false;       // the next scan gave a whole page
  bool tray_emptied = false;     // the batch went on to the feeder's end
  std::string output;
};

SigintRun RunSigint(const Device& d, const std::string& source, int n) {
  SigintRun run;
  const std::string dir = MakeFolder();
  if (dir.empty()) return run;
  const bool after_front = source == "ADF Duplex" && n % 2 == 1;
  const std::string await = std::string(kAwaitPage) + (after_front ? "" : kAwaitSleep);
  const std::string script =
      Replace(Replace(Replace(Replace(Replace(kSigintScript, "AWAIT", await), "DIR", dir), "SOURCE", source), "OPTIONS",
                      d.options),
              "page N", "page " + std::to_string(n));
  const ProcessResult r = RunUnderEmulator(Devices(dir, d.launcher), {"sh", "-c", script}, {}, 240);
  std::ifstream in(dir + "/err");
  const std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  run.output = r.output + err;
  const long long signal_ns = NumberAfter(r.output, "SIGNAL_NS="), exit_ns = NumberAfter(r.output, "EXIT_NS=");
  if (signal_ns > 0 && exit_ns >= signal_ns) run.ms = static_cast<long>((exit_ns - signal_ns) / 1000000);
  run.pages = static_cast<int>(LinesWith(err, "Scanned page ").size());
  run.at_signal = static_cast<int>(NumberAfter(r.output, "AT_SIGNAL="));
  const std::vector<std::string> met = LinesWith(err, "sane_cancel: met ");
  if (!met.empty()) run.met = met.front().substr(met.front().find("met ") + 4);
  run.tray_emptied = !LinesWith(err, "out of documents").empty();
  Pnm next;
  std::string why;
  run.next_whole = ReadPnm(dir + "/next1.pnm", &next, &why) && next.width > 0 && next.height > 0;
  RemoveFolder(dir);
  return run;
}

// A signal that still fell between two of scanimage's calls (its cancel
// met no call) ends the job, and scanimage's next sane_start begins a new
// one, as a GUI frontend expects: such a run may scan on to the feeder's
// end, so only its end is looked at, and the next scan where sheets are
// left, and the case is run again, up to kSigintTries times, for a run
// whose cancel met a call.
constexpr int kSigintTries = 3;

// Of the cases, those with a run whose cancel met a call are judged; with
// fewer than this share (or none on a device) the test has shown nothing.
constexpr int kJudgedPercentAtLeast = 75;

TEST(CancelAfterAPage, ASigintThatMeetsACallEndsItWithNoLaterPageAndTheNextScanWorks) {
  int cases = 0, runs = 0, judged = 0;
  for (const Device& d : SigintDevices()) {
    int judged_here = 0;
    for (const char* source : {"ADF Front", "ADF Duplex"}) {
      // Duplex: after a front (its rear is in the device or in memory)
      // and after a rear (the next sheet is being read).
      const int last = source[4] == 'D' ? 3 : 2;
      for (int n = 1; n <= last; ++n) {
        ++cases;
        const std::string name = d.name + ", " + source + ", after page " + std::to_string(n);
        SCOPED_TRACE(name);
        for (int attempt = 1; attempt <= kSigintTries; ++attempt) {
          ++runs;
          const SigintRun run = RunSigint(d, source, n);
          ASSERT_GE(run.ms, 0) << run.output;
          ASSERT_FALSE(run.met.empty()) << "the log names no call the cancel met\n" << run.output;
          std::cout << name << " (run " << attempt << "): signal after page " << run.at_signal << ", met " << run.met
                    << ", " << run.ms << " ms, " << run.pages << " pages\n";
          if (!run.tray_emptied) EXPECT_TRUE(run.next_whole) << "the next scan gave no page\n" << run.output;
          if (run.met == "no call") continue;
          ++judged;
          ++judged_here;
          EXPECT_FALSE(run.tray_emptied) << "the batch went on after the cancel\n" << run.output;
          EXPECT_LT(run.ms, kHangMs) << "scanimage hung after the signal\n" << run.output;
          // The page in flight when the signal came is the only one after
          // those already scanned.
          ASSERT_GE(run.at_signal, n) << run.output;
          EXPECT_LE(run.pages, run.at_signal + 1) << run.output;
          break;
        }
      }
    }
    EXPECT_GT(judged_here, 0) << d.name << ": no SIGINT met a backend call";
  }
  std::cout << "SIGINT: " << judged << " of " << cases << " cases judged (a run whose cancel met a call), " << runs
            << " runs\n";
  EXPECT_GE(judged * 100, cases * kJudgedPercentAtLeast)
      << "too few SIGINTs met a backend call to show anything: " << judged << " of " << cases << " cases";
}

// ---- A cancel from a second thread while sane_start waits ----

struct ProbeDevice {
  std::string name;
  std::vector<std::string> launcher;
  std::vector<std::string> options;
};

std::vector<ProbeDevice> ProbeDevices() {
  const std::vector<std::string> zod = {"mode=Gray", "resolution=100", "br-x=100", "br-y=120"};
  const std::vector<std::string> grey = {"mode=Gray", "resolution=300", "br-x=50", "br-y=50.8"};
  auto with = [](std::vector<std::string> o, const char* source) {
    o.insert(o.begin(), std::string("source=") + source);
    o.push_back("cachemode=None");
    return o;
  };
  // No read-ahead, so that sane_start waits for the next sheet's page
  // when the cancel comes 100 ms into it.
  return {
      {"ZOD50 simplex", {"ZOD50,sheets=20"}, with(zod, "ADF Front")},
      {"ZOD50 duplex", {"ZOD50,sheets=20"}, with(zod, "ADF Duplex")},
      {"KG20 simplex", {"KG20,sheets=20,sheet_length=300,max_grant=16384"}, with(grey, "ADF Front")},
      {"KG20 duplex", {"KG20,sheets=20,sheet_length=300,max_grant=16384"}, with(grey, "ADF Duplex")},
  };
}

std::string ProbePath() { return KS_CANCEL_PROBE; }

ProcessResult RunProbe(const std::string& dir, const std::vector<std::string>& launcher,
                       const std::vector<std::string>& args) {
  std::vector<std::string> cmd = {ProbePath()};
  cmd.insert(cmd.end(), args.begin(), args.end());
  return RunUnderEmulator(Devices(dir, launcher), cmd, {"SANE_DEBUG_KESTOVA_DS=2"}, 240);
}

TEST(CancelAfterAPage, ACancelFromAnotherThreadEndsTheWaitingStart) {
  for (const ProbeDevice& d : ProbeDevices()) {
    // A duplex sheet's rear follows its front at once: the cancel comes
    // after a rear.
    const bool duplex = d.name.find("duplex") != std::string::npos;
    for (const char* pages : {"1", "2"}) {
      if (duplex && pages[0] == '1') continue;
      SCOPED_TRACE(d.name + std::string(", after page ") + pages);
      const std::string dir = MakeFolder();
      ASSERT_FALSE(dir.empty());
      std::vector<std::string> args = {"--in-start", pages};
      args.insert(args.end(), d.options.begin(), d.options.end());
      const ProcessResult r = RunProbe(dir, d.launcher, args);
      const long ms = static_cast<long>(NumberAfter(r.output, "IN_START ms="));
      RemoveFolder(dir);
      EXPECT_EQ(r.exit_code, 0) << r.output;
      const std::vector<std::string> line = LinesWith(r.output, "IN_START ");
      ASSERT_EQ(line.size(), 1u) << r.output;
      EXPECT_NE(line[0].find("status=Operation was cancel"), std::string::npos) << line[0];
      EXPECT_GE(ms, 0) << line[0];
      EXPECT_LT(ms, kHangMs) << "sane_start hung after the cancel: " << line[0];
      EXPECT_FALSE(LinesWith(r.output, "sane_cancel: met sane_start()").empty()) << r.output;
      const std::vector<std::string> next = LinesWith(r.output, "NEXT_JOB ");
      ASSERT_EQ(next.size(), 1u) << r.output;
      EXPECT_EQ(NumberAfter(next[0], "bytes="), NumberAfter(next[0], "expected=")) << next[0];
    }
  }
}

// ---- The tray after a frontend stops after its page ----

constexpr int kTray = 20;

// The KG20's feeder report: "name value" lines.
int SheetsInTray(const std::string& report) {
  std::ifstream in(report);
  std::string name;
  int value = 0;
  while (in >> name >> value)
    if (name == "sheets_in_tray") return value;
  return -1;
}

// Sheets left in the tray after `cmd` on the model: the ZOD50 through the
// launcher's --sheets-left, the KG20 through its feeder report.
int SheetsLeft(const std::string& model, const std::string& keys, const std::vector<std::string>& cmd,
               std::string* output) {
  const std::string dir = MakeFolder();
  if (dir.empty()) return -1;
  std::vector<std::string> launcher = {model + ",sheets=" + std::to_string(kTray) + keys};
  if (model == "KG20") launcher[0] += ",feeder_report=" + dir + "/feeder";
  else launcher.insert(launcher.end(), {"--sheets-left", dir + "/left"});
  std::vector<std::string> resolved;
  for (const std::string& c : cmd) resolved.push_back(Replace(c, "DIR", dir));
  const ProcessResult r = RunUnderEmulator(Devices(dir, launcher), resolved, {}, 240);
  *output = r.output;
  int left = -1;
  if (model == "KG20") {
    left = SheetsInTray(dir + "/feeder");
  } else {
    std::ifstream in(dir + "/left");
    std::string serial;
    if (!(in >> serial >> left)) left = -1;
  }
  if (r.exit_code == -1) left = -1;
  RemoveFolder(dir);
  return left;
}

// One page in grey at 300 dpi, feeder front, with the options as they
// come otherwise (the default cache mode reads ahead) or with the cache
// mode None (no read-ahead).
struct Setting {
  const char* name;
  std::vector<std::string> probe;  // the probe's options
  std::string scan;                // scanimage's
};

std::vector<Setting> Settings() {
  const std::vector<std::string> probe = {"source=ADF Front", "mode=Gray", "resolution=300"};
  const std::string scan = "scanimage --format=pnm --source 'ADF Front' --mode Gray --resolution 300 ";
  std::vector<std::string> none = probe;
  none.push_back("cachemode=None");
  return {{"the default cache mode", probe, scan}, {"cache mode None", none, scan + "--cachemode None "}};
}

struct Stop {
  const char* name;
  std::vector<std::string> cmd;  // DIR is the run's folder
  bool sigint;
};

std::vector<Stop> Stops(const Setting& set) {
  auto probe = [&](const char* idle_ms) {
    std::vector<std::string> c = {ProbePath(), "--idle", idle_ms};
    c.insert(c.end(), set.probe.begin(), set.probe.end());
    return c;
  };
  return {
      {"a close at once after the cancel", probe("0"), false},
      {"an idle frontend's cancel, closed 2 s later", probe("2000"), false},
      {"scanimage -o", {"sh", "-c", set.scan + "-o DIR/p1.pnm"}, false},
      {"scanimage --batch-count=1", {"sh", "-c", set.scan + "--batch=DIR/p%d.pnm --batch-count=1"}, false},
      {"SIGINT after the page",
       {"sh", "-c",
        "SANE_DEBUG_KESTOVA_DS=2 " + set.scan + "--batch=DIR/p%d.pnm 2>DIR/err & p=$!; " +
            Replace(std::string(kAwaitPage) + kAwaitSleep, "page N", "page 1") + "kill -INT $p; wait $p; grep -m1 'sane_cancel: met ' DIR/err"},
       true},
  };
}

// The sheets a stop after the first page may leave in the tray. With the
// cache mode None nothing is read ahead: exactly the tray less that page's
// sheet. With the default cache mode the job reads ahead: the KG20 has
// picked its second sheet by the time the first page reaches the frontend,
// and the job's end withdraws it from the feeder's path (not back into the
// tray), so exactly one sheet fewer; the ZOD50 asks for its second sheet
// once the first page is off the device, so whether that sheet has gone
// when the frontend stops is a race, and with each transfer 30 ms late no
// third one goes before the job's end (not even with that end held back
// 1.5 s): one or two sheets fewer. A job end that lets one more sheet
// through leaves fewer.
struct TrayLeft {
  int least, most;
};

TrayLeft SheetsLeftAfterOnePage(const std::string& model, const Setting& set) {
  if (set.probe.back() == "cachemode=None") return {kTray - 1, kTray - 1};
  if (model == "KG20") return {kTray - 2, kTray - 2};
  return {kTray - 2, kTray - 1};
}

// Every way of stopping after the first page, a close at once among them,
// leaves the sheets above; a frontend idle after its cancel no longer has
// the scanner feed on. The ZOD50 feeds slowly
// (delay_ms) so that two seconds would show sheets fed. The SIGINT goes
// once scanimage sleeps after its page, in a call for the next. One that
// still fell between two of its calls (the first cancel of the log met no
// call) ends the job and scanimage's next sane_start begins a new one, so
// that run's tray is not compared and the SIGINT is sent again, up to
// kSigintTries times; a model whose SIGINT never met a call fails.
TEST(CancelAfterAPage, HoweverAFrontendStopsAfterItsPageTheTrayKeepsTheSameSheets) {
  struct Model {
    const char* model;
    const char* keys;
  };
  for (const Model& m : {Model{"ZOD50", ",delay_ms=30"}, Model{"KG20", ",sheet_length=300"}}) {
    int sigints_compared = 0;
    for (const Setting& set : Settings()) {
      const TrayLeft expected = SheetsLeftAfterOnePage(m.model, set);
      int compared = 0;
      const std::vector<Stop> stops = Stops(set);
      for (const Stop& s : stops) {
        const std::string name = std::string(m.model) + ", " + set.name + ", " + s.name;
        SCOPED_TRACE(name);
        for (int attempt = 1; attempt <= (s.sigint ? kSigintTries : 1); ++attempt) {
          std::string output;
          const int left = SheetsLeft(m.model, m.keys, s.cmd, &output);
          const bool met_no_call = output.find("sane_cancel: met no call") != std::string::npos;
          std::cout << name << ": " << left << " of " << kTray << " sheets left"
                    << (met_no_call ? " (the cancel met no call: not compared)" : "") << "\n";
          ASSERT_GE(left, 0) << output;
          EXPECT_LT(left, kTray) << output;
          if (met_no_call) continue;
          ++compared;
          if (s.sigint) ++sigints_compared;
          EXPECT_GE(left, expected.least) << "sheets fed past the read-ahead\n" << output;
          EXPECT_LE(left, expected.most) << "fewer sheets fed than the read-ahead takes\n" << output;
          break;
        }
      }
      std::cout << m.model << ", " << set.name << ": " << compared << " of " << stops.size()
                << " ways compared (" << expected.least << " to " << expected.most << " sheets left expected)\n";
    }
    EXPECT_GT(sigints_compared, 0) << m.model << ": no SIGINT after the page met a backend call";
  }
}

}  // namespace
