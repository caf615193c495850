#include "byte_table.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "byte_table_kernel.h"
#include "row_bands.h"

namespace {

std::atomic<int> g_level_limit{static_cast<int>(ByteTableLevel::kVector)};

// dst may be src: each byte is read before its place is written.
void LookupScalar(const BYTE* src, BYTE* dst, uint64_t size, const ByteTable& table) {
  for (uint64_t j = 0; j < size; ++j) dst[j] = table[src[j]];
}

ByteTableLevel UsedLevel() { return static_cast<ByteTableLevel>(g_level_limit.load(std::memory_order_relaxed)); }

void LookupBytes(const BYTE* src, BYTE* dst, uint64_t size, const ByteTable& table) {
  // The vector run from the start, the plain loop for the rest.
  const uint64_t done = UsedLevel() == ByteTableLevel::kVector ? VectorByteTableRun(src, dst, size, table) : 0;
  LookupScalar(src + done, dst + done, size - done, table);
}

// A whole page is memory-bound on one core; in bands of kBlock bytes (whole
// vectors, whole pixels) a few cores share it. Every byte is looked up on
// its own, so the bands give the same bytes as one pass.
constexpr uint64_t kBlock = 64 * 3;

}  // namespace

void ApplyByteTable(BYTE* data, uint64_t size, const ByteTable& table) {
  RunRowBands((size + kBlock - 1) / kBlock, size, [&](uint64_t first, uint64_t end) {
    const uint64_t from = first * kBlock, to = std::min(size, end * kBlock);
    LookupBytes(data + from, data + from, to - from, table);
  });
}

void ApplyPixelTables(BYTE* data, uint64_t size, const ByteTable& red, const ByteTable& green,
                      const ByteTable& blue) {
  const uint64_t pixels = size / 3;
  constexpr uint64_t kBlockPixels = kBlock / 3;
  RunRowBands((pixels + kBlockPixels - 1) / kBlockPixels, size, [&](uint64_t first, uint64_t end) {
    const uint64_t from = first * kBlockPixels, to = std::min(pixels, end * kBlockPixels);
    CopyThroughPixelTables(data + 3 * from, data + 3 * from, 3 * (to - from), 0, red, green, blue);
  });
}

void CopyThroughByteTable(const BYTE* src, BYTE* dst, uint64_t size, const ByteTable& table) {
  LookupBytes(src, dst, size, table);
}

// Three different tables do not fit the shuffle rows of one lookup; the
// plain loop keeps all three (768 bytes) in the first-level cache.
void CopyThroughPixelTables(const BYTE* src, BYTE* dst, uint64_t size, unsigned phase, const ByteTable& red,
                            const ByteTable& green, const ByteTable& blue) {
  const ByteTable* tables[3] = {&red, &green, &blue};
  uint64_t j = 0;
  // Up to the piece's first whole pixel, then whole pixels, then the rest.
  for (unsigned c = phase % 3; c != 0 && j < size; c = (c + 1) % 3, ++j) dst[j] = (*tables[c])[src[j]];
  for (; j + 3 <= size; j += 3) {
    dst[j] = red[src[j]];
    dst[j + 1] = green[src[j + 1]];
    dst[j + 2] = blue[src[j + 2]];
  }
  for (unsigned c = 0; j < size; ++c, ++j) dst[j] = (*tables[c])[src[j]];
}

void ComposeByteTables(const ByteTable& outer, const ByteTable& inner, ByteTable& result) {
  ByteTable composed;  // result may be one of the two
  for (int b = 0; b < 256; ++b) composed[b] = outer[inner[b]];
  std::memcpy(result, composed, sizeof composed);
}

bool IsIdentityTable(const ByteTable& table) {
  for (int b = 0; b < 256; ++b)
    if (table[b] != b) return false;
  return true;
}

void LimitByteTableLevel(ByteTableLevel level) {
  g_level_limit.store(static_cast<int>(level), std::memory_order_relaxed);
}
