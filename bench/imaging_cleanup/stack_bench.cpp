// The whole scanning stack with the clean-up features on: scanimage scans
// a batch of A4 sheets at 300 dpi in black and white from the emulated
// scanner over the network link, once plain and once with colour dropout,
// form-line removal and despeckle, through the tree installed into
// KS_BENCH_PREFIX (cmake --install first). Reported: images per minute of
// each, and the processed run's share of the plain run's rate, measured in
// the same run (aim: at least 0.6). The pages go to a folder of the run's
// own and are counted there: scanimage writes a batch page to NAME.part and
// renames it over NAME, so a page named /dev/null would replace the device.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "smoke_run.h"

namespace {

const int kSheets = SmokeOr(2, 5);
double g_rate[2] = {0, 0};

std::string Command(bool processed, const std::string& dir) {
  const std::string prefix = KS_BENCH_PREFIX;
  std::string cmd = "cd /tmp && LD_LIBRARY_PATH=" + prefix + "/lib/sane SANE_CONFIG_DIR=" + prefix +
                    "/etc/sane.d timeout 600 " + prefix + "/bin/kestova-scanner-sim --netlink --device ZOD50,sheets=" +
                    std::to_string(kSheets) +
                    ",paper=FFFFFF,form=D02828,speckles=20 -- scanimage --batch=" + dir + "/p%d.pnm --batch-count=" +
                    std::to_string(kSheets) +
                    " --format=pnm --mode Lineart --source 'ADF Front' --resolution 300 -x 210 -y 297"
                    " --autocropdeskew=no";
  if (processed)
    cmd += " --color-dropout Red --adv-color-dropout=yes --form-line-removal Form --despeckle=yes";
  return cmd + " > /dev/null 2>&1";
}

// The pages scanimage left in `dir`, each removed once counted.
int TakePages(const std::string& dir) {
  int pages = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    if (entry.path().extension() == ".pnm" && entry.is_regular_file(ec) && entry.file_size(ec) > 0) ++pages;
    std::filesystem::remove(entry.path(), ec);
  }
  return pages;
}

void Stack(benchmark::State& state, bool processed) {
  char dir[] = "/tmp/ks_cleanup_stack_bench_XXXXXX";
  if (mkdtemp(dir) == nullptr) return state.SkipWithError("no run folder");
  const std::string cmd = Command(processed, dir);
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(cmd.c_str());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const int pages = TakePages(dir);
    if (status != 0 || pages != kSheets) {
      std::filesystem::remove_all(dir);
      return state.SkipWithError(("the scan failed or lost pages (" + std::to_string(pages) + " of " +
                                  std::to_string(kSheets) + "; is the tree installed?)").c_str());
    }
    state.SetIterationTime(seconds);
    g_rate[processed] = kSheets * 60.0 / seconds;
  }
  std::filesystem::remove_all(dir);
  state.counters["images_per_minute"] = g_rate[processed];
}

}  // namespace

BENCHMARK_CAPTURE(Stack, plain, false)->UseManualTime()->Iterations(SmokeOr(1, 2))->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(Stack, dropout_lines_despeckle, true)->UseManualTime()->Iterations(SmokeOr(1, 2))->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (g_rate[0] > 0 && g_rate[1] > 0)
    std::printf("\nimages per minute: plain %.1f, with dropout, form lines and despeckle %.1f: %.2f of plain (aim 0.6)\n",
                g_rate[0], g_rate[1], g_rate[1] / g_rate[0]);
  benchmark::Shutdown();
  return 0;
}
