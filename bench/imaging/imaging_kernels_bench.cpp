// The image library's vector kernels on an A4 page at 300 dpi (2480 x
// 3508), colour and grey, with the plain loop and on every instruction set
// Highway compiled and this processor has, against memcpy of the same page
// in the same run: the bilinear sampling of a page turned upright by 4
// degrees and by 0.3 (nearly every block's neighbours in one row), and of
// a half-size copy; the column sums of the orientation and streak measures
// over every line of the page, in bands of 257 lines.
#include <benchmark/benchmark.h>
#include <hwy/targets.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "geometry/bilinear_sampler.h"
#include "geometry/line_sums.h"

namespace {

constexpr uint32_t kWidth = 2480, kHeight = 3508;

struct Page {
  std::vector<BYTE> bytes;
  PageImage view;
};

// Text-like noise: paper with dark runs.
const Page& PageOf(int bits) {
  static Page pages[2];
  Page& p = pages[bits == 24];
  if (p.bytes.empty()) {
    const uint32_t channels = bits / 8;
    p.bytes.resize(size_t{kWidth} * kHeight * channels);
    std::mt19937 rng(3);
    for (size_t i = 0; i < p.bytes.size(); ++i)
      p.bytes[i] = static_cast<BYTE>(((i / channels) % 97 < 20 ? 30 : 230) + rng() % 16);
    p.view.data = p.bytes.data();
    p.view.width = kWidth;
    p.view.height = kHeight;
    p.view.stride = uint64_t{kWidth} * channels;
    p.view.bits = bits;
  }
  return p;
}

// Every output line of the page turned by `degrees` about its centre, or
// of its copy at 1/scale.
void SamplePage(const PageImage& page, double degrees, double scale, std::vector<BYTE>* out) {
  const double a = degrees * M_PI / 180;
  const uint32_t w = static_cast<uint32_t>(kWidth / scale), h = static_cast<uint32_t>(kHeight / scale);
  const uint32_t channels = page.bits / 8;
  out->resize(size_t{w} * h * channels);
  const double c = std::cos(a) * scale, s = std::sin(a) * scale;
  const Fill fill{{255, 255, 255}, 255};
  for (uint32_t y = 0; y < h; ++y) {
    const double oy = y - h / 2.0, ox = -(w / 2.0);
    const double px = kWidth / 2.0 + ox * c - oy * s, py = kHeight / 2.0 + ox * s + oy * c;
    SampleLine(page, std::llround(px * kSampleOne), std::llround(py * kSampleOne), std::llround(c * kSampleOne),
               std::llround(s * kSampleOne), w, fill, out->data() + size_t{y} * w * channels);
  }
}

struct Case {
  std::string name;
  double degrees, scale;
};

void BM_Memcpy(benchmark::State& state, int bits) {
  const Page& p = PageOf(bits);
  std::vector<BYTE> dst(p.bytes.size());
  for (auto _ : state) {
    std::memcpy(dst.data(), p.bytes.data(), p.bytes.size());
    benchmark::ClobberMemory();
  }
}

// target -1: the plain loop; 0 and above: Highway restricted to it.
void BM_Sample(benchmark::State& state, int bits, Case c, int64_t target) {
  const Page& p = PageOf(bits);
  std::vector<BYTE> out;
  AllowWideSampling(target >= 0);
  hwy::SetSupportedTargetsForTest(target > 0 ? target : 0);
  for (auto _ : state) {
    SamplePage(p.view, c.degrees, c.scale, &out);
    benchmark::ClobberMemory();
  }
  hwy::SetSupportedTargetsForTest(0);
  AllowWideSampling(true);
}

// target -1: the plain loop; 0 and above: Highway restricted to it.
void BM_LineSums(benchmark::State& state, int bits, int64_t target) {
  const Page& p = PageOf(bits);
  std::vector<uint16_t> sums(p.view.stride);
  AllowVectorLineSums(target >= 0);
  hwy::SetSupportedTargetsForTest(target > 0 ? target : 0);
  for (auto _ : state) {
    for (uint32_t y = 0; y < kHeight; ++y) AddLineToSums(p.view.Line(y), p.view.stride, y % 257 == 0, sums.data());
    benchmark::DoNotOptimize(sums.data());
    benchmark::ClobberMemory();
  }
  hwy::SetSupportedTargetsForTest(0);
  AllowVectorLineSums(true);
}

#if defined(__SSE2__)
// The SSE2-only sums before: sixteen bytes a step.
void Sse2Sums(const BYTE* l, size_t n, bool first, uint16_t* c) {
  size_t i = 0;
  const __m128i zero = _mm_setzero_si128();
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(l + i));
    __m128i lo = _mm_unpacklo_epi8(v, zero), hi = _mm_unpackhi_epi8(v, zero);
    auto* out = reinterpret_cast<__m128i*>(c + i);
    if (!first) {
      lo = _mm_add_epi16(lo, _mm_loadu_si128(out));
      hi = _mm_add_epi16(hi, _mm_loadu_si128(out + 1));
    }
    _mm_storeu_si128(out, lo);
    _mm_storeu_si128(out + 1, hi);
  }
  for (; i < n; ++i) c[i] = static_cast<uint16_t>((first ? 0 : c[i]) + l[i]);
}

void BM_Sse2Sums(benchmark::State& state, int bits) {
  const Page& p = PageOf(bits);
  std::vector<uint16_t> sums(p.view.stride);
  for (auto _ : state) {
    for (uint32_t y = 0; y < kHeight; ++y) Sse2Sums(p.view.Line(y), p.view.stride, y % 257 == 0, sums.data());
    benchmark::DoNotOptimize(sums.data());
    benchmark::ClobberMemory();
  }
}
#endif

// `base` + "plain" for the plain loop (target -1), then one a target
// Highway compiled and this processor has; a one-lane target runs the
// plain loop, and says so.
template <class Bench>
void RegisterPerTarget(const std::string& base, Bench bench) {
  benchmark::RegisterBenchmark((base + "plain").c_str(), bench, int64_t{-1})->Unit(benchmark::kMillisecond);
  for (int64_t target : hwy::SupportedAndGeneratedTargets()) {
    const bool one_lane = (target & (HWY_SCALAR | HWY_EMU128)) != 0;
    benchmark::RegisterBenchmark((base + hwy::TargetName(target) + (one_lane ? " (plain)" : "")).c_str(), bench,
                                 target)
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const Case cases[] = {{"turn 4", 4.0, 1.0}, {"turn 0.3", 0.3, 1.0}, {"half size", 0.3, 2.0}};
  for (int bits : {24, 8}) {
    const std::string depth = bits == 24 ? "colour" : "grey";
    benchmark::RegisterBenchmark(("memcpy/" + depth).c_str(), BM_Memcpy, bits)->Unit(benchmark::kMillisecond);
    for (const Case& c : cases)
      RegisterPerTarget("bilinear/" + depth + "/" + c.name + "/",
                        [bits, c](benchmark::State& state, int64_t target) { BM_Sample(state, bits, c, target); });
    RegisterPerTarget("line sums/" + depth + "/",
                      [bits](benchmark::State& state, int64_t target) { BM_LineSums(state, bits, target); });
#if defined(__SSE2__)
    benchmark::RegisterBenchmark(("line sums/" + depth + "/SSE2 before").c_str(), BM_Sse2Sums, bits)
        ->Unit(benchmark::kMillisecond);
#endif
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
