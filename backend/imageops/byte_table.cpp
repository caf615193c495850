#include "byte_table.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "row_bands.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define KS_BYTE_TABLE_X86 1
#endif

namespace {

std::atomic<int> g_level_limit{static_cast<int>(ByteTableLevel::kAvx2)};

// dst may be src: each byte is read before its place is written.
void LookupScalar(const BYTE* src, BYTE* dst, uint64_t size, const ByteTable& table) {
  for (uint64_t j = 0; j < size; ++j) dst[j] = table[src[j]];
}

#ifdef KS_BYTE_TABLE_X86
// The vector lookup: the table as sixteen rows of sixteen entries, one
// shuffle per row. For row i the index is v = b - 16 i (wrapping); the
// saturating v + 0x70 keeps bit 7 clear only for 0 <= v < 16, that is for
// the bytes whose row is i, and a shuffle gives 0 for an index with bit 7
// set, so OR-ing the sixteen shuffles leaves table[b] in every byte. Loads
// and stores are unaligned; the last bytes short of a vector go through
// the plain loop. The same lookup sixteen bytes at a time (SSSE3) was
// measured slower than the plain loop, so machines without AVX2 take that.
__attribute__((target("avx2"))) void LookupAvx2(const BYTE* src, BYTE* dst, uint64_t size, const ByteTable& table) {
  __m256i rows[16];
  for (int i = 0; i < 16; ++i)
    rows[i] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 16 * i)));
  const __m256i bias = _mm256_set1_epi8(0x70);
  const __m256i step = _mm256_set1_epi8(0x10);
  uint64_t j = 0;
  // Two vectors a round, so that every row loaded serves 64 bytes.
  for (; j + 64 <= size; j += 64) {
    __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + j));
    __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src + j + 32));
    __m256i ra = _mm256_setzero_si256();
    __m256i rb = _mm256_setzero_si256();
    for (int i = 0; i < 16; ++i) {
      ra = _mm256_or_si256(ra, _mm256_shuffle_epi8(rows[i], _mm256_adds_epu8(a, bias)));
      rb = _mm256_or_si256(rb, _mm256_shuffle_epi8(rows[i], _mm256_adds_epu8(b, bias)));
      a = _mm256_sub_epi8(a, step);
      b = _mm256_sub_epi8(b, step);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + j), ra);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + j + 32), rb);
  }
  LookupScalar(src + j, dst + j, size - j, table);
}

#endif

ByteTableLevel MachineLevel() {
#ifdef KS_BYTE_TABLE_X86
  // The checks include the system's saving of the vector registers.
  static const ByteTableLevel level = __builtin_cpu_supports("avx2") ? ByteTableLevel::kAvx2 : ByteTableLevel::kScalar;
  return level;
#else
  return ByteTableLevel::kScalar;
#endif
}

ByteTableLevel UsedLevel() {
  const int limit = g_level_limit.load(std::memory_order_relaxed);
  const int best = static_cast<int>(MachineLevel());
  return static_cast<ByteTableLevel>(limit < best ? limit : best);
}

void LookupBytes(const BYTE* src, BYTE* dst, uint64_t size, const ByteTable& table) {
  switch (UsedLevel()) {
#ifdef KS_BYTE_TABLE_X86
    case ByteTableLevel::kAvx2: LookupAvx2(src, dst, size, table); return;
#endif
    default: LookupScalar(src, dst, size, table); return;
  }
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

ByteTableLevel BestByteTableLevel() { return MachineLevel(); }

void LimitByteTableLevel(ByteTableLevel level) {
  g_level_limit.store(static_cast<int>(level), std::memory_order_relaxed);
}
