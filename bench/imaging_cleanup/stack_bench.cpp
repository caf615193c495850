// The whole scanning stack with the clean-up features on: scanimage scans
// a batch of A4 sheets at 300 dpi in black and white from the emulated
// scanner over the network link, once plain and once with colour dropout,
// form-line removal and despeckle, through the tree installed into
// KS_BENCH_PREFIX (cmake --install first). Reported: images per minute of
// each, and the processed run's share of the plain run's rate, measured in
// the same run (aim: at least 0.6).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr int kSheets = 5;
double g_rate[2] = {0, 0};

std::string Command(bool processed) {
  const std::string prefix = KS_BENCH_PREFIX;
  std::string cmd = "cd /tmp && LD_LIBRARY_PATH=" + prefix + "/lib/sane SANE_CONFIG_DIR=" + prefix +
                    "/etc/sane.d timeout 600 " + prefix + "/bin/kestova-scanner-sim --netlink --device ZOD50,sheets=" +
                    std::to_string(kSheets) +
                    ",paper=FFFFFF,form=D02828,speckles=20 -- scanimage --batch=/dev/null --batch-count=" +
                    std::to_string(kSheets) +
                    " --format=pnm --mode Lineart --source 'ADF Front' --resolution 300 -x 210 -y 297"
                    " --autocropdeskew=no";
  if (processed)
    cmd += " --color-dropout Red --adv-color-dropout=yes --form-line-removal Form --despeckle=yes";
  return cmd + " > /dev/null 2>&1";
}

void Stack(benchmark::State& state, bool processed) {
  const std::string cmd = Command(processed);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(cmd.c_str()) != 0) return state.SkipWithError("the scan failed (is the tree installed?)");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    g_rate[processed] = kSheets * 60.0 / seconds;
  }
  state.counters["images_per_minute"] = g_rate[processed];
}

}  // namespace

BENCHMARK_CAPTURE(Stack, plain, false)->UseManualTime()->Iterations(2)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(Stack, dropout_lines_despeckle, true)->UseManualTime()->Iterations(2)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (g_rate[0] > 0 && g_rate[1] > 0)
    std::printf("\nimages per minute: plain %.1f, with dropout, form lines and despeckle %.1f: %.2f of plain (aim 0.6)\n",
                g_rate[0], g_rate[1], g_rate[1] / g_rate[0]);
  benchmark::Shutdown();
  return 0;
}
