// AVX2 run of a planned byte gather: per 16 output bytes, one load, shuffle
// and merge per window.
#include "image/avx2_kernels.h"
#include "image/avx2_shuffle_plan.h"

#if KS_IMAGE_AVX2

KS_AVX2 uint64_t Avx2RunShufflePlan(const ShufflePlan& plan, const BYTE* raw, BYTE* out) {
    const uint64_t groups = plan.Groups();
    for (uint64_t g = 0; g < groups; ++g) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * g), Avx2ShufflePlanGroup(plan, g, raw));
    }
    return 16 * groups;
}

#endif
