// Vector forward DCT and quantisation: the portable loop's arithmetic in
// 16-bit lanes, one block per 128-bit part of a vector (blocks side by side
// in the plane are one load apart), so SSE4 and NEON take one block at a
// time, AVX2 two and AVX-512 four.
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

using D16 = hn::ScalableTag<int16_t>;
using V16 = hn::Vec<D16>;

// floor(x * c / 256) for 0 < c < 256 and |x| < 2^14.
template <int kC>
HWY_INLINE V16 Mul8(V16 x) {
    static_assert(kC > 0 && kC < 256, "the constant must fit the 16-bit product");
    return hn::MulHigh(hn::ShiftLeft<1>(x), hn::Set(D16(), static_cast<int16_t>(kC << 7)));
}

// One 8-point pass, lane by lane: v[k] is input k, and becomes output k.
HWY_INLINE void Pass(V16* v) {
    const V16 t0 = hn::Add(v[0], v[7]), t7 = hn::Sub(v[0], v[7]);
    const V16 t1 = hn::Add(v[1], v[6]), t6 = hn::Sub(v[1], v[6]);
    const V16 t2 = hn::Add(v[2], v[5]), t5 = hn::Sub(v[2], v[5]);
    const V16 t3 = hn::Add(v[3], v[4]), t4 = hn::Sub(v[3], v[4]);
    const V16 e10 = hn::Add(t0, t3), e13 = hn::Sub(t0, t3);
    const V16 e11 = hn::Add(t1, t2), e12 = hn::Sub(t1, t2);
    v[0] = hn::Add(e10, e11);
    v[4] = hn::Sub(e10, e11);
    const V16 z1 = Mul8<181>(hn::Add(e12, e13));
    v[2] = hn::Add(e13, z1);
    v[6] = hn::Sub(e13, z1);
    const V16 o10 = hn::Add(t4, t5), o11 = hn::Add(t5, t6), o12 = hn::Add(t6, t7);
    const V16 z5 = Mul8<98>(hn::Sub(o10, o12));
    const V16 z2 = hn::Add(Mul8<139>(o10), z5);
    const V16 z4 = hn::Add(hn::Add(o12, Mul8<78>(o12)), z5);
    const V16 z3 = Mul8<181>(o11);
    const V16 z11 = hn::Add(t7, z3), z13 = hn::Sub(t7, z3);
    v[5] = hn::Add(z13, z2);
    v[3] = hn::Sub(z13, z2);
    v[1] = hn::Add(z11, z4);
    v[7] = hn::Sub(z11, z4);
}

// Transposes the 8x8 block in each 128-bit part of v[0..7].
HWY_INLINE void Transpose(V16* v) {
    const D16 d;
    const hn::Repartition<int32_t, D16> d32;
    const hn::Repartition<int64_t, D16> d64;
    V16 a[8];
    for (int k = 0; k < 8; k += 2) {
        a[k] = hn::InterleaveLower(d, v[k], v[k + 1]);
        a[k + 1] = hn::InterleaveUpper(d, v[k], v[k + 1]);
    }
    hn::Vec<decltype(d32)> b[8];
    for (int k = 0; k < 8; k += 4) {
        for (int h = 0; h < 2; ++h) {
            const auto lo = hn::BitCast(d32, a[k + h]), hi = hn::BitCast(d32, a[k + h + 2]);
            b[k + 2 * h] = hn::InterleaveLower(d32, lo, hi);
            b[k + 2 * h + 1] = hn::InterleaveUpper(d32, lo, hi);
        }
    }
    for (int k = 0; k < 4; ++k) {
        const auto lo = hn::BitCast(d64, b[k]), hi = hn::BitCast(d64, b[k + 4]);
        v[2 * k] = hn::BitCast(d, hn::InterleaveLower(d64, lo, hi));
        v[2 * k + 1] = hn::BitCast(d, hn::InterleaveUpper(d64, lo, hi));
    }
}

// The portable quantiser on one row of coefficients: floor(|x| / d), then
// negative values become -q - 1 unless q is 0.
HWY_INLINE V16 Quantise(V16 x, const uint16_t* scale, const uint16_t* post) {
    const D16 d;
    const hn::RebindToUnsigned<D16> du;
    const auto mag = hn::BitCast(du, hn::Abs(x));
    const auto y = hn::MulHigh(hn::ShiftLeft<2>(mag), hn::LoadDup128(du, scale));
    const V16 q = hn::BitCast(d, hn::MulHigh(y, hn::LoadDup128(du, post)));
    return hn::IfThenElseZero(hn::Ne(q, hn::Zero(d)), hn::Xor(q, hn::ShiftRight<15>(x)));
}

int64_t ForwardDct(const int16_t* samples, int64_t stride, int64_t blocks, const JpgVectorQuant& quant,
                   int16_t* coef, uint64_t* masks, int* groupBlocks) {
    const D16 d;
    const int64_t lanes = static_cast<int64_t>(hn::Lanes(d));
    *groupBlocks = 1;
    if (!quant.usable || lanes < 8 || lanes % 8 != 0 || lanes > 256) return 0;
    const int64_t group = lanes / 8;
    *groupBlocks = static_cast<int>(group);
    const uint64_t(*zigZag)[256] = jpgZigZagMaskTable();
    uint8_t rowBits[8][32];  // non-zero lanes of each output row, a byte per block
    int64_t b = 0;
    for (; b + group <= blocks; b += group) {
        V16 v[8];
        for (int r = 0; r < 8; ++r) v[r] = hn::LoadU(d, samples + r * stride + b * 8);
        Transpose(v);  // lanes are the rows
        Pass(v);
        Transpose(v);  // lanes are the horizontal frequencies
        Pass(v);
        int16_t* out = coef + b * 64;
        for (int k = 0; k < 8; ++k) {
            const V16 q = Quantise(v[k], quant.scale + 8 * k, quant.post + 8 * k);
            hn::StoreU(q, d, out + k * lanes);
            hn::StoreMaskBits(d, hn::Ne(q, hn::Zero(d)), rowBits[k]);
        }
        for (int64_t j = 0; j < group; ++j) {
            uint64_t mask = 0;
            for (int k = 0; k < 8; ++k) mask |= zigZag[k][rowBits[k][j]];
            masks[b + j] = mask;
        }
    }
    return b;
}

#else

int64_t ForwardDct(const int16_t*, int64_t, int64_t, const JpgVectorQuant&, int16_t*, uint64_t*,
                   int* groupBlocks) {
    *groupBlocks = 1;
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
                            int16_t* coef, uint64_t* masks, int* groupBlocks) {
    using namespace ks_jpeg;  // the dispatch names the per-target namespaces unqualified
    return HWY_DYNAMIC_DISPATCH(ForwardDct)(samples, stride, blocks, quant, coef, masks, groupBlocks);
}
#endif
