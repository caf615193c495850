// The byte-table pass of the output steps (software gamma, Document curve)
// over a 300 dpi A4 colour page with the plain loop and with the vector
// lookup on every instruction set Highway compiled and this processor has,
// against the other form of the AVX2 lookup, the pair table before it (a
// 128 KiB table of byte pairs) and memcpy of the same bytes, all in the
// same run: compare the ratios.
#include <benchmark/benchmark.h>
#include <hwy/targets.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "imageops/byte_table.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr size_t kPageBytes = size_t{2480} * 3508 * 3;

// Mostly paper white with a little noise, and a band of dark text every
// few lines, as a scanned page.
const std::vector<BYTE>& Page() {
  static const std::vector<BYTE> page = [] {
    std::vector<BYTE> p(kPageBytes);
    std::mt19937 rng(1);
    const size_t line = size_t{2480} * 3;
    for (size_t i = 0; i < p.size(); ++i) {
      const bool text = (i / line) % 40 < 12 && (i % line) % 97 < 30;
      p[i] = static_cast<BYTE>((text ? 30 : 236) + rng() % 8);
    }
    return p;
  }();
  return page;
}

void Gamma18(ByteTable& t) {
  for (int i = 0; i < 256; ++i) t[i] = static_cast<BYTE>(std::lround(255.0 * std::pow(i / 255.0, 1 / 1.8)));
}

// The replaced pass: one lookup per two bytes in a table of 65536 pairs.
void PairTablePass(BYTE* image, uint64_t size, const ByteTable& table) {
  static std::vector<uint16_t> pairs(65536);
  for (unsigned k = 0; k < 65536; ++k) {
    const BYTE key[2] = {static_cast<BYTE>(k & 0xFF), static_cast<BYTE>(k >> 8)};
    uint16_t at;
    std::memcpy(&at, key, 2);
    const BYTE v[2] = {table[key[0]], table[key[1]]};
    std::memcpy(&pairs[at], v, 2);
  }
  uint64_t j = 0;
  for (; j + 2 <= size; j += 2) {
    uint16_t v;
    std::memcpy(&v, image + j, 2);
    v = pairs[v];
    std::memcpy(image + j, &v, 2);
  }
  for (; j < size; ++j) image[j] = table[image[j]];
}

#if defined(__x86_64__)
// The other form of the AVX2 lookup: the sixteen shuffle rows named one by
// one and kept in registers, as on the targets with more of them, instead
// of the library's rows in memory walked in a loop. One thread, as
// BM_ByteTable.
#define KS_ROWS(X) X(0) X(1) X(2) X(3) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(11) X(12) X(13) X(14) X(15)
#define KS_LOAD_ROW(i) \
  const __m256i row##i = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 16 * (i))));
#define KS_LOOK_UP_ROW(i)                                                           \
  ra = _mm256_or_si256(ra, _mm256_shuffle_epi8(row##i, _mm256_adds_epu8(a, bias))); \
  rb = _mm256_or_si256(rb, _mm256_shuffle_epi8(row##i, _mm256_adds_epu8(b, bias))); \
  a = _mm256_sub_epi8(a, step);                                                     \
  b = _mm256_sub_epi8(b, step);

__attribute__((target("avx2"))) void Avx2NamedRowsPass(BYTE* p, uint64_t size, const ByteTable& table) {
  KS_ROWS(KS_LOAD_ROW)
  const __m256i bias = _mm256_set1_epi8(0x70);
  const __m256i step = _mm256_set1_epi8(0x10);
  uint64_t j = 0;
  for (; j + 64 <= size; j += 64) {
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + j));
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + j + 32));
    __m256i ra = _mm256_setzero_si256();
    __m256i rb = _mm256_setzero_si256();
    KS_ROWS(KS_LOOK_UP_ROW)
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + j), ra);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(p + j + 32), rb);
  }
  for (; j < size; ++j) p[j] = table[p[j]];
}
#undef KS_LOOK_UP_ROW
#undef KS_LOAD_ROW
#undef KS_ROWS
#endif

template <typename Pass>
void Run(benchmark::State& state, Pass pass) {
  // One buffer for every benchmark, so that all of them run on the same
  // memory pages (a fresh buffer may or may not get huge pages).
  static std::vector<BYTE> buf;
  buf = Page();
  for (auto _ : state) {
    pass(buf.data(), buf.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kPageBytes));
}

void BM_Memcpy(benchmark::State& state) {
  std::vector<BYTE> dst(kPageBytes);
  Run(state, [&](BYTE* p, uint64_t n) { std::memcpy(dst.data(), p, n); });
}

void BM_PairTable(benchmark::State& state) {
  ByteTable t;
  Gamma18(t);
  Run(state, [&](BYTE* p, uint64_t n) { PairTablePass(p, n, t); });
}

// One thread, as the vector forms are compared with each other there; a
// page goes through ApplyByteTable in bands on a few (BM_ByteTableBands).
void BM_ByteTable(benchmark::State& state, ByteTableLevel level, int64_t target) {
  LimitByteTableLevel(level);
  hwy::SetSupportedTargetsForTest(target);
  ByteTable t;
  Gamma18(t);
  Run(state, [&](BYTE* p, uint64_t n) { CopyThroughByteTable(p, p, n, t); });
  LimitByteTableLevel(ByteTableLevel::kVector);
  hwy::SetSupportedTargetsForTest(0);
}

#if defined(__x86_64__)
void BM_Avx2NamedRows(benchmark::State& state) {
  if (!__builtin_cpu_supports("avx2")) {
    state.SkipWithError("no AVX2");
    return;
  }
  ByteTable t;
  Gamma18(t);
  Run(state, [&](BYTE* p, uint64_t n) { Avx2NamedRowsPass(p, n, t); });
}
#endif

// The page split into bands, one thread a band (the calling one included).
void BM_ByteTableBands(benchmark::State& state) {
  const int bands = static_cast<int>(state.range(0));
  ByteTable t;
  Gamma18(t);
  Run(state, [&](BYTE* p, uint64_t n) {
    std::vector<std::thread> threads;
    const uint64_t band = n / bands;
    for (int i = 1; i < bands; ++i)
      threads.emplace_back([&, i] { ApplyByteTable(p + i * band, i + 1 == bands ? n - i * band : band, t); });
    ApplyByteTable(p, band, t);
    for (std::thread& th : threads) th.join();
  });
}

void BM_PixelTables(benchmark::State& state) {
  ByteTable r, g, b;
  Gamma18(r);
  for (int i = 0; i < 256; ++i) {
    g[i] = static_cast<BYTE>(255 - i);
    b[i] = static_cast<BYTE>(i / 2);
  }
  Run(state, [&](BYTE* p, uint64_t n) { ApplyPixelTables(p, n, r, g, b); });
}

BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PairTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ByteTableBands)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PixelTables)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::RegisterBenchmark("BM_ByteTable/plain", BM_ByteTable, ByteTableLevel::kScalar, int64_t{0})
      ->Unit(benchmark::kMillisecond);
  for (int64_t target : hwy::SupportedAndGeneratedTargets()) {
    const bool one_lane = (target & (HWY_SCALAR | HWY_EMU128)) != 0;
    const std::string name = std::string("BM_ByteTable/") + hwy::TargetName(target) + (one_lane ? " (plain)" : "");
    benchmark::RegisterBenchmark(name.c_str(), BM_ByteTable, ByteTableLevel::kVector, target)
        ->Unit(benchmark::kMillisecond);
  }
#if defined(__x86_64__)
  benchmark::RegisterBenchmark("BM_ByteTable/AVX2 named rows", BM_Avx2NamedRows)->Unit(benchmark::kMillisecond);
#endif
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
