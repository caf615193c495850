// AVX2 HorizontalMirror: byte shuffles reverse the pixels of a vector.
#include "image/avx2_kernels.h"
#include "image/avx2_target.h"

#if KS_IMAGE_AVX2

// Thirty-two one-byte pixels at a time: reverse each 16-byte half, then swap
// the halves. The source is read forward (read backward, the loads wait on
// memory that the prefetcher does not bring in time) and the output written
// backward, so the portable loop finishes with the middle pixels.
KS_AVX2 uint64_t Avx2MirrorGreyPixels(const BYTE* in, BYTE* out, uint64_t pixels) {
    const __m256i reverse = _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12,
                                             11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    uint64_t s = 0;
    for (; s + 32 <= pixels; s += 32) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + s));
        const __m256i r = _mm256_permute4x64_epi64(_mm256_shuffle_epi8(v, reverse), 0x4E);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + pixels - s - 32), r);
    }
    return s;
}

// Five colour pixels a time, read forward and written backward. The load
// starts one byte before source pixel s and the store one byte before the
// five output pixels; that leading byte lands on the output of source pixel
// s + 5, which the next step writes. So pixel s needs s >= 1 and an output
// pixel before the five (s + 6 <= pixels).
KS_AVX2 uint64_t Avx2MirrorColourPixels(const BYTE* in, BYTE* out, uint64_t pixels, uint64_t first) {
    // Output byte 1 + 3m + b takes input byte 1 + 3(4 - m) + b.
    const __m128i reverse = _mm_setr_epi8(0, 13, 14, 15, 10, 11, 12, 7, 8, 9, 4, 5, 6, 1, 2, 3);
    uint64_t s = first;
    if (s == 0) {
        return 0;
    }
    for (; s + 6 <= pixels; s += 5) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * s - 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * (pixels - 5 - s) - 1), _mm_shuffle_epi8(v, reverse));
    }
    return s;
}

#endif
