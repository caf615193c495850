// AVX2 one-bit thresholding: 32 pixels a compare. The pixels of every
// 8-pixel group are first reversed within the group, so that the compare
// mask's bit order (lane 0 lowest) comes out most significant bit first in
// each byte, and the mask's four bytes are the four output bytes in order.
#include "image/avx2_kernels.h"
#include "image/avx2_target.h"

#include <cstring>

#if KS_IMAGE_AVX2

namespace {

KS_AVX2 inline __m256i ReverseEights() {
    return _mm256_setr_epi8(7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13,
                            12, 11, 10, 9, 8);
}

// 0xFF lanes where the value is at most the threshold (the pixel is black).
KS_AVX2 inline uint32_t BlackMask(__m256i values, __m256i thresholds, __m256i reverse) {
    const __m256i v = _mm256_shuffle_epi8(values, reverse);
    return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_min_epu8(v, thresholds), v)));
}

}  // namespace

KS_AVX2 uint64_t Avx2BlackBits(const BYTE* in, const BYTE* thresholds, BYTE* out, uint64_t pixels) {
    const __m256i reverse = ReverseEights();
    uint64_t eight;
    std::memcpy(&eight, thresholds, sizeof eight);
    // The thresholds in the reversed lane order, like the values.
    const __m256i t = _mm256_shuffle_epi8(_mm256_set1_epi64x(static_cast<long long>(eight)), reverse);
    uint64_t x = 0;
    for (; x + 64 <= pixels; x += 64) {
        const uint64_t low = BlackMask(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + x)), t, reverse);
        const uint64_t high = BlackMask(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + x + 32)), t, reverse);
        const uint64_t bits = low | high << 32;
        std::memcpy(out + x / 8, &bits, sizeof bits);
    }
    for (; x + 32 <= pixels; x += 32) {
        const uint32_t bits = BlackMask(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + x)), t, reverse);
        std::memcpy(out + x / 8, &bits, sizeof bits);
    }
    return x;
}

#endif
