// The byte-table pass of the output steps (software gamma, Document curve)
// over a 300 dpi A4 colour page at every lookup level this machine offers,
// against the pass it replaced (a 128 KiB table of byte pairs) and against
// memcpy of the same bytes, all in the same run: compare the ratios.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "imageops/byte_table.h"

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

template <typename Pass>
void Run(benchmark::State& state, Pass pass) {
  std::vector<BYTE> buf = Page();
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

void BM_ByteTable(benchmark::State& state) {
  const auto level = static_cast<ByteTableLevel>(state.range(0));
  if (static_cast<int>(level) > static_cast<int>(BestByteTableLevel())) {
    state.SkipWithError("level not offered by this machine");
    return;
  }
  LimitByteTableLevel(level);
  ByteTable t;
  Gamma18(t);
  Run(state, [&](BYTE* p, uint64_t n) { ApplyByteTable(p, n, t); });
  LimitByteTableLevel(ByteTableLevel::kAvx2);
}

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
// 0 plain loop, 1 AVX2.
BENCHMARK(BM_ByteTable)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ByteTableBands)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PixelTables)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
