// Vector 2x2 YCC encoding of a pair of lines.
//
// A step takes a vector of bytes of each of R, G and B of both lines, and
// works on them as 32-bit lanes: byte k of lane j is pixel 4j + k, so the
// four sets k = 0..3 of values are taken apart and put back together with
// shifts and masks inside each lane, the same on every instruction set.
// Pixels 4j and 4j + 1 make one block, 4j + 2 and 4j + 3 the next, so lane
// j of the output is twelve bytes: three 32-bit words stored interleaved.
//
// Each pixel's values are first worked out in single precision
// (YccEncodeForms). Its multiply-adds are fused on some instruction sets and
// not on others: the set-up's error bound holds for both, so the values it
// finds decisive are the same. A pixel whose values are not all decisive is
// taken from the table of greys when it is grey, or else worked out again in
// double precision as the portable loop does it, outside the vector code.
// Weights without usable single-precision steps take double precision
// throughout, with the portable loop's operations in its order.
//
// On AVX2 a step is eight pixels of each line instead, one vector of
// 32-bit lanes per line (see EncodePairsOfEight).
//
// Compiled once per instruction set by Highway's foreach_target, which
// includes this file again for each.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "image/vector/hwy_ycc_encode.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include "image/vector/vector_kernels.h"
#include "image/ycc/ycc_encode_forms.h"

HWY_BEFORE_NAMESPACE();
namespace ks_image {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128

using D32 = hn::ScalableTag<int32_t>;
using DU32 = hn::RebindToUnsigned<D32>;
using DF = hn::RebindToFloat<D32>;
using D8 = hn::Repartition<uint8_t, D32>;
using V32 = hn::Vec<D32>;
using VU32 = hn::Vec<DU32>;
using VF = hn::Vec<DF>;
using M32 = hn::Mask<D32>;

#if HWY_ARCH_X86
// The processor's own rounding conversion: every value here lies far inside
// the 32-bit range, where Highway's correction of overflowing lanes would
// only cost time.
HWY_INLINE hn::Vec128<int32_t> RoundToInt(hn::Vec128<float> v) {
    return hn::Vec128<int32_t>{_mm_cvtps_epi32(v.raw)};
}
#if HWY_TARGET <= HWY_AVX2
HWY_INLINE hn::Vec256<int32_t> RoundToInt(hn::Vec256<float> v) {
    return hn::Vec256<int32_t>{_mm256_cvtps_epi32(v.raw)};
}
#endif
#if HWY_TARGET <= HWY_AVX3
HWY_INLINE hn::Vec512<int32_t> RoundToInt(hn::Vec512<float> v) {
    return hn::Vec512<int32_t>{_mm512_cvtps_epi32(v.raw)};
}
#endif
#else
HWY_INLINE V32 RoundToInt(VF v) {
    return hn::NearestInt(v);
}
#endif

// The single-precision steps' numbers, copied out of the set-up so that
// nothing the kernel stores can change them and their vectors are made once.
struct SingleSteps {
    float scaledLuma[3];
    float chromaFactor[2];
    float scale;
    int32_t window, lumaHighest;
    const int32_t* grey;  // null when not usable
};

SingleSteps StepsOf(const YccEncodeForms& f) {
    const float scale = static_cast<float>(YccEncodeForms::kScale);
    return {{f.fLuma[0] * scale, f.fLuma[1] * scale, f.fLuma[2] * scale},
            {f.fChromaFactor[0] / scale, f.fChromaFactor[1] / scale},
            scale,
            f.nWindow,
            255 * YccEncodeForms::kScale + f.nWindow,
            f.bGreyTable ? f.nGrey : nullptr};
}

// Samples of set k (byte k of every lane) as 32-bit lanes.
template <int k>
HWY_INLINE V32 SetOf(VU32 bytes) {
    const DU32 du;
    if (k == 3) {
        return hn::BitCast(D32(), hn::ShiftRight<24>(bytes));
    }
    return hn::BitCast(D32(), hn::And(hn::ShiftRight<8 * k>(bytes), hn::Set(du, 0xFFu)));
}

// (w + window) mod scale: below twice the window exactly when w lies within
// the window of a multiple of the scale.
HWY_INLINE V32 Offcut(const SingleSteps& f, V32 w) {
    const D32 d;
    return hn::And(hn::Add(w, hn::Set(d, f.window)), hn::Set(d, YccEncodeForms::kScale - 1));
}

constexpr size_t kMaxLanes = HWY_MAX_BYTES / sizeof(int32_t);

// A set's Y, Cr and Cb while its undecided lanes are settled.
struct SettleLanes {
    HWY_ALIGN int32_t value[3][kMaxLanes];
};

// The undecided lanes of a set again: greys from the table, the rest one by
// one as the portable loop works them out, the chroma less 128 as the
// single-precision steps hold it. `rgb` is lane 0's pixel; lane j's is
// `stride` bytes further per lane. The values go through memory, so that
// the common path keeps its vectors in registers.
HWY_NOINLINE void Settle(const YccEncodeWeights& e, const int32_t* grey, const BYTE* rgb, size_t stride, V32 r,
                         V32 g, V32 b, M32 undecided, SettleLanes* lanes) {
    const D32 d;
    if (grey != nullptr) {
        const M32 greys = hn::And(hn::Eq(r, g), hn::Eq(g, b));
        if (!hn::AllFalse(d, hn::And(greys, undecided))) {
            // Y | Cr << 8 | Cb << 16, all of them the portable loop's.
            const V32 packed = hn::GatherIndex(d, grey, r);
            const V32 low = hn::Set(d, 0xFF);
            const V32 centre = hn::Set(d, 128);
            int32_t* value = lanes->value[0];
            hn::Store(hn::IfThenElse(greys, hn::And(packed, low), hn::Load(d, value)), d, value);
            value = lanes->value[1];
            hn::Store(hn::IfThenElse(greys, hn::Sub(hn::And(hn::ShiftRight<8>(packed), low), centre), hn::Load(d, value)), d, value);
            value = lanes->value[2];
            hn::Store(hn::IfThenElse(greys, hn::Sub(hn::ShiftRight<16>(packed), centre), hn::Load(d, value)), d, value);
            undecided = hn::AndNot(greys, undecided);
        }
    }
    // One bit a lane, lane 0 lowest; at most 64 lanes.
    uint8_t bits[8] = {};
    hn::StoreMaskBits(d, undecided, bits);
    uint64_t open = 0;
    hwy::CopyBytes<sizeof open>(bits, &open);
    for (; open != 0; open &= open - 1) {
        const size_t j = hwy::Num0BitsBelowLS1Bit_Nonzero64(open);
        const YccEncodedPixel p = EncodeYccPixelExactly(e, rgb + stride * j);
        lanes->value[0][j] = p.y;
        lanes->value[1][j] = p.cr - 128;
        lanes->value[2][j] = p.cb - 128;
    }
}

// Y, Cr and Cb of a set in single precision; the luma weights come scaled
// by kScale and the chroma factors divided by it (both exact, a power of
// two), so that Y is scaled as it is formed and R - Y, formed from the
// scaled values, meets a factor of the same product.
// The lanes whose values are not decisive are returned.
HWY_INLINE M32 FormInSingle(const SingleSteps& f, V32 r, V32 g, V32 b, V32& y, V32& cr, V32& cb) {
    const D32 d;
    const DF df;
    const VF red = hn::ConvertTo(df, r);
    const VF blue = hn::ConvertTo(df, b);
    const VF luma = hn::MulAdd(hn::Set(df, f.scaledLuma[2]), blue,
                               hn::MulAdd(hn::Set(df, f.scaledLuma[1]), hn::ConvertTo(df, g),
                                          hn::Mul(hn::Set(df, f.scaledLuma[0]), red)));
    const VF scale = hn::Set(df, f.scale);
    // Scaled Y below the window is a Y below 1 and above 255 + window one of
    // at least 255: both are decided by the clamp.
    y = hn::Min(hn::Max(RoundToInt(luma), hn::Set(d, f.window)), hn::Set(d, f.lumaHighest));
    // v * scale is exact, so v * scale - Y rounds once, fused or not. The
    // chroma's 128 is a whole multiple of the scale: it is added to the
    // block means (one rounding fewer than the set-up allows for).
    cr = RoundToInt(hn::Mul(hn::MulSub(red, scale, luma), hn::Set(df, f.chromaFactor[0])));
    cb = RoundToInt(hn::Mul(hn::MulSub(blue, scale, luma), hn::Set(df, f.chromaFactor[1])));
    const V32 offcut = hn::Min(hn::Min(Offcut(f, y), Offcut(f, cr)), Offcut(f, cb));
    const M32 undecided = hn::Lt(offcut, hn::Set(d, 2 * f.window));
    constexpr int s = YccEncodeForms::kScaleBits;
    y = hn::ShiftRight<s>(y);
    cr = hn::ShiftRight<s>(cr);
    cb = hn::ShiftRight<s>(cb);
    return undecided;
}

// Undecided lanes of a set taken again; `rgb` as for Settle.
HWY_INLINE void SettleUndecided(const YccEncodeWeights& e, const SingleSteps& f, const BYTE* rgb, size_t stride,
                                V32 r, V32 g, V32 b, M32 undecided, V32& y, V32& cr, V32& cb) {
    const D32 d;
    if (HWY_UNLIKELY(!hn::AllFalse(d, undecided))) {
        SettleLanes lanes;
        hn::Store(y, d, lanes.value[0]);
        hn::Store(cr, d, lanes.value[1]);
        hn::Store(cb, d, lanes.value[2]);
        Settle(e, f.grey, rgb, stride, r, g, b, undecided, &lanes);
        y = hn::Load(d, lanes.value[0]);
        cr = hn::Load(d, lanes.value[1]);
        cb = hn::Load(d, lanes.value[2]);
    }
}

#if HWY_HAVE_FLOAT64
// Half of a set in double precision, as the portable loop: the products
// and sums in its order, the chroma divided.
template <class D64>
HWY_INLINE void EncodeHalfInDouble(D64 d64, const YccEncodeWeights& e, hn::Vec<D64> red, hn::Vec<D64> green,
                                   hn::Vec<D64> blue, hn::Vec<D64>& y, hn::Vec<D64>& cr, hn::Vec<D64>& cb) {
    const auto luma = hn::Add(hn::Add(hn::Mul(hn::Set(d64, e.kr), red), hn::Mul(hn::Set(d64, e.kg), green)),
                              hn::Mul(hn::Set(d64, e.kb), blue));
    const auto centre = hn::Set(d64, 128.0);
    y = hn::Min(hn::Max(luma, hn::Zero(d64)), hn::Set(d64, 255.0));
    cr = hn::Add(hn::Div(hn::Sub(red, luma), hn::Set(d64, e.redDivisor)), centre);
    cb = hn::Add(hn::Div(hn::Sub(blue, luma), hn::Set(d64, e.blueDivisor)), centre);
}

HWY_INLINE void EncodeInDouble(const YccEncodeWeights& e, V32 r, V32 g, V32 b, V32& y, V32& cr, V32& cb) {
    const D32 d;
    const hn::Half<D32> dh;
    const hn::Repartition<double, D32> d64;
    hn::Vec<decltype(d64)> y0, cr0, cb0, y1, cr1, cb1;
    EncodeHalfInDouble(d64, e, hn::PromoteTo(d64, hn::LowerHalf(dh, r)), hn::PromoteTo(d64, hn::LowerHalf(dh, g)),
                       hn::PromoteTo(d64, hn::LowerHalf(dh, b)), y0, cr0, cb0);
    EncodeHalfInDouble(d64, e, hn::PromoteTo(d64, hn::UpperHalf(dh, r)), hn::PromoteTo(d64, hn::UpperHalf(dh, g)),
                       hn::PromoteTo(d64, hn::UpperHalf(dh, b)), y1, cr1, cb1);
    // The conversions truncate, as the portable loop's casts.
    y = hn::Combine(d, hn::DemoteTo(dh, y1), hn::DemoteTo(dh, y0));
    cr = hn::Combine(d, hn::DemoteTo(dh, cr1), hn::DemoteTo(dh, cr0));
    cb = hn::Combine(d, hn::DemoteTo(dh, cb1), hn::DemoteTo(dh, cb0));
}
#endif

// Set k of both lines: the lumas as y0 | y1 << 8, and the sums of the two
// lines' chroma.
template <bool kSingle, int k>
HWY_INLINE void EncodeSet(const YccEncodeWeights& e, const SingleSteps& f, const BYTE* line0, const BYTE* line1,
                          VU32 r0, VU32 g0, VU32 b0, VU32 r1, VU32 g1, VU32 b1, V32& luma, V32& crSum, V32& cbSum) {
    V32 y0, cr0, cb0, y1, cr1, cb1;
    if (kSingle) {
        // Both lines are formed before either is settled, so that their
        // steps overlap.
        const V32 red0 = SetOf<k>(r0), green0 = SetOf<k>(g0), blue0 = SetOf<k>(b0);
        const V32 red1 = SetOf<k>(r1), green1 = SetOf<k>(g1), blue1 = SetOf<k>(b1);
        const M32 open0 = FormInSingle(f, red0, green0, blue0, y0, cr0, cb0);
        const M32 open1 = FormInSingle(f, red1, green1, blue1, y1, cr1, cb1);
        SettleUndecided(e, f, line0 + 3 * k, 12, red0, green0, blue0, open0, y0, cr0, cb0);
        SettleUndecided(e, f, line1 + 3 * k, 12, red1, green1, blue1, open1, y1, cr1, cb1);
    } else {
#if HWY_HAVE_FLOAT64
        EncodeInDouble(e, SetOf<k>(r0), SetOf<k>(g0), SetOf<k>(b0), y0, cr0, cb0);
        EncodeInDouble(e, SetOf<k>(r1), SetOf<k>(g1), SetOf<k>(b1), y1, cr1, cb1);
#endif
    }
    luma = hn::Or(y0, hn::ShiftLeft<8>(y1));
    crSum = hn::Add(cr0, cr1);
    cbSum = hn::Add(cb0, cb1);
}

// A block's chroma byte: the sum of its four values over 4, truncated
// toward zero, as the portable loop divides; its low byte. The
// single-precision values are bytes less 128, whose sum with 512 is never
// negative.
template <bool kSingle>
HWY_INLINE V32 BlockMean(V32 first, V32 second) {
    const D32 d;
    const V32 sum = hn::Add(first, second);
    if (kSingle) {
        return hn::ShiftRight<2>(hn::Add(sum, hn::Set(d, 512)));
    }
    const V32 towardZero = hn::And(hn::ShiftRight<31>(sum), hn::Set(d, 3));
    return hn::And(hn::ShiftRight<2>(hn::Add(sum, towardZero)), hn::Set(d, 0xFF));
}

template <bool kSingle>
uint64_t EncodePairs(const YccEncodeWeights& weights, const YccEncodeForms& forms, const BYTE* line0,
                     const BYTE* line1, uint64_t pixels, BYTE* out) {
    const YccEncodeWeights e = weights;
    const SingleSteps f = StepsOf(forms);
    const D8 d8;
    const DU32 du;
    const uint64_t n = hn::Lanes(d8);  // pixels a step
    uint64_t x = 0;
    for (; x + n <= pixels; x += n) {
        const BYTE* p0 = line0 + 3 * x;
        const BYTE* p1 = line1 + 3 * x;
        hn::Vec<D8> r8, g8, b8;
        hn::LoadInterleaved3(d8, p0, r8, g8, b8);
        const VU32 r0 = hn::BitCast(du, r8), g0 = hn::BitCast(du, g8), b0 = hn::BitCast(du, b8);
        hn::LoadInterleaved3(d8, p1, r8, g8, b8);
        const VU32 r1 = hn::BitCast(du, r8), g1 = hn::BitCast(du, g8), b1 = hn::BitCast(du, b8);
        V32 luma0, cr0, cb0, luma1, cr1, cb1, luma2, cr2, cb2, luma3, cr3, cb3;
        EncodeSet<kSingle, 0>(e, f, p0, p1, r0, g0, b0, r1, g1, b1, luma0, cr0, cb0);
        EncodeSet<kSingle, 1>(e, f, p0, p1, r0, g0, b0, r1, g1, b1, luma1, cr1, cb1);
        EncodeSet<kSingle, 2>(e, f, p0, p1, r0, g0, b0, r1, g1, b1, luma2, cr2, cb2);
        EncodeSet<kSingle, 3>(e, f, p0, p1, r0, g0, b0, r1, g1, b1, luma3, cr3, cb3);
        // Blocks 2j and 2j + 1: Y Y Y Y Cr Cb | Y Y Y Y Cr Cb.
        const V32 first = hn::Or(luma0, hn::ShiftLeft<16>(luma1));
        const V32 second = hn::Or(hn::Or(BlockMean<kSingle>(cr0, cr1), hn::ShiftLeft<8>(BlockMean<kSingle>(cb0, cb1))),
                                  hn::ShiftLeft<16>(luma2));
        const V32 third = hn::Or(hn::Or(luma3, hn::ShiftLeft<16>(BlockMean<kSingle>(cr2, cr3))),
                                 hn::ShiftLeft<24>(BlockMean<kSingle>(cb2, cb3)));
        hn::StoreInterleaved3(hn::BitCast(du, first), hn::BitCast(du, second), hn::BitCast(du, third), du,
                              reinterpret_cast<uint32_t*>(out + 3 * x));
    }
    return x;
}

#if HWY_TARGET == HWY_AVX2
// On AVX2 eight pixels of a line fill one vector, pixels 0-3 in the low
// 128-bit block and 4-7 in the high one, each block's R, G and B picked out
// of its own twelve bytes and its four blocks' bytes packed and shuffled
// within the block: the whole-vector interleaved loads and stores above,
// which cross blocks, measured slower at this width.
constexpr uint8_t kZ = 0x80;

// R of pixels 0-3 from bytes 0-11 and of pixels 4-7 from bytes 12-23,
// loaded from byte 8; G and B are one and two bytes on.
HWY_ALIGN constexpr uint8_t kPickRed[32] = {0, kZ, kZ, kZ, 3, kZ, kZ, kZ, 6,  kZ, kZ, kZ, 9,  kZ, kZ, kZ,
                                            4, kZ, kZ, kZ, 7, kZ, kZ, kZ, 10, kZ, kZ, kZ, 13, kZ, kZ, kZ};

// Per block: Y of line 0 (4), Y of line 1 (4), Cr, Cr, Cb, Cb as the
// packs leave them, to Y Y Y Y Cr Cb twice.
HWY_ALIGN constexpr uint8_t kBlockOrder[32] = {0, 4, 1, 5, 8, 10, 2, 6, 3, 7, 9, 11, kZ, kZ, kZ, kZ,
                                               0, 4, 1, 5, 8, 10, 2, 6, 3, 7, 9, 11, kZ, kZ, kZ, kZ};

// R, G and B of eight pixels of a line.
struct EightPixels {
    V32 r, g, b;
};

HWY_INLINE EightPixels LoadEight(const BYTE* p) {
    const D32 d;
    const D8 d8;
    const hn::Full128<uint8_t> d128;
    const auto bytes = hn::Combine(d8, hn::LoadU(d128, p + 8), hn::LoadU(d128, p));
    const auto pick = hn::Load(d8, kPickRed);
    const auto one = hn::Set(d8, 1);
    return {hn::BitCast(d, hn::TableLookupBytesOr0(bytes, pick)),
            hn::BitCast(d, hn::TableLookupBytesOr0(bytes, hn::Add(pick, one))),
            hn::BitCast(d, hn::TableLookupBytesOr0(bytes, hn::Add(pick, hn::Add(one, one))))};
}

// Four blocks (eight pixels of both lines), 24 bytes. Both lines are formed
// before either is settled, so that their steps overlap.
HWY_INLINE void EncodeGroupOfEight(const YccEncodeWeights& e, const SingleSteps& f, const BYTE* line0,
                                   const BYTE* line1, BYTE* out) {
    const D32 d;
    const EightPixels a = LoadEight(line0);
    const EightPixels b = LoadEight(line1);
    V32 y0, cr0, cb0, y1, cr1, cb1;
    const M32 open0 = FormInSingle(f, a.r, a.g, a.b, y0, cr0, cb0);
    const M32 open1 = FormInSingle(f, b.r, b.g, b.b, y1, cr1, cb1);
    SettleUndecided(e, f, line0, 3, a.r, a.g, a.b, open0, y0, cr0, cb0);
    SettleUndecided(e, f, line1, 3, b.r, b.g, b.b, open1, y1, cr1, cb1);
    // Per block: sums of pixels 0+1 and 2+3 of both lines, Cr then Cb.
    const V32 sums{_mm256_hadd_epi32(hn::Add(cr0, cr1).raw, hn::Add(cb0, cb1).raw)};
    // The chroma less 128 each: 512 makes the sums whole bytes times 4.
    const V32 means = hn::ShiftRight<2>(hn::Add(sums, hn::Set(d, 512)));
    const __m256i packed =
        _mm256_packus_epi16(_mm256_packs_epi32(y0.raw, y1.raw), _mm256_packs_epi32(means.raw, means.raw));
    const __m256i blocks = _mm256_shuffle_epi8(packed, hn::Load(D8(), kBlockOrder).raw);
    const __m128i high = _mm256_extracti128_si256(blocks, 1);
    // The low block's four spare bytes are overwritten by the high block.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(blocks));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 12), high);
    const int32_t last = _mm_extract_epi32(high, 2);
    hwy::CopyBytes<sizeof last>(&last, out + 20);
}

uint64_t EncodePairsOfEight(const YccEncodeWeights& weights, const YccEncodeForms& forms, const BYTE* line0,
                            const BYTE* line1, uint64_t pixels, BYTE* out) {
    const YccEncodeWeights e = weights;
    const SingleSteps f = StepsOf(forms);
    uint64_t x = 0;
    for (; x + 8 <= pixels; x += 8, out += 24) {
        EncodeGroupOfEight(e, f, line0 + 3 * x, line1 + 3 * x, out);
    }
    return x;
}
#endif

#endif  // vectors

uint64_t EncodeQ9Pair(const YccEncodeWeights& e, const YccEncodeForms& f, const BYTE* line0, const BYTE* line1,
                      uint64_t pixels, BYTE* out) {
#if HWY_TARGET == HWY_SCALAR || HWY_TARGET == HWY_EMU128
    // One-lane forms: the portable loop encodes.
    (void)e, (void)f, (void)line0, (void)line1, (void)pixels, (void)out;
    return 0;
#else
    if (f.bUsable) {
#if HWY_TARGET == HWY_AVX2
        return EncodePairsOfEight(e, f, line0, line1, pixels, out);
#else
        return EncodePairs<true>(e, f, line0, line1, pixels, out);
#endif
    }
#if HWY_HAVE_FLOAT64
    return EncodePairs<false>(e, f, line0, line1, pixels, out);
#else
    return 0;
#endif
#endif
}

}  // namespace HWY_NAMESPACE
}  // namespace ks_image
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace ks_image {
HWY_EXPORT(EncodeQ9Pair);
}  // namespace ks_image

uint64_t VectorEncodeQ9Pair(const YccEncodeWeights& weights, const YccEncodeForms& forms, const BYTE* line0,
                            const BYTE* line1, uint64_t pixels, BYTE* out) {
    using namespace ks_image;  // the dispatch names the per-target namespaces unqualified
    return HWY_DYNAMIC_DISPATCH(EncodeQ9Pair)(weights, forms, line0, line1, pixels, out);
}
#endif
