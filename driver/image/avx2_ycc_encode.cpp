// AVX2 2x2 YCC encoding. Eight pixels of both lines of a pair (four blocks)
// are first worked out in single precision with fused multiply-adds
// (YccEncodeForms; the processor must have FMA). A pixel of a line whose
// values are not all decisive there is taken from the table of greys when it
// is grey, or else worked out again in double precision with the operations
// of the portable loop in the same order (compiled without FMA, so that no
// fused multiply-add is formed). Without the single-precision steps every
// group is done in double precision; there the chroma division is first
// done as a multiplication by the reciprocal; its truncation is taken
// when no value within 1e-6 of the product truncates differently, which
// bounds the few 1e-12 by which the two can differ; otherwise the vector is
// divided.
#include "image/avx2_kernels.h"
#include "image/avx2_target.h"
#include "image/ycc_encode_forms.h"

#include <cstring>

#if KS_IMAGE_AVX2

namespace {

constexpr char Z = char(0x80);

struct EncodeWeights {
    __m256d red, green, blue;
    __m256d redDivisor, blueDivisor;
    __m256d redReciprocal, blueReciprocal;
};

// trunc(x / divisor + 128) in four lanes.
KS_AVX2 inline __m128i Chroma(__m256d x, __m256d divisor, __m256d reciprocal) {
    const __m256d centre = _mm256_set1_pd(128.0);
    const __m256d margin = _mm256_set1_pd(1e-6);
    const __m256d near = _mm256_add_pd(_mm256_mul_pd(x, reciprocal), centre);
    constexpr int kTowardZero = _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC;
    const __m256d below = _mm256_round_pd(_mm256_sub_pd(near, margin), kTowardZero);
    const __m256d above = _mm256_round_pd(_mm256_add_pd(near, margin), kTowardZero);
    if (_mm256_movemask_pd(_mm256_cmp_pd(below, above, _CMP_EQ_OQ)) == 0xF) {
        return _mm256_cvttpd_epi32(below);
    }
    return _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_div_pd(x, divisor), centre));
}

struct Encoded {
    __m128i y, cr, cb;  // four 32-bit lanes each
};

// Four pixels whose R, G and B bytes are picked out of `bytes` as 32-bit
// lanes.
KS_AVX2 inline Encoded EncodePixels(const EncodeWeights& w, __m128i bytes, __m128i pickRed, __m128i pickGreen,
                                    __m128i pickBlue) {
    const __m256d r = _mm256_cvtepi32_pd(_mm_shuffle_epi8(bytes, pickRed));
    const __m256d g = _mm256_cvtepi32_pd(_mm_shuffle_epi8(bytes, pickGreen));
    const __m256d b = _mm256_cvtepi32_pd(_mm_shuffle_epi8(bytes, pickBlue));
    const __m256d y =
        _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(w.red, r), _mm256_mul_pd(w.green, g)), _mm256_mul_pd(w.blue, b));
    const __m256d clamped = _mm256_min_pd(_mm256_max_pd(y, _mm256_setzero_pd()), _mm256_set1_pd(255.0));
    return {_mm256_cvttpd_epi32(clamped), Chroma(_mm256_sub_pd(r, y), w.redDivisor, w.redReciprocal),
            Chroma(_mm256_sub_pd(b, y), w.blueDivisor, w.blueReciprocal)};
}

// Eight pixels of a line from 24 bytes: pixels 0-3 from the load at byte 0,
// 4-7 from the load at byte 8.
struct LineEight {
    Encoded first, second;
};

KS_AVX2 inline Encoded EncodeFirstFour(const EncodeWeights& w, const BYTE* p) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return EncodePixels(w, low, _mm_setr_epi8(0, Z, Z, Z, 3, Z, Z, Z, 6, Z, Z, Z, 9, Z, Z, Z),
                        _mm_setr_epi8(1, Z, Z, Z, 4, Z, Z, Z, 7, Z, Z, Z, 10, Z, Z, Z),
                        _mm_setr_epi8(2, Z, Z, Z, 5, Z, Z, Z, 8, Z, Z, Z, 11, Z, Z, Z));
}

KS_AVX2 inline Encoded EncodeSecondFour(const EncodeWeights& w, const BYTE* p) {
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
    return EncodePixels(w, high, _mm_setr_epi8(4, Z, Z, Z, 7, Z, Z, Z, 10, Z, Z, Z, 13, Z, Z, Z),
                        _mm_setr_epi8(5, Z, Z, Z, 8, Z, Z, Z, 11, Z, Z, Z, 14, Z, Z, Z),
                        _mm_setr_epi8(6, Z, Z, Z, 9, Z, Z, Z, 12, Z, Z, Z, 15, Z, Z, Z));
}

KS_AVX2 inline LineEight EncodeEight(const EncodeWeights& w, const BYTE* p) {
    return {EncodeFirstFour(w, p), EncodeSecondFour(w, p)};
}

// The four blocks' chroma: the sums of their four pixels over 4, truncated.
KS_AVX2 inline __m128i BlockMean(__m128i line0First, __m128i line0Second, __m128i line1First, __m128i line1Second) {
    const __m128i sum =
        _mm_hadd_epi32(_mm_add_epi32(line0First, line1First), _mm_add_epi32(line0Second, line1Second));
    const __m128i towardZero = _mm_and_si128(_mm_srai_epi32(sum, 31), _mm_set1_epi32(3));
    return _mm_srai_epi32(_mm_add_epi32(sum, towardZero), 2);
}

// Eight 32-bit lanes (0..255) as eight bytes in order.
KS_AVX2 inline __m128i LumaBytes(__m128i first, __m128i second) {
    const __m128i words = _mm_packs_epi32(first, second);
    return _mm_packus_epi16(words, words);
}

// Four blocks (eight pixels of both lines) in double precision, 24 bytes.
KS_AVX2 inline void EncodeGroupInDouble(const EncodeWeights& w, const BYTE* line0, const BYTE* line1, BYTE* out) {
    const __m128i lowByte = _mm_set1_epi32(0xFF);
    const LineEight a = EncodeEight(w, line0);
    const LineEight b = EncodeEight(w, line1);
    // Y(line 0, pixel 0), Y(line 1, pixel 0), Y(line 0, pixel 1), ...
    const __m128i luma = _mm_unpacklo_epi8(LumaBytes(a.first.y, a.second.y), LumaBytes(b.first.y, b.second.y));
    const __m128i cr = _mm_and_si128(BlockMean(a.first.cr, a.second.cr, b.first.cr, b.second.cr), lowByte);
    const __m128i cb = _mm_and_si128(BlockMean(a.first.cb, a.second.cb, b.first.cb, b.second.cb), lowByte);
    const __m128i words = _mm_packus_epi32(cr, cb);
    const __m128i chroma = _mm_packus_epi16(words, words);  // Cr 0-3, Cb 0-3
    const __m128i first =
        _mm_or_si128(_mm_shuffle_epi8(luma, _mm_setr_epi8(0, 1, 2, 3, Z, Z, 4, 5, 6, 7, Z, Z, 8, 9, 10, 11)),
                     _mm_shuffle_epi8(chroma, _mm_setr_epi8(Z, Z, Z, Z, 0, 4, Z, Z, Z, Z, 1, 5, Z, Z, Z, Z)));
    const __m128i second =
        _mm_or_si128(_mm_shuffle_epi8(luma, _mm_setr_epi8(Z, Z, 12, 13, 14, 15, Z, Z, Z, Z, Z, Z, Z, Z, Z, Z)),
                     _mm_shuffle_epi8(chroma, _mm_setr_epi8(2, 6, Z, Z, Z, Z, 3, 7, Z, Z, Z, Z, Z, Z, Z, Z)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), first);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 16), second);
}

// The single-precision steps as vectors. The luma weights come scaled by
// kScale and the chroma factors divided by it (both exact, a power of two),
// so that Y is scaled as it is formed and R - Y, formed from the scaled
// values, meets a factor of the same product.
struct FormVectors {
    __m256 scaledLuma[3];
    __m256 chromaFactor[2];
    __m256 chromaOffset, scale;
    __m256i window, twiceWindow, fraction;
    __m256i lumaLowest, lumaHighest;  // scaled Y that stand for 0 and 255
    __m256i pick[3];                  // R, G, B bytes of pixels 0-3 | 4-7 as 32-bit lanes
};

KS_AVX2 inline FormVectors LoadForms(const YccEncodeForms& f) {
    FormVectors v{};
    const float scale = static_cast<float>(YccEncodeForms::kScale);
    for (int c = 0; c < 3; ++c) {
        v.scaledLuma[c] = _mm256_set1_ps(f.fLuma[c] * scale);
    }
    v.chromaFactor[0] = _mm256_set1_ps(f.fChromaFactor[0] / scale);
    v.chromaFactor[1] = _mm256_set1_ps(f.fChromaFactor[1] / scale);
    v.chromaOffset = _mm256_set1_ps(f.fChromaOffset);
    v.scale = _mm256_set1_ps(scale);
    v.window = _mm256_set1_epi32(f.nWindow);
    v.twiceWindow = _mm256_set1_epi32(2 * f.nWindow);
    v.fraction = _mm256_set1_epi32(YccEncodeForms::kScale - 1);
    v.lumaLowest = v.window;
    v.lumaHighest = _mm256_set1_epi32(255 * YccEncodeForms::kScale + f.nWindow);
    const __m256i one = _mm256_set1_epi32(1);
    v.pick[0] = _mm256_setr_epi8(0, Z, Z, Z, 3, Z, Z, Z, 6, Z, Z, Z, 9, Z, Z, Z, 4, Z, Z, Z, 7, Z, Z, Z, 10, Z, Z, Z,
                                 13, Z, Z, Z);
    v.pick[1] = _mm256_add_epi32(v.pick[0], one);
    v.pick[2] = _mm256_add_epi32(v.pick[1], one);
    return v;
}

// (w + window) mod scale: below twice the window exactly when w lies within
// the window of a multiple of the scale.
KS_AVX2 inline __m256i Offcut(const FormVectors& v, __m256i w) {
    return _mm256_and_si256(_mm256_add_epi32(w, v.window), v.fraction);
}

struct LineForms {
    __m256i y, cr, cb;  // truncated values, eight 32-bit lanes
    __m256i offcut;     // the smallest of the three values' offcuts
};

// Eight pixels of a line from 24 bytes: pixels 0-3 from bytes 0-11 in the
// low half, 4-7 from bytes 12-23 (loaded from byte 8) in the high half.
// Fused multiply-adds round once where a product and a sum would round
// twice, so the set-up's bound holds for them as well.
KS_AVX2_FMA inline LineForms FormsOfEight(const FormVectors& v, const BYTE* p) {
    const __m256i bytes = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(p + 8),
                                              reinterpret_cast<const __m128i*>(p));
    const __m256 r = _mm256_cvtepi32_ps(_mm256_shuffle_epi8(bytes, v.pick[0]));
    const __m256 g = _mm256_cvtepi32_ps(_mm256_shuffle_epi8(bytes, v.pick[1]));
    const __m256 b = _mm256_cvtepi32_ps(_mm256_shuffle_epi8(bytes, v.pick[2]));
    const __m256 luma = _mm256_fmadd_ps(v.scaledLuma[2], b,
                                        _mm256_fmadd_ps(v.scaledLuma[1], g, _mm256_mul_ps(v.scaledLuma[0], r)));
    // Scaled Y below the window is a Y below 1 and above 255 + window one of
    // at least 255: both are decided by the clamp.
    const __m256i y = _mm256_min_epi32(_mm256_max_epi32(_mm256_cvtps_epi32(luma), v.lumaLowest), v.lumaHighest);
    const __m256i cr = _mm256_cvtps_epi32(
        _mm256_fmadd_ps(_mm256_fmsub_ps(r, v.scale, luma), v.chromaFactor[0], v.chromaOffset));
    const __m256i cb = _mm256_cvtps_epi32(
        _mm256_fmadd_ps(_mm256_fmsub_ps(b, v.scale, luma), v.chromaFactor[1], v.chromaOffset));
    const __m256i offcut = _mm256_min_epi32(_mm256_min_epi32(Offcut(v, y), Offcut(v, cr)), Offcut(v, cb));
    constexpr int s = YccEncodeForms::kScaleBits;
    return {_mm256_srai_epi32(y, s), _mm256_srai_epi32(cr, s), _mm256_srai_epi32(cb, s), offcut};
}

// The weights and divisors of the portable loop, for single pixels, and
// the table of greys.
struct ExactWeights {
    double kr, kg, kb;
    double redDivisor, blueDivisor;
    const int32_t* grey;  // null when not usable
};

// A line's eight values while they are settled: Y, Cr, Cb.
struct SettleValues {
    alignas(32) int32_t lane[3][8];
};

// The grey pixels of a line's eight from the table: all of them, since the
// table holds the portable loop's values. The lanes left undecided are
// returned.
KS_AVX2 inline int TakeGreys(const ExactWeights& e, const BYTE* p, int undecided, SettleValues* values) {
    if (e.grey == nullptr) {
        return undecided;
    }
    const __m256i bytes = _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(p + 8),
                                              reinterpret_cast<const __m128i*>(p));
    const __m256i pickRed = _mm256_setr_epi8(0, Z, Z, Z, 3, Z, Z, Z, 6, Z, Z, Z, 9, Z, Z, Z, 4, Z, Z, Z, 7, Z, Z, Z, 10,
                                             Z, Z, Z, 13, Z, Z, Z);
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i r = _mm256_shuffle_epi8(bytes, pickRed);
    const __m256i g = _mm256_shuffle_epi8(bytes, _mm256_add_epi32(pickRed, one));
    const __m256i b = _mm256_shuffle_epi8(bytes, _mm256_add_epi32(pickRed, _mm256_add_epi32(one, one)));
    const __m256i grey = _mm256_and_si256(_mm256_cmpeq_epi32(r, g), _mm256_cmpeq_epi32(g, b));
    const int greyLanes = _mm256_movemask_ps(_mm256_castsi256_ps(grey));
    if ((greyLanes & undecided) == 0) {
        return undecided;
    }
    const __m256i packed = _mm256_mask_i32gather_epi32(_mm256_setzero_si256(), e.grey, r, grey, 4);
    const __m256i low = _mm256_set1_epi32(0xFF);
    const __m256i fromTable[3] = {_mm256_and_si256(packed, low), _mm256_and_si256(_mm256_srli_epi32(packed, 8), low),
                                  _mm256_srli_epi32(packed, 16)};
    for (int k = 0; k < 3; ++k) {
        __m256i* to = reinterpret_cast<__m256i*>(values->lane[k]);
        _mm256_store_si256(to, _mm256_blendv_epi8(_mm256_load_si256(to), fromTable[k], grey));
    }
    return undecided & ~greyLanes;
}

// The undecided pixels of a line's eight again: greys from the table, the
// rest one by one in double precision with the operations of the portable
// loop in the same order. Kept out of line and compiled without FMA, so
// that its products and sums stay those of the portable loop.
KS_AVX2 __attribute__((noinline)) void SettleLanes(const ExactWeights& e, const BYTE* p, int undecided,
                                                  SettleValues* values) {
    undecided = TakeGreys(e, p, undecided, values);
    for (unsigned left = static_cast<unsigned>(undecided); left != 0; left &= left - 1) {
        const int lane = __builtin_ctz(left);
        const BYTE* rgb = p + 3 * lane;
        const double luma = e.kr * rgb[0] + e.kg * rgb[1] + e.kb * rgb[2];
        values->lane[0][lane] = static_cast<int32_t>(luma < 0.0 ? 0.0 : (luma > 255.0 ? 255.0 : luma));
        values->lane[1][lane] = static_cast<int32_t>((rgb[0] - luma) / e.redDivisor + 128);
        values->lane[2][lane] = static_cast<int32_t>((rgb[2] - luma) / e.blueDivisor + 128);
    }
}

KS_AVX2_FMA inline void Settle(const FormVectors& v, const ExactWeights& e, const BYTE* p, LineForms* f) {
    const int undecided = _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(v.twiceWindow, f->offcut)));
    if (undecided == 0) {
        return;
    }
    SettleValues values;
    __m256i* lanes[3] = {&f->y, &f->cr, &f->cb};
    for (int k = 0; k < 3; ++k) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(values.lane[k]), *lanes[k]);
    }
    SettleLanes(e, p, undecided, &values);
    for (int k = 0; k < 3; ++k) {
        *lanes[k] = _mm256_load_si256(reinterpret_cast<const __m256i*>(values.lane[k]));
    }
}

// Four blocks from the single-precision values of both lines, lines with an
// undecided value taken in double precision.
KS_AVX2_FMA inline void EncodeGroupInSingle(const FormVectors& v, const ExactWeights& w, const BYTE* line0,
                                        const BYTE* line1, BYTE* out) {
    LineForms a = FormsOfEight(v, line0);
    LineForms b = FormsOfEight(v, line1);
    Settle(v, w, line0, &a);
    Settle(v, w, line1, &b);
    // Per half: sums of pixels 0+1 and 2+3 of both lines, Cr then Cb.
    const __m256i sums = _mm256_hadd_epi32(_mm256_add_epi32(a.cr, b.cr), _mm256_add_epi32(a.cb, b.cb));
    const __m256i means = _mm256_srli_epi32(sums, 2);
    // Per half: Y of line 0 (4), Y of line 1 (4), Cr, Cr, Cb, Cb.
    const __m256i bytes =
        _mm256_packus_epi16(_mm256_packs_epi32(a.y, b.y), _mm256_packs_epi32(means, means));
    const __m256i order = _mm256_setr_epi8(0, 4, 1, 5, 8, 10, 2, 6, 3, 7, 9, 11, Z, Z, Z, Z, 0, 4, 1, 5, 8, 10, 2, 6,
                                           3, 7, 9, 11, Z, Z, Z, Z);
    const __m256i blocks = _mm256_shuffle_epi8(bytes, order);
    const __m128i high = _mm256_extracti128_si256(blocks, 1);
    // The low half's four spare bytes are overwritten by the high half.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(blocks));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 12), high);
    const int32_t last = _mm_extract_epi32(high, 2);
    std::memcpy(out + 20, &last, sizeof last);
}

// The single-precision steps over a pair of lines.
KS_AVX2_FMA uint64_t EncodeInSingle(const FormVectors& v, const ExactWeights& w, const BYTE* line0,
                                    const BYTE* line1, uint64_t pixels, BYTE* out) {
    uint64_t x = 0;
    for (; x + 8 <= pixels; x += 8, out += 24) {
        EncodeGroupInSingle(v, w, line0 + 3 * x, line1 + 3 * x, out);
    }
    return x;
}

bool ProcessorHasFma() {
    static const bool has = __builtin_cpu_supports("fma");
    return has;
}

}  // namespace

KS_AVX2 uint64_t Avx2EncodeQ9Pair(double kr, double kg, double kb, double redDivisor, double blueDivisor,
                                  const YccEncodeForms& forms, const BYTE* line0, const BYTE* line1, uint64_t pixels,
                                  BYTE* out) {
    if (forms.bUsable && ProcessorHasFma()) {
        return EncodeInSingle(LoadForms(forms), ExactWeights{kr, kg, kb, redDivisor, blueDivisor, forms.bGreyTable ? forms.nGrey : nullptr}, line0, line1,
                              pixels, out);
    }
    const EncodeWeights w{_mm256_set1_pd(kr),           _mm256_set1_pd(kg),
                          _mm256_set1_pd(kb),           _mm256_set1_pd(redDivisor),
                          _mm256_set1_pd(blueDivisor),  _mm256_set1_pd(1.0 / redDivisor),
                          _mm256_set1_pd(1.0 / blueDivisor)};
    // Without the single-precision steps every group is done in double
    // precision.
    uint64_t x = 0;
    for (; x + 8 <= pixels; x += 8, out += 24) {
        EncodeGroupInDouble(w, line0 + 3 * x, line1 + 3 * x, out);
    }
    return x;
}

#endif
