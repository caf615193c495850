// How soon scanimage ends after SIGINT in a duplex feeder batch: the
// installed backend and driver against the emulated ZOD50, over USB and over
// the network link, and against the emulated multifunction KG20 over USB
// with read grants of 16 KiB, 4 KiB and whole pieces (its pages are cut to
// a strip of 50 x 50.8 mm, so that a sheet takes seconds, not minutes, at the
// smallest grant). The baseline, measured in the same run, is the time the
// run takes to deliver one sheet (both sides): a device without a cancel of
// its own has the rest of its current page read before the job can end, so
// the latency is reported against it as well as in milliseconds.
//
// Two points of the batch, each iteration a batch of its own:
// - AfterPage: the signal as soon as scanimage prints the name of page N
//   (N = 1 to 4 in turn: after a front, whose rear the device has read, and
//   after a rear, while the next sheet is fed and read);
// - MidSheet: once sheet 2 is delivered, the signal at 1/8, 3/8, 5/8 or 7/8
//   of a sheet's time into sheet 3.
// A signal that falls between two of scanimage's calls meets no backend
// call: the job ends, and scanimage's batch may go on with a new job. Such
// runs are counted (no_call, went_on) and ended by a second SIGINT, which
// scanimage takes as "end at once" (second_sigint_max_ms); their latency is
// not a cancel's and is left out.
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "scanimage_batch.h"
#include "smoke_run.h"

namespace {

constexpr int kSheets = 40;

std::string Prefix() { return KS_BENCH_PREFIX_DIR; }

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

const std::string kDuplexGrey = "--mode Gray --source 'ADF Duplex' --resolution 300";
const BatchCase kZod50Usb = {"ZOD50", false, kDuplexGrey};
const BatchCase kZod50Net = {"ZOD50", true, kDuplexGrey};
BatchCase Kg20(const std::string& grant) {
  return {"KG20,sheet_length=600" + (grant.empty() ? "" : ",max_grant=" + grant), false,
          kDuplexGrey + " -x 50 -y 50.8"};
}

enum class Point { kAfterPage, kMidSheet };

struct Sample {
  bool ok = false;         // the batch ran and scanimage ended
  std::string met;         // the call the cancel met, by the log
  bool went_on = false;    // the batch went on after the signal
  double latency_ms = -1;  // signal to scanimage's end, when it ended on it
  double second_ms = -1;   // a second signal to the end, when one was needed
  double sheet_ms = 0;     // one sheet's time in this batch, when it had two
};

// Waits for the point of iteration i and says a sheet's time where the
// batch shows one: from a page to the same side of the next sheet.
bool ReachPoint(ScanimageBatch& run, Point point, int i, Sample* s) {
  Clock::time_point at;
  if (point == Point::kAfterPage) {
    const int n = 1 + i % 4;
    if (!run.WaitForPage(n, &at)) return false;
    if (n >= 3) s->sheet_ms = Ms(run.PageTime(n) - run.PageTime(n - 2));
    return true;
  }
  if (!run.WaitForPage(4, &at)) return false;
  const auto sheet = run.PageTime(4) - run.PageTime(2);
  s->sheet_ms = Ms(sheet);
  std::this_thread::sleep_for(sheet * (2 * (i % 4) + 1) / 8);
  return true;
}

Sample CancelOnce(const BatchCase& c, Point point, int i) {
  Sample s;
  ScanimageBatch run(Prefix(), c, kSheets);
  if (!run.Started() || !ReachPoint(run, point, i, &s)) return s;
  const auto signalled = Clock::now();
  run.Interrupt();
  Clock::time_point ended;
  const ScanimageBatch::End end = run.WaitForEnd(kRunGiveUp, true, &ended);
  s.met = run.CancelMet();
  if (end == ScanimageBatch::End::kOutlived) return s;
  if (end == ScanimageBatch::End::kGone) {
    s.latency_ms = Ms(ended - signalled);
    s.ok = true;
    return s;
  }
  s.went_on = true;
  const auto again = Clock::now();
  run.Interrupt();
  s.ok = run.WaitForEnd(kRunGiveUp, false, &ended) == ScanimageBatch::End::kGone;
  s.second_ms = Ms(ended - again);
  return s;
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double Max(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

void CancelLatency(benchmark::State& state, const BatchCase& c, Point point) {
  struct stat st;
  if (stat((Prefix() + "/bin/kestova-scanner-sim").c_str(), &st) != 0) {
    state.SkipWithError("no installed tree: run cmake --install <build> --prefix <build>/prefix first");
    return;
  }
  std::vector<double> latencies, sheets, seconds;
  int i = 0, met_call = 0, no_call = 0, went_on = 0;
  for (auto _ : state) {
    const Sample s = CancelOnce(c, point, i++);
    if (!s.ok) {
      state.SkipWithError("a batch did not start or scanimage did not end");
      return;
    }
    (s.met == "no call" ? no_call : met_call) += 1;
    if (s.went_on) {
      ++went_on;
      seconds.push_back(s.second_ms);
    } else {
      latencies.push_back(s.latency_ms);
    }
    if (s.sheet_ms > 0) sheets.push_back(s.sheet_ms);
    state.SetIterationTime(std::max(s.latency_ms, s.second_ms) / 1000.0);
  }
  const double median = Median(latencies), sheet = Median(sheets);
  state.counters["latency_median_ms"] = median;
  state.counters["latency_max_ms"] = Max(latencies);
  state.counters["sheet_ms"] = sheet;  // the baseline
  state.counters["latency_per_sheet"] = sheet > 0 ? median / sheet : 0;
  state.counters["max_per_sheet"] = sheet > 0 ? Max(latencies) / sheet : 0;
  state.counters["met_call"] = met_call;
  state.counters["no_call"] = no_call;
  state.counters["went_on"] = went_on;
  if (!seconds.empty()) state.counters["second_sigint_max_ms"] = Max(seconds);
}

void Register(const char* name, const BatchCase& c) {
  for (const Point p : {Point::kAfterPage, Point::kMidSheet}) {
    const std::string full = std::string(p == Point::kAfterPage ? "AfterPage/" : "MidSheet/") + name;
    benchmark::RegisterBenchmark(full.c_str(), CancelLatency, c, p)
        ->UseManualTime()
        ->Iterations(SmokeOr(1, 20))
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  Register("usb", kZod50Usb);
  Register("netlink", kZod50Net);
  Register("kg20_grant16k", Kg20("16384"));
  Register("kg20_grant4k", Kg20("4096"));
  Register("kg20_whole", Kg20(""));
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
