/*
 * Adds a line's bytes to 16-bit column sums: the vector form takes whole vectors, then the plain
 * loop continues from the index it returned.
 */
#include "geometry/line_sums.h"

#include <atomic>

namespace {
std::atomic<bool> g_allow_vector{true};
}  // namespace

void AddLineToSums(const BYTE* line, uint64_t n, bool first, uint16_t* sum) {
  uint64_t i = g_allow_vector.load(std::memory_order_relaxed) ? VectorLineSums(line, n, first, sum) : 0;
  for (; i < n; ++i) sum[i] = static_cast<uint16_t>((first ? 0 : sum[i]) + line[i]);
}

void AllowVectorLineSums(bool allow) { g_allow_vector.store(allow, std::memory_order_relaxed); }
