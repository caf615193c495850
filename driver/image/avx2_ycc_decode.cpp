// AVX2 YCC decoding without gamma: R = clamp(Y + floor(c0 (Cr - 128) /
// 2000)), and likewise G and B (the floored quotient of the whole sum is Y
// plus the floored chroma term, and the clamp maps floor and truncation
// alike). The chroma terms are multiply-adds of 16-bit (Cr, Cb) pairs into
// 32-bit lanes; the floored division by 2000 takes the checked integer
// steps of YccShiftDivision (a shift by 4 and a 16-bit multiply-high) or,
// for coefficients where those are not exact, a shift by 4 and a
// single-precision product that is exact for these magnitudes; the sums
// with Y and the clamp are 16-bit lanes and a saturating pack.
#include "image/avx2_kernels.h"
#include "image/avx2_rgb_interleave.h"
#include "image/ycc_coefficients.h"
#include "image/ycc_shift_division.h"

#if KS_IMAGE_AVX2

namespace {

// The coefficients as 16-bit pairs for the multiply-adds of (Cr, Cb) pairs.
struct ChromaWeights {
    __m256i red, green, blue;
    __m256i bias[3], biasQuotient[3];  // of the integer steps, per channel
};

KS_AVX2 inline __m256i Pair(INT onCr, INT onCb) {
    return _mm256_set1_epi32(int((uint32_t(onCr) & 0xFFFF) | (uint32_t(onCb) << 16)));
}

KS_AVX2 inline ChromaWeights LoadWeights(const YccCoefficients& c, const YccShiftDivision& d) {
    ChromaWeights w{Pair(c.c0, 0), Pair(c.c2, c.c3), Pair(0, c.c5), {}, {}};
    for (int channel = 0; channel < 3; ++channel) {
        w.bias[channel] = _mm256_set1_epi16(static_cast<short>(d.wBias[channel]));
        w.biasQuotient[channel] = _mm256_set1_epi16(static_cast<short>(d.wBiasQuotient[channel]));
    }
    return w;
}

// floor(x / 2000) for |x| below 2^23. With q = floor(x / 16) = 125k + j
// (0 <= j < 125), (q + 0.5) / 125 lies at least 0.004 inside (k, k + 1);
// the product's rounding errors stay below 6e-4 for |q| < 2^19.
KS_AVX2 inline __m256i FloorDiv2000(__m256i x) {
    const __m256 sixteenths = _mm256_cvtepi32_ps(_mm256_srai_epi32(x, 4));
    const __m256 q = _mm256_mul_ps(_mm256_add_ps(sixteenths, _mm256_set1_ps(0.5f)), _mm256_set1_ps(1.0f / 125.0f));
    return _mm256_cvttps_epi32(_mm256_floor_ps(q));
}

struct Shifts {
    __m256i red, green, blue;  // sixteen 16-bit lanes each
};

// One channel's shifts of sixteen chroma pairs, given as the pairs of
// entries 0-3 and 8-11 (low) and 4-7 and 12-15 (high); the pack restores
// their order.
template <bool kExact>
KS_AVX2 inline __m256i ChannelShifts(const ChromaWeights& w, int channel, __m256i low, __m256i high,
                                     __m256i weights) {
    if (!kExact) {
        return _mm256_packs_epi32(FloorDiv2000(_mm256_madd_epi16(low, weights)),
                                  FloorDiv2000(_mm256_madd_epi16(high, weights)));
    }
    const __m256i sixteenths = _mm256_packs_epi32(_mm256_srai_epi32(_mm256_madd_epi16(low, weights), 4),
                                                  _mm256_srai_epi32(_mm256_madd_epi16(high, weights), 4));
    const __m256i product =
        _mm256_mulhi_epu16(_mm256_add_epi16(sixteenths, w.bias[channel]),
                           _mm256_set1_epi16(static_cast<short>(YccShiftDivision::kMultiplier)));
    return _mm256_sub_epi16(_mm256_srli_epi16(product, YccShiftDivision::kShift), w.biasQuotient[channel]);
}

// Sixteen chroma pairs, given as bytes in order.
template <bool kExact>
KS_AVX2 inline Shifts ChromaShifts(const ChromaWeights& w, __m128i crBytes, __m128i cbBytes) {
    const __m256i centre = _mm256_set1_epi16(128);
    const __m256i cr = _mm256_sub_epi16(_mm256_cvtepu8_epi16(crBytes), centre);
    const __m256i cb = _mm256_sub_epi16(_mm256_cvtepu8_epi16(cbBytes), centre);
    const __m256i low = _mm256_unpacklo_epi16(cr, cb);
    const __m256i high = _mm256_unpackhi_epi16(cr, cb);
    return {ChannelShifts<kExact>(w, 0, low, high, w.red), ChannelShifts<kExact>(w, 1, low, high, w.green),
            ChannelShifts<kExact>(w, 2, low, high, w.blue)};
}

// Two rows of sixteen 16-bit lanes clamped to 0..255: bytes of the first
// in the low half, of the second in the high half.
KS_AVX2 inline __m256i ClampedBytes(__m256i first, __m256i second) {
    return _mm256_permute4x64_epi64(_mm256_packus_epi16(first, second), 0xD8);
}

struct Interleave256 {
    __m256i mask[3][3];
};

KS_AVX2 inline Interleave256 LoadInterleave() {
    const RgbInterleaveMasks m = LoadRgbInterleaveMasks();
    Interleave256 w;
    for (unsigned c = 0; c < 3; ++c) {
        for (unsigned v = 0; v < 3; ++v) {
            w.mask[c][v] = _mm256_broadcastsi128_si256(m.mask[c][v]);
        }
    }
    return w;
}

// Thirty-two pixels of R, G and B bytes (pixels 0-15 in the low halves,
// 16-31 in the high) as 96 interleaved bytes.
KS_AVX2 inline __m256i Merge(const Interleave256& m, unsigned k, __m256i r, __m256i g, __m256i b) {
    return _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(r, m.mask[0][k]), _mm256_shuffle_epi8(g, m.mask[1][k])),
                           _mm256_shuffle_epi8(b, m.mask[2][k]));
}

KS_AVX2 inline void StoreRgb(const Interleave256& m, __m256i r, __m256i g, __m256i b, BYTE* out) {
    const __m256i v0 = Merge(m, 0, r, g, b);
    const __m256i v1 = Merge(m, 1, r, g, b);
    const __m256i v2 = Merge(m, 2, r, g, b);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_permute2x128_si256(v0, v1, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), _mm256_permute2x128_si256(v2, v0, 0x30));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 64), _mm256_permute2x128_si256(v1, v2, 0x31));
}

// Thirty-two pixels of one line: luma bytes (0-15 low, 16-31 high) and the
// shifts of pixels 0-15 and 16-31.
KS_AVX2 inline void StorePixels(const Interleave256& m, __m256i luma, const Shifts& first, const Shifts& second,
                                BYTE* out) {
    const __m256i y0 = _mm256_cvtepu8_epi16(_mm256_castsi256_si128(luma));
    const __m256i y1 = _mm256_cvtepu8_epi16(_mm256_extracti128_si256(luma, 1));
    StoreRgb(m, ClampedBytes(_mm256_add_epi16(y0, first.red), _mm256_add_epi16(y1, second.red)),
             ClampedBytes(_mm256_add_epi16(y0, first.green), _mm256_add_epi16(y1, second.green)),
             ClampedBytes(_mm256_add_epi16(y0, first.blue), _mm256_add_epi16(y1, second.blue)), out);
}

// Shuffle masks that pick given bytes out of 48 (three vectors).
struct Pick48 {
    BYTE mask[3][16];
};

Pick48 MakePick(const unsigned (&from)[16], unsigned count) {
    Pick48 p{};
    for (unsigned v = 0; v < 3; ++v) {
        for (unsigned i = 0; i < 16; ++i) {
            p.mask[v][i] = i < count && from[i] / 16 == v ? static_cast<BYTE>(from[i] % 16) : 0x80;
        }
    }
    return p;
}

// Eight 2x2 blocks: Y(line 0, pixel 0), Y(line 1, pixel 0), Y(line 0,
// pixel 1), Y(line 1, pixel 1), Cr, Cb.
struct Q9Picks {
    Pick48 luma0, luma1, cr, cb;
};

const Q9Picks& Picks() {
    static const Q9Picks picks = [] {
        unsigned luma0[16], luma1[16], cr[16] = {}, cb[16] = {};
        for (unsigned b = 0; b < 8; ++b) {
            luma0[2 * b] = 6 * b;
            luma0[2 * b + 1] = 6 * b + 2;
            luma1[2 * b] = 6 * b + 1;
            luma1[2 * b + 1] = 6 * b + 3;
            cr[b] = 6 * b + 4;
            cb[b] = 6 * b + 5;
        }
        return Q9Picks{MakePick(luma0, 16), MakePick(luma1, 16), MakePick(cr, 8), MakePick(cb, 8)};
    }();
    return picks;
}

// The picked bytes of two runs of eight blocks, one in each half.
KS_AVX2 inline __m256i Load16(const BYTE* p) {
    return _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

KS_AVX2 inline __m256i Pick(const Pick48& p, const __m256i (&in)[3]) {
    return _mm256_or_si256(
        _mm256_or_si256(_mm256_shuffle_epi8(in[0], Load16(p.mask[0])), _mm256_shuffle_epi8(in[1], Load16(p.mask[1]))),
        _mm256_shuffle_epi8(in[2], Load16(p.mask[2])));
}

// The first eight bytes of each half, as sixteen bytes.
KS_AVX2 inline __m128i LowEights(__m256i v) {
    return _mm256_castsi256_si128(_mm256_permute4x64_epi64(v, 0x08));
}

// Sixteen 16-bit lanes, each value twice: entries 0-7 (first) and 8-15
// (second) of the shifts.
KS_AVX2 inline void Twice(__m256i v, __m256i* first, __m256i* second) {
    const __m256i low = _mm256_unpacklo_epi16(v, v);   // 0-3 | 8-11
    const __m256i high = _mm256_unpackhi_epi16(v, v);  // 4-7 | 12-15
    *first = _mm256_permute2x128_si256(low, high, 0x20);
    *second = _mm256_permute2x128_si256(low, high, 0x31);
}

KS_AVX2 inline void Twice(const Shifts& s, Shifts* first, Shifts* second) {
    Twice(s.red, &first->red, &second->red);
    Twice(s.green, &first->green, &second->green);
    Twice(s.blue, &first->blue, &second->blue);
}

KS_AVX2 inline __m128i Load128(const BYTE* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

KS_AVX2 inline __m256i LoadHalves(const BYTE* low, const BYTE* high) {
    return _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(high), reinterpret_cast<const __m128i*>(low));
}

template <bool kExact>
KS_AVX2 uint64_t DecodeQ9Pair(const ChromaWeights& w, const BYTE* blocks, uint64_t pixels, BYTE* line0,
                              BYTE* line1) {
    const Interleave256 m = LoadInterleave();
    const Q9Picks& picks = Picks();
    uint64_t x = 0;
    // Thirty-two pixels of each line are sixteen blocks, 96 bytes, taken as
    // two runs of eight.
    for (; x + 32 <= pixels; x += 32) {
        const BYTE* p = blocks + 3 * x;
        const __m256i in[3] = {LoadHalves(p, p + 48), LoadHalves(p + 16, p + 64), LoadHalves(p + 32, p + 80)};
        const Shifts s = ChromaShifts<kExact>(w, LowEights(Pick(picks.cr, in)), LowEights(Pick(picks.cb, in)));
        Shifts first;
        Shifts second;
        Twice(s, &first, &second);
        StorePixels(m, Pick(picks.luma0, in), first, second, line0 + 3 * x);
        StorePixels(m, Pick(picks.luma1, in), first, second, line1 + 3 * x);
    }
    return x;
}

template <bool kExact>
KS_AVX2 uint64_t DecodePlanePair(const ChromaWeights& w, const BYTE* luma0, const BYTE* luma1, const BYTE* cb,
                                 const BYTE* cr, uint64_t pixels, BYTE* out0, BYTE* out1) {
    const Interleave256 m = LoadInterleave();
    uint64_t x = 0;
    for (; x + 32 <= pixels; x += 32) {
        const Shifts first = ChromaShifts<kExact>(w, Load128(cr + x), Load128(cb + x));
        const Shifts second = ChromaShifts<kExact>(w, Load128(cr + x + 16), Load128(cb + x + 16));
        StorePixels(m, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(luma0 + x)), first, second, out0 + 3 * x);
        StorePixels(m, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(luma1 + x)), first, second, out1 + 3 * x);
    }
    return x;
}

}  // namespace

KS_AVX2 uint64_t Avx2DecodeQ9Pair(const YccCoefficients& c, const YccShiftDivision& division, const BYTE* blocks,
                                  uint64_t pixels, BYTE* line0, BYTE* line1) {
    const ChromaWeights w = LoadWeights(c, division);
    return division.bExact ? DecodeQ9Pair<true>(w, blocks, pixels, line0, line1)
                           : DecodeQ9Pair<false>(w, blocks, pixels, line0, line1);
}

KS_AVX2 uint64_t Avx2DecodePlanePair(const YccCoefficients& c, const YccShiftDivision& division, const BYTE* luma0,
                                     const BYTE* luma1, const BYTE* cb, const BYTE* cr, uint64_t pixels, BYTE* out0,
                                     BYTE* out1) {
    const ChromaWeights w = LoadWeights(c, division);
    return division.bExact ? DecodePlanePair<true>(w, luma0, luma1, cb, cr, pixels, out0, out1)
                           : DecodePlanePair<false>(w, luma0, luma1, cb, cr, pixels, out0, out1);
}

#endif
