// AVX2 colour orders of the KH10 section packing and the grey channel pick:
// sixteen pixels of three planes become 48 interleaved bytes (and back)
// through byte shuffles, one per plane and vector.
#include "image/avx2_kernels.h"
#include "image/avx2_rgb_interleave.h"
#include "image/avx2_target.h"

#if KS_IMAGE_AVX2

namespace {

constexpr BYTE kZeroLane = 0x80;  // a shuffle index that yields 0

// [plane][vector of 16 interleaved bytes]: which byte of the other side each
// lane takes, or kZeroLane.
struct ColourOrderMasks {
    BYTE toPixels[3][3][16];
    BYTE toPlanes[3][3][16];
};

ColourOrderMasks MakeMasks() {
    ColourOrderMasks m{};
    for (unsigned c = 0; c < 3; ++c) {
        for (unsigned v = 0; v < 3; ++v) {
            for (unsigned i = 0; i < 16; ++i) {
                const unsigned o = 16 * v + i;  // interleaved byte
                m.toPixels[c][v][i] = o % 3 == c ? static_cast<BYTE>(o / 3) : kZeroLane;
                const unsigned from = 3 * i + c;  // interleaved byte of plane c's sample i
                m.toPlanes[c][v][i] = from / 16 == v ? static_cast<BYTE>(from % 16) : kZeroLane;
            }
        }
    }
    return m;
}

const ColourOrderMasks& Masks() {
    static const ColourOrderMasks m = MakeMasks();
    return m;
}

KS_AVX2 inline __m128i Load(const BYTE* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

KS_AVX2 inline void Store(BYTE* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

}  // namespace

const BYTE (&RgbInterleaveMaskBytes())[3][3][16] {
    return Masks().toPixels;
}

const BYTE (&RgbDeinterleaveMaskBytes())[3][3][16] {
    return Masks().toPlanes;
}

KS_AVX2 uint64_t Avx2InterleavePlanes(const BYTE* red, const BYTE* green, const BYTE* blue, BYTE* out,
                                      uint64_t pixels) {
    const RgbInterleaveMasks masks = LoadRgbInterleaveMasks();
    uint64_t x = 0;
    for (; x + 16 <= pixels; x += 16) {
        StoreInterleavedRgb(masks, Load(red + x), Load(green + x), Load(blue + x), out + 3 * x);
    }
    return x;
}

// Sixteen bytes of each stream from 64: every 16 bytes sorted by stream
// (four bytes each), then a 4 x 4 transpose of those dwords.
KS_AVX2 uint64_t Avx2SplitFourWays(const BYTE* in, BYTE* out, uint64_t count) {
    const __m128i byStream = _mm_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    uint64_t x = 0;
    for (; x + 16 <= count; x += 16) {
        const __m128i v0 = _mm_shuffle_epi8(Load(in + 4 * x), byStream);
        const __m128i v1 = _mm_shuffle_epi8(Load(in + 4 * x + 16), byStream);
        const __m128i v2 = _mm_shuffle_epi8(Load(in + 4 * x + 32), byStream);
        const __m128i v3 = _mm_shuffle_epi8(Load(in + 4 * x + 48), byStream);
        const __m128i s01low = _mm_unpacklo_epi32(v0, v1);   // s0 of v0, v1; s1 of v0, v1
        const __m128i s01high = _mm_unpacklo_epi32(v2, v3);  // the same of v2, v3
        const __m128i s23low = _mm_unpackhi_epi32(v0, v1);
        const __m128i s23high = _mm_unpackhi_epi32(v2, v3);
        Store(out + x, _mm_unpacklo_epi64(s01low, s01high));
        Store(out + count + x, _mm_unpackhi_epi64(s01low, s01high));
        Store(out + 2 * count + x, _mm_unpacklo_epi64(s23low, s23high));
        Store(out + 3 * count + x, _mm_unpackhi_epi64(s23low, s23high));
    }
    return x;
}

KS_AVX2 uint64_t Avx2PickChannel(const BYTE* in, BYTE* out, uint64_t pixels, unsigned channel) {
    const ColourOrderMasks& m = Masks();
    const __m128i mask[3] = {Load(m.toPlanes[channel][0]), Load(m.toPlanes[channel][1]),
                             Load(m.toPlanes[channel][2])};
    uint64_t x = 0;
    for (; x + 16 <= pixels; x += 16) {
        const __m128i plane = _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(Load(in + 3 * x), mask[0]),
                                                        _mm_shuffle_epi8(Load(in + 3 * x + 16), mask[1])),
                                           _mm_shuffle_epi8(Load(in + 3 * x + 32), mask[2]));
        Store(out + x, plane);
    }
    return x;
}

#endif
