// One 16-byte group of a planned byte gather, for AVX2 kernels that use the
// bytes at once.
#ifndef KS_AVX2_SHUFFLE_PLAN_H
#define KS_AVX2_SHUFFLE_PLAN_H

#include "image/avx2_target.h"
#include "image/shuffle_plan.h"

#if KS_IMAGE_AVX2

KS_AVX2 inline __m128i Avx2ShufflePlanGroup(const ShufflePlan& plan, uint64_t group, const BYTE* raw) {
    const unsigned windows = plan.Windows();
    const uint32_t* starts = plan.Starts() + group * windows;
    const BYTE* masks = plan.Masks() + group * windows * 16;
    __m128i merged = _mm_setzero_si128();
    for (unsigned w = 0; w < windows; ++w) {
        const __m128i window = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw + starts[w]));
        const __m128i mask = _mm_loadu_si128(reinterpret_cast<const __m128i*>(masks + 16 * w));
        merged = _mm_or_si128(merged, _mm_shuffle_epi8(window, mask));
    }
    return merged;
}

#endif

#endif
