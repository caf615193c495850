// Descreening's page filters over a 600 dpi A4 colour page (the page its
// first blur works on): the page blur's 4x4 box in place and the sharpening
// at the backend's level, each with the plain loop and on every instruction
// set Highway compiled and this processor has, against the copying 16-term
// blur the box replaced and memcpy of the page, all in the same run: compare
// the ratios. Milliseconds a page; lower is better.
#include <benchmark/benchmark.h>
#include <hwy/targets.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "imageops/filters.h"
#include "imageops/page_blur.h"

namespace {

constexpr DWORD kWidth = 4960, kHeight = 7016;
constexpr BYTE kSharpenLevel = 4;  // the backend's

const Image_Info& Info() {
  static const Image_Info info{kWidth, kHeight, kWidth * 3, 24, 600};
  return info;
}

// Paper white with noise and bands of dark text, as a scanned page.
const std::vector<BYTE>& Page() {
  static const std::vector<BYTE> page = [] {
    std::vector<BYTE> p(size_t{kHeight} * Info().BytesPerLine);
    std::mt19937 rng(1);
    const size_t line = Info().BytesPerLine;
    for (size_t i = 0; i < p.size(); ++i) {
      const bool text = (i / line) % 80 < 24 && (i % line) % 97 < 30;
      p[i] = static_cast<BYTE>((text ? 30 : 236) + rng() % 8);
    }
    return p;
  }();
  return page;
}

// Each iteration works on a fresh copy of the page, which is not timed.
template <typename Pass>
void OnEachPage(benchmark::State& state, Pass pass) {
  std::vector<BYTE> work(Page().size());
  for (auto _ : state) {
    state.PauseTiming();
    std::memcpy(work.data(), Page().data(), work.size());
    state.ResumeTiming();
    pass(work.data());
    benchmark::DoNotOptimize(work.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(work.size()));
}

void BM_Memcpy(benchmark::State& state) {
  std::vector<BYTE> to(Page().size());
  OnEachPage(state, [&](BYTE* p) { std::memcpy(to.data(), p, to.size()); });
}

// The blur before: the 16-term window into a page copy, copied back.
void BM_CopyingBlur(benchmark::State& state) {
  std::vector<BYTE> copy(Page().size());
  OnEachPage(state, [&](BYTE* p) {
    DoBlur(copy.data(), p, kPageBlurIntensity, &Info());
    std::memcpy(p, copy.data(), copy.size());
  });
}

// target 0: Highway's own choice.
void BM_BoxBlur(benchmark::State& state, int64_t target) {
  hwy::SetSupportedTargetsForTest(target);
  OnEachPage(state, [](BYTE* p) { BlurPage(p, Info(), kPageBlurIntensity); });
  hwy::SetSupportedTargetsForTest(0);
}

void BM_Sharpen(benchmark::State& state, int64_t target) {
  hwy::SetSupportedTargetsForTest(target);
  OnEachPage(state, [](BYTE* p) { DoImageSharpen(p, kSharpenLevel, &Info()); });
  hwy::SetSupportedTargetsForTest(0);
}

}  // namespace

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyingBlur)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  // The kernels run the plain loop on the one-lane targets.
  for (int64_t target : hwy::SupportedAndGeneratedTargets()) {
    const bool one_lane = (target & (HWY_SCALAR | HWY_EMU128)) != 0;
    const std::string path = std::string(hwy::TargetName(target)) + (one_lane ? " (plain)" : "");
    benchmark::RegisterBenchmark(("BM_BoxBlur/" + path).c_str(), BM_BoxBlur, target)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_Sharpen/" + path).c_str(), BM_Sharpen, target)->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
