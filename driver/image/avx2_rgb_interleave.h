// Sixteen pixels of three 16-byte planes (R, G, B) stored as 48 interleaved
// bytes: one byte shuffle per plane and output vector. Shared by the AVX2
// kernels that produce planes first.
#ifndef KS_AVX2_RGB_INTERLEAVE_H
#define KS_AVX2_RGB_INTERLEAVE_H

#include "image/avx2_target.h"
#include "ks_base_types.h"

#if KS_IMAGE_AVX2

// [plane][output vector][lane]: the plane's byte that the lane takes, or
// 0x80 (zero) when the lane belongs to another plane.
const BYTE (&RgbInterleaveMaskBytes())[3][3][16];
// The reverse: [plane][input vector][lane], which byte of the input vector
// lane i of the plane takes, or 0x80.
const BYTE (&RgbDeinterleaveMaskBytes())[3][3][16];

struct RgbInterleaveMasks {
    __m128i mask[3][3];
};

KS_AVX2 inline RgbInterleaveMasks LoadRgbInterleaveMasks() {
    RgbInterleaveMasks m;
    const BYTE(&bytes)[3][3][16] = RgbInterleaveMaskBytes();
    for (unsigned c = 0; c < 3; ++c) {
        for (unsigned v = 0; v < 3; ++v) {
            m.mask[c][v] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes[c][v]));
        }
    }
    return m;
}

KS_AVX2 inline void StoreInterleavedRgb(const RgbInterleaveMasks& m, __m128i r, __m128i g, __m128i b, BYTE* out) {
    for (unsigned v = 0; v < 3; ++v) {
        const __m128i merged = _mm_or_si128(
            _mm_or_si128(_mm_shuffle_epi8(r, m.mask[0][v]), _mm_shuffle_epi8(g, m.mask[1][v])),
            _mm_shuffle_epi8(b, m.mask[2][v]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * v), merged);
    }
}

#endif

#endif
