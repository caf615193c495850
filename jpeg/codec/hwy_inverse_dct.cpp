// Vector inverse DCT: the integer arithmetic of idct.cpp (dequantised
// values limited to +-32767, products over 256 truncated by an arithmetic
// shift, outputs shifted right by 5 and clamped) in 32-bit lanes, eight
// columns side by side for the column pass and eight rows side by side for
// the row pass, with a transposition between the passes and one after.
// The shortcuts of the portable loop (rows or columns without AC terms)
// give what the full transform gives, so the kernel runs the full one.
//
// On AVX2 and AVX-512 a row is one 256-bit vector; elsewhere (SSE4, NEON,
// SVE) the 8 x 8 block is four 128-bit quarters, so that every step works
// inside 128-bit blocks, where all these targets agree on lane order.
//
// Compiled once per instruction set by Highway's foreach_target, which
// includes this file again for each.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "codec/hwy_inverse_dct.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include "codec/decoder_vector_kernels.h"

HWY_BEFORE_NAMESPACE();
namespace ks_jpeg {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128

#if HWY_TARGET == HWY_AVX2 || HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
#define KS_IDCT_WIDE_ROWS 1
using DI = hn::FixedTag<int32_t, 8>;
#else
#define KS_IDCT_WIDE_ROWS 0
using DI = hn::FixedTag<int32_t, 4>;
#endif
using VI = hn::Vec<DI>;

HWY_INLINE VI Mul8(VI v, int32_t c) { return hn::ShiftRight<8>(hn::Mul(v, hn::Set(DI(), c))); }

HWY_INLINE VI Bound(VI v) {
    const DI d;
    return hn::Min(hn::Max(v, hn::Set(d, -32767)), hn::Set(d, 32767));
}

// One 8-point inverse transform across the lanes: i0..i7 in, o0..o7 out
// (output k in ok), the steps of the portable loop's idct8.
HWY_INLINE void Idct8(VI i0, VI i1, VI i2, VI i3, VI i4, VI i5, VI i6, VI i7, VI& o0, VI& o1, VI& o2, VI& o3,
                      VI& o4, VI& o5, VI& o6, VI& o7) {
    const VI t10 = hn::Add(i0, i4), t11 = hn::Sub(i0, i4);
    const VI t13 = hn::Add(i2, i6);
    const VI t12 = hn::Sub(Mul8(hn::Sub(i2, i6), 362), t13);
    const VI e0 = hn::Add(t10, t13), e3 = hn::Sub(t10, t13), e1 = hn::Add(t11, t12), e2 = hn::Sub(t11, t12);

    const VI z13 = hn::Add(i5, i3), z10 = hn::Sub(i5, i3), z11 = hn::Add(i1, i7), z12 = hn::Sub(i1, i7);
    const VI t7 = hn::Add(z11, z13);
    const VI o11 = Mul8(hn::Sub(z11, z13), 362);
    const VI z5 = Mul8(hn::Add(z10, z12), 473);
    const VI o10 = hn::Sub(Mul8(z12, 277), z5);
    const VI o12 = hn::Add(Mul8(z10, -669), z5);
    const VI t6 = hn::Sub(o12, t7);
    const VI t5 = hn::Sub(o11, t6);
    const VI t4 = hn::Add(o10, t5);

    o0 = hn::Add(e0, t7);
    o7 = hn::Sub(e0, t7);
    o1 = hn::Add(e1, t6);
    o6 = hn::Sub(e1, t6);
    o2 = hn::Add(e2, t5);
    o5 = hn::Sub(e2, t5);
    o4 = hn::Add(e3, t4);
    o3 = hn::Sub(e3, t4);
}

// Dequantised coefficients of one row segment (Lanes(DI) values); a
// segment the mask shows empty is not read (its zeros were just written
// one by one, and a wide load of them would wait for those stores).
HWY_INLINE VI Dequantised(const int32_t* coef, const int32_t* mult, uint64_t mask, int at) {
    const DI d;
    const uint64_t lanes = (1ull << hn::Lanes(d)) - 1;
    if (((mask >> at) & lanes) == 0) return hn::Zero(d);
    return Bound(hn::Mul(Bound(hn::LoadU(d, coef + at)), hn::LoadU(d, mult + at)));
}

// Samples from transformed values: (v >> 5) + 128, clamped. The clamp
// comes before the narrowing: Highway 1.0.3's 256-bit narrowing from 32 to
// 8 bits gives the low byte for values from 32768 to 65535.
HWY_INLINE void StoreSamples(VI v, uint8_t* out) {
    const DI d;
    const hn::Rebind<uint8_t, DI> d8;
    const VI sample = hn::Add(hn::ShiftRight<5>(v), hn::Set(d, 128));
    hn::StoreU(hn::DemoteTo(d8, hn::Min(hn::Max(sample, hn::Zero(d)), hn::Set(d, 255))), d8, out);
}

#if KS_IDCT_WIDE_ROWS
// 8 x 8 transposition of eight 8-lane rows in place: within 128-bit blocks,
// then across them.
HWY_INLINE void Transpose8(VI& a0, VI& a1, VI& a2, VI& a3, VI& a4, VI& a5, VI& a6, VI& a7) {
    const DI d;
    const hn::Repartition<int64_t, DI> d64;
    auto pairs = [&](VI lo, VI hi, bool upper) {
        return upper ? hn::InterleaveUpper(d, lo, hi) : hn::InterleaveLower(d, lo, hi);
    };
    auto quads = [&](VI lo, VI hi, bool upper) {
        const auto l = hn::BitCast(d64, lo), h = hn::BitCast(d64, hi);
        return hn::BitCast(d, upper ? hn::InterleaveUpper(d64, l, h) : hn::InterleaveLower(d64, l, h));
    };
    const VI t0 = pairs(a0, a1, false), t1 = pairs(a0, a1, true);
    const VI t2 = pairs(a2, a3, false), t3 = pairs(a2, a3, true);
    const VI t4 = pairs(a4, a5, false), t5 = pairs(a4, a5, true);
    const VI t6 = pairs(a6, a7, false), t7 = pairs(a6, a7, true);
    const VI u0 = quads(t0, t2, false), u1 = quads(t0, t2, true);
    const VI u2 = quads(t1, t3, false), u3 = quads(t1, t3, true);
    const VI u4 = quads(t4, t6, false), u5 = quads(t4, t6, true);
    const VI u6 = quads(t5, t7, false), u7 = quads(t5, t7, true);
    a0 = hn::ConcatLowerLower(d, u4, u0);
    a4 = hn::ConcatUpperUpper(d, u4, u0);
    a1 = hn::ConcatLowerLower(d, u5, u1);
    a5 = hn::ConcatUpperUpper(d, u5, u1);
    a2 = hn::ConcatLowerLower(d, u6, u2);
    a6 = hn::ConcatUpperUpper(d, u6, u2);
    a3 = hn::ConcatLowerLower(d, u7, u3);
    a7 = hn::ConcatUpperUpper(d, u7, u3);
}

void InverseDctBlock(const int32_t* coef, const int32_t* mult, uint64_t mask, uint8_t* out, int outStride) {
    VI r0, r1, r2, r3, r4, r5, r6, r7;
    // Columns: each row of coefficients is a vector.
    Idct8(Dequantised(coef, mult, mask, 0), Dequantised(coef, mult, mask, 8), Dequantised(coef, mult, mask, 16),
          Dequantised(coef, mult, mask, 24), Dequantised(coef, mult, mask, 32), Dequantised(coef, mult, mask, 40),
          Dequantised(coef, mult, mask, 48), Dequantised(coef, mult, mask, 56), r0, r1, r2, r3, r4, r5, r6, r7);
    // Rows: each column of the intermediate block is a vector.
    Transpose8(r0, r1, r2, r3, r4, r5, r6, r7);
    VI x0, x1, x2, x3, x4, x5, x6, x7;
    Idct8(r0, r1, r2, r3, r4, r5, r6, r7, x0, x1, x2, x3, x4, x5, x6, x7);
    Transpose8(x0, x1, x2, x3, x4, x5, x6, x7);
    StoreSamples(x0, out);
    StoreSamples(x1, out + outStride);
    StoreSamples(x2, out + 2 * outStride);
    StoreSamples(x3, out + 3 * outStride);
    StoreSamples(x4, out + 4 * outStride);
    StoreSamples(x5, out + 5 * outStride);
    StoreSamples(x6, out + 6 * outStride);
    StoreSamples(x7, out + 7 * outStride);
}
#else
// 4 x 4 transposition of four 4-lane vectors in place.
HWY_INLINE void Transpose4(VI& a0, VI& a1, VI& a2, VI& a3) {
    const DI d;
    const hn::Repartition<int64_t, DI> d64;
    const VI t0 = hn::InterleaveLower(d, a0, a1), t1 = hn::InterleaveUpper(d, a0, a1);
    const VI t2 = hn::InterleaveLower(d, a2, a3), t3 = hn::InterleaveUpper(d, a2, a3);
    a0 = hn::BitCast(d, hn::InterleaveLower(d64, hn::BitCast(d64, t0), hn::BitCast(d64, t2)));
    a1 = hn::BitCast(d, hn::InterleaveUpper(d64, hn::BitCast(d64, t0), hn::BitCast(d64, t2)));
    a2 = hn::BitCast(d, hn::InterleaveLower(d64, hn::BitCast(d64, t1), hn::BitCast(d64, t3)));
    a3 = hn::BitCast(d, hn::InterleaveUpper(d64, hn::BitCast(d64, t1), hn::BitCast(d64, t3)));
}

// The 8 x 8 block as quarters: lK holds columns 0..3 of row K, rK columns
// 4..7. Transposed in place: afterwards lK holds rows 0..3 of column K and
// rK rows 4..7 of it, for K 0..3; columns 4..7 go to the second set.
HWY_INLINE void TransposeHalves(VI& l0, VI& l1, VI& l2, VI& l3, VI& l4, VI& l5, VI& l6, VI& l7, VI& r0, VI& r1,
                                VI& r2, VI& r3, VI& r4, VI& r5, VI& r6, VI& r7) {
    Transpose4(l0, l1, l2, l3);  // columns 0..3, rows 0..3
    Transpose4(l4, l5, l6, l7);  // columns 0..3, rows 4..7
    Transpose4(r0, r1, r2, r3);  // columns 4..7, rows 0..3
    Transpose4(r4, r5, r6, r7);  // columns 4..7, rows 4..7
}

void InverseDctBlock(const int32_t* coef, const int32_t* mult, uint64_t mask, uint8_t* out, int outStride) {
    // Columns 0..3 and 4..7 of every row, through the column pass.
    VI l0, l1, l2, l3, l4, l5, l6, l7, r0, r1, r2, r3, r4, r5, r6, r7;
    Idct8(Dequantised(coef, mult, mask, 0), Dequantised(coef, mult, mask, 8), Dequantised(coef, mult, mask, 16),
          Dequantised(coef, mult, mask, 24), Dequantised(coef, mult, mask, 32), Dequantised(coef, mult, mask, 40),
          Dequantised(coef, mult, mask, 48), Dequantised(coef, mult, mask, 56), l0, l1, l2, l3, l4, l5, l6, l7);
    Idct8(Dequantised(coef, mult, mask, 4), Dequantised(coef, mult, mask, 12), Dequantised(coef, mult, mask, 20),
          Dequantised(coef, mult, mask, 28), Dequantised(coef, mult, mask, 36), Dequantised(coef, mult, mask, 44),
          Dequantised(coef, mult, mask, 52), Dequantised(coef, mult, mask, 60), r0, r1, r2, r3, r4, r5, r6, r7);
    TransposeHalves(l0, l1, l2, l3, l4, l5, l6, l7, r0, r1, r2, r3, r4, r5, r6, r7);
    // Now column K (K 0..3) is l_K (rows 0..3) over l_{K+4} (rows 4..7),
    // and column 4 + K is r_K over r_{K+4}. The row pass runs on rows 0..3
    // and on rows 4..7.
    VI a0, a1, a2, a3, a4, a5, a6, a7, b0, b1, b2, b3, b4, b5, b6, b7;
    Idct8(l0, l1, l2, l3, r0, r1, r2, r3, a0, a1, a2, a3, a4, a5, a6, a7);
    Idct8(l4, l5, l6, l7, r4, r5, r6, r7, b0, b1, b2, b3, b4, b5, b6, b7);
    // aX holds output column X of rows 0..3, bX of rows 4..7.
    Transpose4(a0, a1, a2, a3);  // rows 0..3, columns 0..3
    Transpose4(a4, a5, a6, a7);  // rows 0..3, columns 4..7
    Transpose4(b0, b1, b2, b3);  // rows 4..7, columns 0..3
    Transpose4(b4, b5, b6, b7);  // rows 4..7, columns 4..7
    StoreSamples(a0, out);
    StoreSamples(a4, out + 4);
    StoreSamples(a1, out + outStride);
    StoreSamples(a5, out + outStride + 4);
    StoreSamples(a2, out + 2 * outStride);
    StoreSamples(a6, out + 2 * outStride + 4);
    StoreSamples(a3, out + 3 * outStride);
    StoreSamples(a7, out + 3 * outStride + 4);
    StoreSamples(b0, out + 4 * outStride);
    StoreSamples(b4, out + 4 * outStride + 4);
    StoreSamples(b1, out + 5 * outStride);
    StoreSamples(b5, out + 5 * outStride + 4);
    StoreSamples(b2, out + 6 * outStride);
    StoreSamples(b6, out + 6 * outStride + 4);
    StoreSamples(b3, out + 7 * outStride);
    StoreSamples(b7, out + 7 * outStride + 4);
}
#endif
#undef KS_IDCT_WIDE_ROWS

#endif  // vectors

bool InverseDct(const int32_t* coef, const int32_t* mult, uint64_t mask, uint8_t* out, int outStride) {
#if HWY_TARGET == HWY_SCALAR || HWY_TARGET == HWY_EMU128 || HWY_TARGET == HWY_SSSE3
    // One lane at a time is slower than the portable loop, and so is SSSE3,
    // which has no 32-bit multiply.
    (void)coef, (void)mult, (void)mask, (void)out, (void)outStride;
    return false;
#else
    InverseDctBlock(coef, mult, mask, out, outStride);
    return true;
#endif
}

}  // namespace HWY_NAMESPACE
}  // namespace ks_jpeg
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace ks_jpeg {
HWY_EXPORT(InverseDct);
}  // namespace ks_jpeg

bool (*jpgVectorInverseDct())(const int32_t*, const int32_t*, uint64_t, uint8_t*, int) {
    using namespace ks_jpeg;  // the dispatch names the per-target namespaces unqualified
    return &HWY_DYNAMIC_DISPATCH(InverseDct);
}
#endif
