// Vector forward DCT and quantisation: the portable loop's arithmetic in
// 16-bit lanes, one block per 128-bit part of a vector (blocks side by side
// in the plane are one load apart), so SSE4 and NEON take one block at a
// time, AVX2 two and AVX-512 four; the blocks that remain of a row go one
// at a time in 128-bit vectors.
//
// 16 bits are exact here: from level-shifted 8-bit samples no sum of either
// pass exceeds 12871 in magnitude and no multiplicand 10248, so x << 1 fits
// and mulhi(2x, c << 7) == floor(x c / 256) for the constants below 256
// (334 is 256 + 78: floor(334 x / 256) == x + floor(78 x / 256)).
//
// Compiled once per instruction set by Highway's foreach_target, which
// includes this file again for each.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "codec/hwy_forward_dct.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include "codec/encoder_vector_kernels.h"

HWY_BEFORE_NAMESPACE();
namespace ks_jpeg {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128

// Every step is written for vectors V of 16-bit lanes: the whole vector for
// the row of blocks, and 128 bits for the blocks that remain. The steps
// that take their tag from the vector work lane by lane or within 128-bit
// parts, so they hold for both.

// floor(x * c / 256) for 0 < c < 256 and |x| < 2^14.
template <int kC, class V>
HWY_INLINE V Mul8(V x) {
    static_assert(kC > 0 && kC < 256, "the constant must fit the 16-bit product");
    return hn::MulHigh(hn::ShiftLeft<1>(x), hn::Set(hn::DFromV<V>(), static_cast<int16_t>(kC << 7)));
}

// One 8-point pass, lane by lane: vk is input k, and becomes output k.
// (Scalable vectors cannot be array elements, hence eight arguments.)
template <class V16>
HWY_INLINE void Pass(V16& v0, V16& v1, V16& v2, V16& v3, V16& v4, V16& v5, V16& v6, V16& v7) {
    const V16 t0 = hn::Add(v0, v7), t7 = hn::Sub(v0, v7);
    const V16 t1 = hn::Add(v1, v6), t6 = hn::Sub(v1, v6);
    const V16 t2 = hn::Add(v2, v5), t5 = hn::Sub(v2, v5);
    const V16 t3 = hn::Add(v3, v4), t4 = hn::Sub(v3, v4);
    const V16 e10 = hn::Add(t0, t3), e13 = hn::Sub(t0, t3);
    const V16 e11 = hn::Add(t1, t2), e12 = hn::Sub(t1, t2);
    v0 = hn::Add(e10, e11);
    v4 = hn::Sub(e10, e11);
    const V16 z1 = Mul8<181>(hn::Add(e12, e13));
    v2 = hn::Add(e13, z1);
    v6 = hn::Sub(e13, z1);
    const V16 o10 = hn::Add(t4, t5), o11 = hn::Add(t5, t6), o12 = hn::Add(t6, t7);
    const V16 z5 = Mul8<98>(hn::Sub(o10, o12));
    const V16 z2 = hn::Add(Mul8<139>(o10), z5);
    const V16 z4 = hn::Add(hn::Add(o12, Mul8<78>(o12)), z5);
    const V16 z3 = Mul8<181>(o11);
    const V16 z11 = hn::Add(t7, z3), z13 = hn::Sub(t7, z3);
    v5 = hn::Add(z13, z2);
    v3 = hn::Sub(z13, z2);
    v1 = hn::Add(z11, z4);
    v7 = hn::Sub(z11, z4);
}

// Lanes 2k and 2k + 1 of each pair of the four inputs, as wider lanes:
// the step of a transpose at the width of T.
template <typename T, class V16>
HWY_INLINE void InterleaveStep(V16& a, V16& b, V16& c, V16& e) {
    const hn::DFromV<V16> d16;
    const hn::Repartition<T, decltype(d16)> dw;
    const auto wa = hn::BitCast(dw, a), wb = hn::BitCast(dw, b), wc = hn::BitCast(dw, c), we = hn::BitCast(dw, e);
    a = hn::BitCast(d16, hn::InterleaveLower(dw, wa, wb));
    b = hn::BitCast(d16, hn::InterleaveUpper(dw, wa, wb));
    c = hn::BitCast(d16, hn::InterleaveLower(dw, wc, we));
    e = hn::BitCast(d16, hn::InterleaveUpper(dw, wc, we));
}

// Transposes the 8x8 block in each 128-bit part of v0..v7.
template <class V16>
HWY_INLINE void Transpose(V16& v0, V16& v1, V16& v2, V16& v3, V16& v4, V16& v5, V16& v6, V16& v7) {
    // Pairs of rows: a0 = (r0[0], r1[0], ..., r0[3], r1[3]), a1 the rest.
    V16 a0 = v0, a1 = v1, a2 = v2, a3 = v3, a4 = v4, a5 = v5, a6 = v6, a7 = v7;
    InterleaveStep<int16_t>(a0, a1, a2, a3);
    InterleaveStep<int16_t>(a4, a5, a6, a7);
    // Quads of rows: b0 = columns 0-1 of rows 0-3, b1 columns 2-3, b2 4-5, b3 6-7.
    V16 b0 = a0, b1 = a2, b2 = a1, b3 = a3, b4 = a4, b5 = a6, b6 = a5, b7 = a7;
    InterleaveStep<int32_t>(b0, b1, b2, b3);
    InterleaveStep<int32_t>(b4, b5, b6, b7);
    // Whole columns: rows 0-3 from b, rows 4-7 from b + 4.
    v0 = b0, v1 = b4, v2 = b1, v3 = b5, v4 = b2, v5 = b6, v6 = b3, v7 = b7;
    InterleaveStep<int64_t>(v0, v1, v2, v3);
    InterleaveStep<int64_t>(v4, v5, v6, v7);
}

// The portable quantiser on one row of coefficients: floor(|x| / d), then
// negative values become -q - 1 unless q is 0.
template <class D, class V16 = hn::Vec<D>>
HWY_INLINE V16 Quantise(D d, V16 x, const uint16_t* scale, const uint16_t* post) {
    const hn::RebindToUnsigned<D> du;
    const auto mag = hn::BitCast(du, hn::Abs(x));
    const auto y = hn::MulHigh(hn::ShiftLeft<2>(mag), hn::LoadDup128(du, scale));
    const V16 q = hn::BitCast(d, hn::MulHigh(y, hn::LoadDup128(du, post)));
    return hn::IfThenElseZero(hn::Ne(q, hn::Zero(d)), hn::Xor(q, hn::ShiftRight<15>(x)));
}

// A bit per non-zero lane of q. AVX2 has no movemask for 16-bit lanes, and
// Highway gathers their bits with pext there, which is microcoded (tens of
// cycles) on some processors; narrowed to 8-bit lanes first, the mask comes
// from one byte movemask on every processor.
template <class D, class V16 = hn::Vec<D>>
HWY_INLINE void StoreNonZeroBits(D d, V16 q, uint8_t* bits) {
#if HWY_TARGET == HWY_AVX2
    const hn::Rebind<int8_t, D> d8;
    const auto narrow = hn::DemoteTo(d8, hn::VecFromMask(d, hn::Ne(q, hn::Zero(d))));
    hn::StoreMaskBits(d8, hn::MaskFromVec(narrow), bits);
#else
    hn::StoreMaskBits(d, hn::Ne(q, hn::Zero(d)), bits);
#endif
}

// Row k of the coefficients of a group of blocks, quantised, to its place;
// the non-zero lanes to rowBits[k] (a byte per block).
// The tag is passed, not taken from the vector: on SVE a 128-bit tag's
// vectors have the type of the whole register's.
template <class D, class V16 = hn::Vec<D>>
HWY_INLINE void StoreRow(D d, V16 v, int k, const JpgVectorQuant& quant, int16_t* out, uint8_t (*rowBits)[32]) {
    const V16 q = Quantise(d, v, quant.scale + 8 * k, quant.post + 8 * k);
    hn::StoreU(q, d, out + k * hn::Lanes(d));
    StoreNonZeroBits(d, q, rowBits[k]);
}

// Blocks [b, blocks) in groups of Lanes(d) / 8; returns where it stopped.
template <class D>
int64_t TransformFrom(D d, const int16_t* samples, int64_t stride, int64_t blocks, const JpgVectorQuant& quant,
                      int16_t* coef, uint64_t* masks, int64_t b) {
    using V16 = hn::Vec<D>;
    const int64_t group = static_cast<int64_t>(hn::Lanes(d)) / 8;
    const uint64_t(*zigZag)[256] = jpgZigZagMaskTable();
    uint8_t rowBits[8][32];  // non-zero lanes of each output row, a byte per block
    for (; b + group <= blocks; b += group) {
        const int16_t* in = samples + b * 8;
        V16 v0 = hn::LoadU(d, in), v1 = hn::LoadU(d, in + stride), v2 = hn::LoadU(d, in + 2 * stride),
            v3 = hn::LoadU(d, in + 3 * stride), v4 = hn::LoadU(d, in + 4 * stride),
            v5 = hn::LoadU(d, in + 5 * stride), v6 = hn::LoadU(d, in + 6 * stride),
            v7 = hn::LoadU(d, in + 7 * stride);
        Transpose(v0, v1, v2, v3, v4, v5, v6, v7);  // lanes are the rows
        Pass(v0, v1, v2, v3, v4, v5, v6, v7);
        Transpose(v0, v1, v2, v3, v4, v5, v6, v7);  // lanes are the horizontal frequencies
        Pass(v0, v1, v2, v3, v4, v5, v6, v7);
        // vk is now row k of the coefficients.
        int16_t* out = coef + b * 64;
        StoreRow(d, v0, 0, quant, out, rowBits);
        StoreRow(d, v1, 1, quant, out, rowBits);
        StoreRow(d, v2, 2, quant, out, rowBits);
        StoreRow(d, v3, 3, quant, out, rowBits);
        StoreRow(d, v4, 4, quant, out, rowBits);
        StoreRow(d, v5, 5, quant, out, rowBits);
        StoreRow(d, v6, 6, quant, out, rowBits);
        StoreRow(d, v7, 7, quant, out, rowBits);
        for (int64_t j = 0; j < group; ++j) {
            uint64_t mask = 0;
            for (int k = 0; k < 8; ++k) mask |= zigZag[k][rowBits[k][j]];
            masks[b + j] = mask;
        }
    }
    return b;
}

int64_t ForwardDct(const int16_t* samples, int64_t stride, int64_t blocks, const JpgVectorQuant& quant,
                   int16_t* coef, uint64_t* masks, JpgDctLayout* layout) {
    const hn::ScalableTag<int16_t> d;
    const int64_t lanes = static_cast<int64_t>(hn::Lanes(d));
    *layout = JpgDctLayout{};
    if (!quant.usable || lanes < 8 || lanes % 8 != 0 || lanes > 256) return 0;
    layout->group = static_cast<int>(lanes / 8);
    layout->grouped = TransformFrom(d, samples, stride, blocks, quant, coef, masks, 0);
    // The blocks a wide vector leaves, one at a time: the caller's layout.
    if (lanes == 8) return layout->grouped;
    return TransformFrom(hn::Full128<int16_t>(), samples, stride, blocks, quant, coef, masks, layout->grouped);
}

#else

int64_t ForwardDct(const int16_t*, int64_t, int64_t, const JpgVectorQuant&, int16_t*, uint64_t*,
                   JpgDctLayout* layout) {
    *layout = JpgDctLayout{};
    return 0;  // the portable loop is faster than one-lane vectors
}

#endif

}  // namespace HWY_NAMESPACE
}  // namespace ks_jpeg
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace ks_jpeg {
HWY_EXPORT(ForwardDct);
}  // namespace ks_jpeg

int64_t jpgVectorForwardDct(const int16_t* samples, int64_t stride, int64_t blocks, const JpgVectorQuant& quant,
                            int16_t* coef, uint64_t* masks, JpgDctLayout* layout) {
    using namespace ks_jpeg;  // the dispatch names the per-target namespaces unqualified
    return HWY_DYNAMIC_DISPATCH(ForwardDct)(samples, stride, blocks, quant, coef, masks, layout);
}
#endif
