// How soon scanimage ends after SIGINT in the middle of a feeder batch: the
// installed backend and driver against the emulated ZOD50, over USB and over
// the network link, and against the emulated multifunction KG20 over USB
// with read grants of 16 KiB, 4 KiB and whole pieces (its pages are cut to
// a strip of 50 x 50.8 mm, so that a sheet takes seconds, not minutes, at the
// smallest grant). The baseline, measured in the same run, is the time the
// run takes to deliver one sheet (both sides): a device without a cancel of
// its own has the rest of its current page read before the job can end, so
// the latency is reported against it as well as in milliseconds.
//
// Each iteration starts a batch, waits until the first sheet is delivered,
// then signals at a different point of the next sheet (0, 1/4, 1/2, 3/4 of
// a sheet's time) and waits for scanimage to be gone.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "smoke_run.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSheets = 40;
constexpr auto kGiveUp = std::chrono::seconds(120);

std::string Prefix() { return KS_BENCH_PREFIX_DIR; }

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

// Waits until the file exists; false after kGiveUp.
bool WaitForFile(const std::string& path, Clock::time_point* when) {
  const auto end = Clock::now() + kGiveUp;
  while (!Exists(path)) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  *when = Clock::now();
  return true;
}

pid_t ReadPid(const std::string& path) {
  Clock::time_point unused;
  if (!WaitForFile(path, &unused)) return 0;
  for (int i = 0; i < 1000; ++i) {
    std::ifstream in(path);
    long pid = 0;
    if (in >> pid && pid > 0) return pid_t(pid);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return 0;
}

// One emulated scanner and how it is scanned.
struct Case {
  std::string device;  // the launcher's device, without its sheet count
  bool netlink;
  std::string scanArgs;  // scanimage's options besides the batch
};

const std::string kDuplexGrey = "--mode Gray --source 'ADF Duplex' --resolution 300";
const Case kZod50Usb = {"ZOD50", false, kDuplexGrey};
const Case kZod50Net = {"ZOD50", true, kDuplexGrey};
Case Kg20(const std::string& grant) {
  return {"KG20,sheet_length=600" + (grant.empty() ? "" : ",max_grant=" + grant), false,
          kDuplexGrey + " -x 50 -y 50.8"};
}

pid_t StartLauncher(const std::string& dir, const Case& c) {
  const std::string script = "scanimage --batch=" + dir + "/p%d.pnm " + c.scanArgs + " --format=pnm 2>" + dir +
                             "/err.log & echo $! > " + dir + "/pid.tmp && mv " + dir + "/pid.tmp " + dir +
                             "/pid; wait $!";
  const std::string launcher = Prefix() + "/bin/kestova-scanner-sim";
  const std::string home = dir + "/home";
  mkdir(home.c_str(), 0700);
  const std::string device = c.device + ",sheets=" + std::to_string(kSheets);
  std::vector<std::string> args = {launcher};
  if (c.netlink) args.push_back("--netlink");
  args.insert(args.end(), {"--home", home, "--device", device, "--", "sh", "-c", script});
  const pid_t pid = fork();
  if (pid != 0) return pid;
  setenv("LD_LIBRARY_PATH", (Prefix() + "/lib/sane").c_str(), 1);
  setenv("SANE_CONFIG_DIR", (Prefix() + "/etc/sane.d").c_str(), 1);
  const int null = open("/dev/null", O_WRONLY);
  if (null >= 0) {
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
  }
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  execv(launcher.c_str(), argv.data());
  _exit(127);
}

// Ends the launcher (and with it the emulated devices) within a bound.
void Reap(pid_t launcher) {
  const auto end = Clock::now() + kGiveUp;
  while (waitpid(launcher, nullptr, WNOHANG) == 0) {
    if (Clock::now() > end) {
      kill(launcher, SIGKILL);
      waitpid(launcher, nullptr, 0);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

struct Sample {
  bool ok = false;
  double latency_ms = 0, sheet_ms = 0;
};

Sample CancelOnce(const Case& c, int quarter) {
  Sample s;
  char dir[] = "/tmp/ks_cancel_bench_XXXXXX";
  if (!mkdtemp(dir)) return s;
  const std::string d = dir;
  const pid_t launcher = StartLauncher(d, c);
  const pid_t scan = launcher > 0 ? ReadPid(d + "/pid") : 0;
  Clock::time_point first, second;
  // Sheet 1 is p1 and p2, sheet 2 is p3 and p4.
  if (scan > 0 && WaitForFile(d + "/p2.pnm", &first) && WaitForFile(d + "/p4.pnm", &second)) {
    const auto sheet = second - first;
    std::this_thread::sleep_for(sheet * quarter / 4);
    const auto signalled = Clock::now();
    kill(scan, SIGINT);
    while (kill(scan, 0) == 0 && Clock::now() - signalled < kGiveUp)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    const auto ended = Clock::now();
    s.ok = kill(scan, 0) != 0;
    s.latency_ms = std::chrono::duration<double, std::milli>(ended - signalled).count();
    s.sheet_ms = std::chrono::duration<double, std::milli>(sheet).count();
  }
  if (launcher > 0) Reap(launcher);
  std::system(("rm -rf '" + d + "'").c_str());
  return s;
}

void CancelLatency(benchmark::State& state, const Case& c) {
  if (!Exists(Prefix() + "/bin/kestova-scanner-sim")) {
    state.SkipWithError("no installed tree: run cmake --install <build> --prefix <build>/prefix first");
    return;
  }
  std::vector<double> latencies, sheets;
  int quarter = 0;
  for (auto _ : state) {
    const Sample s = CancelOnce(c, quarter++ % 4);
    if (!s.ok) {
      state.SkipWithError("a batch did not start or scanimage did not end");
      return;
    }
    state.SetIterationTime(s.latency_ms / 1000.0);
    latencies.push_back(s.latency_ms);
    sheets.push_back(s.sheet_ms);
  }
  std::sort(latencies.begin(), latencies.end());
  std::sort(sheets.begin(), sheets.end());
  const double median = latencies[latencies.size() / 2];
  const double sheet = sheets[sheets.size() / 2];
  state.counters["latency_median_ms"] = median;
  state.counters["latency_max_ms"] = latencies.back();
  state.counters["sheet_ms"] = sheet;  // the baseline
  state.counters["latency_per_sheet"] = median / sheet;
  state.counters["max_per_sheet"] = latencies.back() / sheet;
}

BENCHMARK_CAPTURE(CancelLatency, usb, kZod50Usb)->UseManualTime()->Iterations(SmokeOr(1, 8))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CancelLatency, netlink, kZod50Net)->UseManualTime()->Iterations(SmokeOr(1, 8))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CancelLatency, kg20_grant16k, Kg20("16384"))
    ->UseManualTime()->Iterations(SmokeOr(1, 8))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CancelLatency, kg20_grant4k, Kg20("4096"))
    ->UseManualTime()->Iterations(SmokeOr(1, 8))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(CancelLatency, kg20_whole, Kg20(""))->UseManualTime()->Iterations(SmokeOr(1, 8))->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
