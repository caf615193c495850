#include "row_bands.h"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <functional>
#include <thread>
#include <vector>

namespace {
// Starting and joining a thread costs some 50 us; below this a band on
// another thread gains less than that.
constexpr uint64_t kLeastBandedBytes = 4ull << 20;
// A second band takes a crop's output pass of an A4 colour page from about
// 57 to 47 ms for about 2 ms more CPU; four bands gain 3 ms more and cost 7:
// the passes are bound by memory and by the page faults of fresh output.
constexpr uint64_t kMostBands = 2;
constexpr uint64_t kMostForcedBands = 16;

// The test's forced band count, 0 when there is none.
uint64_t ForcedBands() {
  const char* v = std::getenv("KS_ROW_BANDS");
  if (!v || !*v) return 0;
  char* end = nullptr;
  const unsigned long n = std::strtoul(v, &end, 10);
  if (*end || n == 0) return 0;
  return std::min<uint64_t>(n, kMostForcedBands);
}

uint64_t MachineBands() {
  const uint64_t hw = std::thread::hardware_concurrency();
  return std::max<uint64_t>(1, std::min(kMostBands, hw / 2));
}

uint64_t BandCount(uint64_t rows, uint64_t bytes) {
  if (rows == 0) return 0;
  uint64_t n = ForcedBands();
  if (n == 0) n = bytes < kLeastBandedBytes ? 1 : MachineBands();
  return std::min(n, rows);
}
}  // namespace

void RunRowBands(uint64_t rows, uint64_t bytes, const std::function<void(uint64_t first, uint64_t end)>& f) {
  const uint64_t n = BandCount(rows, bytes);
  if (n <= 1) {
    if (rows) f(0, rows);
    return;
  }
  // Band i is rows [rows * i / n, rows * (i + 1) / n): sizes differ by one
  // row at most. rows * n cannot overflow for any page (n <= 16).
  const auto edge = [rows, n](uint64_t i) { return rows * i / n; };
  std::vector<std::thread> others;
  others.reserve(n - 1);
  // Every started thread is joined, also when a band on this thread throws.
  struct Joiner {
    std::vector<std::thread>& threads;
    ~Joiner() {
      for (std::thread& t : threads)
        if (t.joinable()) t.join();
    }
  } joiner{others};
  uint64_t i = 1;
  for (; i < n; ++i) {
    try {
      others.emplace_back(std::cref(f), edge(i), edge(i + 1));
    } catch (const std::exception&) {
      break;  // no more threads: the rest on this one
    }
  }
  f(edge(0), edge(1));
  for (; i < n; ++i) f(edge(i), edge(i + 1));
}
