// AVX2 weighted grey: the three products and their sum in 32-bit lanes
// (pairs of 16-bit multiplies), the division by 10000 as a multiplication
// by its scaled reciprocal, exact for sums below 2^30.
#include "image/avx2_kernels.h"
#include "image/avx2_target.h"

#if KS_IMAGE_AVX2

namespace {

constexpr uint32_t kReciprocal = 3518437209u;  // ceil(2^45 / 10000)
constexpr int kReciprocalShift = 45;
constexpr char kZero = char(0x80);

// Four pixels of each 16-byte half (the load of each half starts at its
// first pixel): R and G as 16-bit pairs, B with a zero partner.
KS_AVX2 inline __m256i WeightedSums(const BYTE* p, __m256i redGreenWeights, __m256i blueWeights) {
    const __m256i redGreen = _mm256_setr_epi8(0, kZero, 1, kZero, 3, kZero, 4, kZero, 6, kZero, 7, kZero, 9,
                                              kZero, 10, kZero, 0, kZero, 1, kZero, 3, kZero, 4, kZero, 6, kZero,
                                              7, kZero, 9, kZero, 10, kZero);
    const __m256i blue = _mm256_setr_epi8(2, kZero, kZero, kZero, 5, kZero, kZero, kZero, 8, kZero, kZero, kZero,
                                          11, kZero, kZero, kZero, 2, kZero, kZero, kZero, 5, kZero, kZero, kZero,
                                          8, kZero, kZero, kZero, 11, kZero, kZero, kZero);
    const __m256i v = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(p + 12),
                                          reinterpret_cast<const __m128i*>(p));
    return _mm256_add_epi32(_mm256_madd_epi16(_mm256_shuffle_epi8(v, redGreen), redGreenWeights),
                            _mm256_madd_epi16(_mm256_shuffle_epi8(v, blue), blueWeights));
}

// floor(sum / 10000) in every 32-bit lane.
KS_AVX2 inline __m256i DivideBy10000(__m256i sums) {
    const __m256i reciprocal = _mm256_set1_epi64x(kReciprocal);
    const __m256i even = _mm256_srli_epi64(_mm256_mul_epu32(sums, reciprocal), kReciprocalShift);
    const __m256i odd =
        _mm256_srli_epi64(_mm256_mul_epu32(_mm256_srli_epi64(sums, 32), reciprocal), kReciprocalShift);
    return _mm256_or_si256(even, _mm256_slli_epi64(odd, 32));
}

}  // namespace

KS_AVX2 uint64_t Avx2WeightedGrey(const BYTE* in, BYTE* out, uint64_t pixels, const DWORD weight[3]) {
    const __m256i redGreenWeights = _mm256_set1_epi32(int(weight[0] | (weight[1] << 16)));
    const __m256i blueWeights = _mm256_set1_epi32(int(weight[2]));
    const __m256i lowBytes = _mm256_set1_epi16(0x00FF);
    // After the packs the dwords hold pixels 0-3, 8-11, (again), 4-7, 12-15.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 0, 4, 1, 5);
    uint64_t i = 0;
    // The last of the four 16-byte loads ends 52 bytes after pixel i.
    for (; i + 18 <= pixels; i += 16) {
        const BYTE* p = in + 3 * i;
        const __m256i first = DivideBy10000(WeightedSums(p, redGreenWeights, blueWeights));
        const __m256i second = DivideBy10000(WeightedSums(p + 24, redGreenWeights, blueWeights));
        // Quotients stay below 2^16 for weights below 2^15; the grey is the
        // low byte.
        const __m256i words = _mm256_and_si256(_mm256_packus_epi32(first, second), lowBytes);
        const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(words, words), order);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm256_castsi256_si128(bytes));
    }
    return i;
}

#endif
