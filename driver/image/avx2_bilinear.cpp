// AVX2 bilinear blends: (w0 a + w1 b) >> 23 for byte samples a, b in 32-bit
// lanes, as the portable loops compute it (the sum never leaves 32 bits,
// w0 + w1 being at most 2^23).
#include "image/avx2_kernels.h"
#include "image/avx2_shuffle_plan.h"
#include "image/avx2_target.h"

#include <algorithm>

#if KS_IMAGE_AVX2

namespace {

KS_AVX2 inline __m256i BlendPairs(__m256i pairs, __m256i high, __m256i low) {
    const __m256i sum =
        _mm256_add_epi32(_mm256_slli_epi32(_mm256_madd_epi16(pairs, high), 8), _mm256_madd_epi16(pairs, low));
    return _mm256_srli_epi32(sum, 23);
}

// (w0 a + w1 b) >> 23 for 32 byte pairs. The pairs are unpacked to 16 bits
// and back within each 16-byte half, so pair vector k holds bytes 4k-4k+3
// and 16+4k-16+4k+3; high[k] and low[k] are their weight pairs split as in
// SplitBlendWeights.
// Written out pair vector by pair vector: left as a loop over arrays, the
// compiler keeps the vectors in memory.
KS_AVX2 inline __m256i Blend32(__m256i va, __m256i vb, const __m256i (&high)[4], const __m256i (&low)[4]) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i aLow = _mm256_unpacklo_epi8(va, zero);
    const __m256i aHigh = _mm256_unpackhi_epi8(va, zero);
    const __m256i bLow = _mm256_unpacklo_epi8(vb, zero);
    const __m256i bHigh = _mm256_unpackhi_epi8(vb, zero);
    const __m256i b0 = BlendPairs(_mm256_unpacklo_epi16(aLow, bLow), high[0], low[0]);
    const __m256i b1 = BlendPairs(_mm256_unpackhi_epi16(aLow, bLow), high[1], low[1]);
    const __m256i b2 = BlendPairs(_mm256_unpacklo_epi16(aHigh, bHigh), high[2], low[2]);
    const __m256i b3 = BlendPairs(_mm256_unpackhi_epi16(aHigh, bHigh), high[3], low[3]);
    // Every blend is at most 255: the packs keep the values.
    return _mm256_packus_epi16(_mm256_packus_epi32(b0, b1), _mm256_packus_epi32(b2, b3));
}

KS_AVX2 inline __m256i Load32(const void* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

}  // namespace

BlendWeightPairs SplitBlendWeights(uint32_t w0, uint32_t w1) {
    // w = 256 h + l with h below 2^15 (l reaches 256 for w = 2^23), so both
    // 16-bit multiply-adds and their combination stay exact in 32 bits.
    const auto high = [](uint32_t w) { return std::min<uint32_t>(w >> 8, 32767); };
    const uint32_t h0 = high(w0);
    const uint32_t h1 = high(w1);
    return {h0 | (h1 << 16), (w0 - 256 * h0) | ((w1 - 256 * h1) << 16)};
}

uint64_t BlendPairIndex(uint64_t i) {
    const uint64_t b = i % 32;
    return i - b + (b % 16 / 4) * 8 + (b / 16) * 4 + b % 4;
}

KS_AVX2 uint64_t Avx2BlendRows(const BYTE* a, const BYTE* b, uint32_t w0, uint32_t w1, BYTE* out, uint64_t bytes) {
    const BlendWeightPairs pairs = SplitBlendWeights(w0, w1);
    const __m256i h = _mm256_set1_epi32(int(pairs.dwHigh));
    const __m256i l = _mm256_set1_epi32(int(pairs.dwLow));
    const __m256i high[4] = {h, h, h, h};
    const __m256i low[4] = {l, l, l, l};
    uint64_t i = 0;
    for (; i + 32 <= bytes; i += 32) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), Blend32(Load32(a + i), Load32(b + i), high, low));
    }
    return i;
}

KS_AVX2 uint64_t Avx2InterpolateRow(const ShufflePlan& first, const ShufflePlan& second, const uint32_t* high,
                                    const uint32_t* low, const BYTE* source, BYTE* out) {
    const uint64_t groups = std::min(first.Groups(), second.Groups());
    uint64_t g = 0;
    for (; g + 2 <= groups; g += 2) {
        const __m256i a = _mm256_set_m128i(Avx2ShufflePlanGroup(first, g + 1, source),
                                           Avx2ShufflePlanGroup(first, g, source));
        const __m256i b = _mm256_set_m128i(Avx2ShufflePlanGroup(second, g + 1, source),
                                           Avx2ShufflePlanGroup(second, g, source));
        const uint64_t i = 16 * g;
        const __m256i h[4] = {Load32(high + i), Load32(high + i + 8), Load32(high + i + 16), Load32(high + i + 24)};
        const __m256i l[4] = {Load32(low + i), Load32(low + i + 8), Load32(low + i + 16), Load32(low + i + 24)};
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), Blend32(a, b, h, l));
    }
    return 16 * g;
}

#endif
