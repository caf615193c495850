// Vector YCC decoding without gamma: R = clamp(Y + floor(c0 (Cr - 128) /
// 2000)), and likewise G and B (the floored quotient of the whole sum is Y
// plus the floored chroma term, and the clamp maps floor and truncation
// alike). The chroma terms are 32-bit sums of 16-bit products; the floored
// division by 2000 takes the checked integer steps of YccShiftDivision (a
// shift by 4 and a 16-bit multiply-high) or, for coefficients where those
// are not exact, a shift by 4 and a single-precision product that is exact
// for these magnitudes; the sums with Y and the clamp are 16-bit lanes and a
// saturating narrowing.
//
// A step takes a whole vector of bytes of each line. Bytes are widened to
// 16-bit lanes and the 16-bit lanes to 32-bit sums in an order that the
// narrowing undoes: on x86 by halves of each 128-bit block, which is what
// its pack instructions narrow in one step (and the (Cr, Cb) pairs go to
// one multiply-add each); elsewhere by halves of the vector.
//
// Compiled once per instruction set by Highway's foreach_target, which
// includes this file again for each.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "image/vector/hwy_ycc_decode.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include "image/vector/vector_kernels.h"
#include "image/ycc/ycc_coefficients.h"
#include "image/ycc/ycc_shift_division.h"

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the 2x2 blocks are read as little-endian 16-bit pairs"
#endif

HWY_BEFORE_NAMESPACE();
namespace ks_image {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128

#if HWY_ARCH_X86
#define KS_YCC_BLOCK_HALVES 1
#else
#define KS_YCC_BLOCK_HALVES 0
#endif

using D8 = hn::ScalableTag<uint8_t>;
using D16 = hn::Repartition<int16_t, D8>;
using DU16 = hn::RebindToUnsigned<D16>;
using D32 = hn::Repartition<int32_t, D16>;
using V8 = hn::Vec<D8>;
using V16 = hn::Vec<D16>;
using V32 = hn::Vec<D32>;

#if KS_YCC_BLOCK_HALVES
// Unsigned saturation of two vectors of 16-bit lanes to bytes, one 128-bit
// block of each at a time.
HWY_INLINE hn::Vec128<uint8_t> PackBytes(hn::Vec128<int16_t> lower, hn::Vec128<int16_t> upper) {
    return hn::Vec128<uint8_t>{_mm_packus_epi16(lower.raw, upper.raw)};
}
#if HWY_TARGET <= HWY_AVX2
HWY_INLINE hn::Vec256<uint8_t> PackBytes(hn::Vec256<int16_t> lower, hn::Vec256<int16_t> upper) {
    return hn::Vec256<uint8_t>{_mm256_packus_epi16(lower.raw, upper.raw)};
}
#endif
#if HWY_TARGET <= HWY_AVX3
HWY_INLINE hn::Vec512<uint8_t> PackBytes(hn::Vec512<int16_t> lower, hn::Vec512<int16_t> upper) {
    return hn::Vec512<uint8_t>{_mm512_packus_epi16(lower.raw, upper.raw)};
}
#endif

HWY_INLINE V16 WidenLower(V8 v) {
    return hn::BitCast(D16(), hn::InterleaveLower(D8(), v, hn::Zero(D8())));
}
HWY_INLINE V16 WidenUpper(V8 v) {
    return hn::BitCast(D16(), hn::InterleaveUpper(D8(), v, hn::Zero(D8())));
}
// Clamped to 0..255: the inverse of the widening.
HWY_INLINE V8 NarrowBytes(V16 lower, V16 upper) {
    return PackBytes(lower, upper);
}
// Signed saturation of 32-bit lanes: the inverse of the interleaves of the
// 16-bit lanes that made the pairs.
HWY_INLINE V16 NarrowWords(V32 lower, V32 upper) {
    return hn::ReorderDemote2To(D16(), lower, upper);
}
#else
HWY_INLINE V16 WidenLower(V8 v) {
    return hn::BitCast(D16(), hn::PromoteTo(DU16(), hn::LowerHalf(hn::Half<D8>(), v)));
}
HWY_INLINE V16 WidenUpper(V8 v) {
    return hn::BitCast(D16(), hn::PromoteTo(DU16(), hn::UpperHalf(hn::Half<D8>(), v)));
}
HWY_INLINE V8 NarrowBytes(V16 lower, V16 upper) {
    const hn::Half<D8> dh;
    return hn::Combine(D8(), hn::DemoteTo(dh, upper), hn::DemoteTo(dh, lower));
}
HWY_INLINE V16 NarrowWords(V32 lower, V32 upper) {
    const hn::Half<D16> dh;
    return hn::Combine(D16(), hn::DemoteTo(dh, upper), hn::DemoteTo(dh, lower));
}
#endif

// floor(x / 2000) for |x| below 2^23. With q = floor(x / 16) = 125k + j
// (0 <= j < 125), (q + 0.5) / 125 lies at least 0.004 inside (k, k + 1);
// the product's rounding errors stay below 6e-4 for |q| < 2^19. The sum
// comes before the product, so no fused multiply-add can take them.
HWY_INLINE V32 FloorDiv2000(V32 x) {
    const hn::Rebind<float, D32> df;
    const auto sixteenths = hn::ConvertTo(df, hn::ShiftRight<4>(x));
    const auto q = hn::Mul(hn::Add(sixteenths, hn::Set(df, 0.5f)), hn::Set(df, 1.0f / 125.0f));
    return hn::ConvertTo(D32(), hn::Floor(q));
}

// The coefficients and the integer steps' biases as numbers: scalable
// vectors cannot be members, so the kernels make them where they are used.
struct Weights {
    INT red, greenOnCr, greenOnCb, blue;
    int16_t bias[3], biasQuotient[3];  // per channel (R, G, B)
};

Weights WeightsOf(const YccCoefficients& c, const YccShiftDivision& d) {
    Weights w{c.c0, c.c2, c.c3, c.c5, {}, {}};
    for (int channel = 0; channel < 3; ++channel) {
        w.bias[channel] = static_cast<int16_t>(d.wBias[channel]);
        w.biasQuotient[channel] = static_cast<int16_t>(d.wBiasQuotient[channel]);
    }
    return w;
}

// One channel's shifts from its chroma terms, in the two halves that the
// narrowing joins.
template <bool kExact>
HWY_INLINE V16 ChannelShifts(const Weights& w, int channel, V32 lower, V32 upper) {
    if (!kExact) {
        return NarrowWords(FloorDiv2000(lower), FloorDiv2000(upper));
    }
    const D16 d;
    const DU16 du;
    const V16 sixteenths = NarrowWords(hn::ShiftRight<4>(lower), hn::ShiftRight<4>(upper));
    const auto product = hn::MulHigh(hn::BitCast(du, hn::Add(sixteenths, hn::Set(d, w.bias[channel]))),
                                     hn::Set(du, static_cast<uint16_t>(YccShiftDivision::kMultiplier)));
    return hn::Sub(hn::BitCast(d, hn::ShiftRight<YccShiftDivision::kShift>(product)),
                   hn::Set(d, w.biasQuotient[channel]));
}

#if KS_YCC_BLOCK_HALVES
// A coefficient pair as the 16-bit lanes of (Cr, Cb) pairs meet it.
HWY_INLINE V16 PairWeights(INT onCr, INT onCb) {
    return hn::BitCast(D16(), hn::Set(D32(), static_cast<int32_t>((uint32_t(onCr) & 0xFFFF) | (uint32_t(onCb) << 16))));
}

// on Cr + on Cb of each pair.
HWY_INLINE V32 PairSums(V16 pairs, V16 weights) {
    const D32 d32;
    V32 odd = hn::Zero(d32);
    const V32 even = hn::ReorderWidenMulAccumulate(d32, pairs, weights, hn::Zero(d32), odd);
    return hn::RearrangeToOddPlusEven(even, odd);
}
#endif

// Shifts of a vector of chroma samples less 128, given as 16-bit lanes:
// each channel's terms as 32-bit sums, two vectors of them. (Scalable
// vectors cannot be members of a structure: the shifts are three.)
template <bool kExact>
HWY_INLINE void ChromaShifts(const Weights& w, V16 cr, V16 cb, V16& red, V16& green, V16& blue) {
    const D16 d;
#if KS_YCC_BLOCK_HALVES
    const V16 lower = hn::InterleaveLower(d, cr, cb);
    const V16 upper = hn::InterleaveUpper(d, cr, cb);
    const V16 onRed = PairWeights(w.red, 0);
    const V16 onGreen = PairWeights(w.greenOnCr, w.greenOnCb);
    const V16 onBlue = PairWeights(0, w.blue);
    red = ChannelShifts<kExact>(w, 0, PairSums(lower, onRed), PairSums(upper, onRed));
    green = ChannelShifts<kExact>(w, 1, PairSums(lower, onGreen), PairSums(upper, onGreen));
    blue = ChannelShifts<kExact>(w, 2, PairSums(lower, onBlue), PairSums(upper, onBlue));
#else
    const D32 d32;
    const hn::Half<D16> dh;
    const V32 crLow = hn::PromoteTo(d32, hn::LowerHalf(dh, cr));
    const V32 crHigh = hn::PromoteTo(d32, hn::UpperHalf(dh, cr));
    const V32 cbLow = hn::PromoteTo(d32, hn::LowerHalf(dh, cb));
    const V32 cbHigh = hn::PromoteTo(d32, hn::UpperHalf(dh, cb));
    const V32 onCr = hn::Set(d32, w.greenOnCr);
    const V32 onCb = hn::Set(d32, w.greenOnCb);
    const V32 greenLow = hn::Add(hn::Mul(crLow, onCr), hn::Mul(cbLow, onCb));
    const V32 greenHigh = hn::Add(hn::Mul(crHigh, onCr), hn::Mul(cbHigh, onCb));
    const V32 r = hn::Set(d32, w.red);
    const V32 b = hn::Set(d32, w.blue);
    red = ChannelShifts<kExact>(w, 0, hn::Mul(crLow, r), hn::Mul(crHigh, r));
    green = ChannelShifts<kExact>(w, 1, greenLow, greenHigh);
    blue = ChannelShifts<kExact>(w, 2, hn::Mul(cbLow, b), hn::Mul(cbHigh, b));
#endif
}

HWY_INLINE V16 Centred(V16 v) {
    return hn::Sub(v, hn::Set(D16(), 128));
}

// A channel of a vector of pixels: luma bytes and the shifts of their
// lower and upper widened halves; the narrowing saturates, which is the
// clamp.
HWY_INLINE V8 Channel(V16 lumaLower, V16 lumaUpper, V16 lower, V16 upper) {
    return NarrowBytes(hn::Add(lumaLower, lower), hn::Add(lumaUpper, upper));
}

// One line of a vector of pixels from its luma bytes and the shifts of
// the lower and upper widened halves.
HWY_INLINE void StoreLine(V8 luma, V16 redLower, V16 greenLower, V16 blueLower, V16 redUpper, V16 greenUpper,
                          V16 blueUpper, BYTE* out) {
    const V16 yLower = WidenLower(luma);
    const V16 yUpper = WidenUpper(luma);
    hn::StoreInterleaved3(Channel(yLower, yUpper, redLower, redUpper), Channel(yLower, yUpper, greenLower, greenUpper),
                          Channel(yLower, yUpper, blueLower, blueUpper), D8(), out);
}

template <bool kExact>
uint64_t DecodePlanes(const Weights& w, const BYTE* luma0, const BYTE* luma1, const BYTE* cb, const BYTE* cr,
                      uint64_t pixels, BYTE* out0, BYTE* out1) {
    const D8 d8;
    const uint64_t n = hn::Lanes(d8);
    uint64_t x = 0;
    for (; x + n <= pixels; x += n) {
        const V8 crBytes = hn::LoadU(d8, cr + x);
        const V8 cbBytes = hn::LoadU(d8, cb + x);
        V16 redLower, greenLower, blueLower, redUpper, greenUpper, blueUpper;
        ChromaShifts<kExact>(w, Centred(WidenLower(crBytes)), Centred(WidenLower(cbBytes)), redLower, greenLower,
                             blueLower);
        ChromaShifts<kExact>(w, Centred(WidenUpper(crBytes)), Centred(WidenUpper(cbBytes)), redUpper, greenUpper,
                             blueUpper);
        StoreLine(hn::LoadU(d8, luma0 + x), redLower, greenLower, blueLower, redUpper, greenUpper, blueUpper,
                  out0 + 3 * x);
        StoreLine(hn::LoadU(d8, luma1 + x), redLower, greenLower, blueLower, redUpper, greenUpper, blueUpper,
                  out1 + 3 * x);
    }
    return x;
}

// Pixels 2b and 2b + 1 of a channel from the lumas of block b's pixels and
// the block's shift, clamped, in pixel order.
HWY_INLINE V8 PixelPairs(V16 first, V16 second, V16 shift) {
    const D16 d;
    first = hn::Add(first, shift);
    second = hn::Add(second, shift);
#if KS_YCC_BLOCK_HALVES
    return NarrowBytes(hn::InterleaveLower(d, first, second), hn::InterleaveUpper(d, first, second));
#else
    // Two clamped values in a word, the first in its low byte, so the
    // words' bytes are the pixels in order.
    const V16 zero = hn::Zero(d);
    const V16 top = hn::Set(d, 255);
    return hn::BitCast(D8(), hn::Or(hn::Min(hn::Max(first, zero), top),
                                    hn::ShiftLeft<8>(hn::Min(hn::Max(second, zero), top))));
#endif
}

HWY_INLINE void StoreBlockLine(V16 first, V16 second, V16 red, V16 green, V16 blue, BYTE* out) {
    hn::StoreInterleaved3(PixelPairs(first, second, red), PixelPairs(first, second, green),
                          PixelPairs(first, second, blue), D8(), out);
}

// 2x2 blocks read as three little-endian 16-bit words: Y of pixel 0 (line
// 0 low, line 1 high), Y of pixel 1, and Cr (low) with Cb (high).
template <bool kExact>
uint64_t DecodeBlocks(const Weights& w, const BYTE* blocks, uint64_t pixels, BYTE* line0, BYTE* line1) {
    const D16 d;
    const DU16 du;
    const uint64_t n = hn::Lanes(du);  // blocks a step
    uint64_t x = 0;
    for (; x + 2 * n <= pixels; x += 2 * n) {
        hn::Vec<DU16> y0, y1, chroma;
        hn::LoadInterleaved3(du, reinterpret_cast<const uint16_t*>(blocks + 3 * x), y0, y1, chroma);
        const auto lowByte = hn::Set(du, 0x00FF);
        V16 red, green, blue;
        ChromaShifts<kExact>(w, Centred(hn::BitCast(d, hn::And(chroma, lowByte))),
                             Centred(hn::BitCast(d, hn::ShiftRight<8>(chroma))), red, green, blue);
        StoreBlockLine(hn::BitCast(d, hn::And(y0, lowByte)), hn::BitCast(d, hn::And(y1, lowByte)), red, green, blue,
                       line0 + 3 * x);
        StoreBlockLine(hn::BitCast(d, hn::ShiftRight<8>(y0)), hn::BitCast(d, hn::ShiftRight<8>(y1)), red, green, blue,
                       line1 + 3 * x);
    }
    return x;
}

#endif  // vectors

uint64_t DecodeQ9Pair(const YccCoefficients& c, const YccShiftDivision& division, const BYTE* blocks,
                      uint64_t pixels, BYTE* line0, BYTE* line1) {
#if HWY_TARGET == HWY_SCALAR || HWY_TARGET == HWY_EMU128
    // One-lane forms: the portable loop decodes.
    (void)c, (void)division, (void)blocks, (void)pixels, (void)line0, (void)line1;
    return 0;
#else
    const Weights w = WeightsOf(c, division);
    return division.bExact ? DecodeBlocks<true>(w, blocks, pixels, line0, line1)
                           : DecodeBlocks<false>(w, blocks, pixels, line0, line1);
#endif
}

uint64_t DecodePlanePair(const YccCoefficients& c, const YccShiftDivision& division, const BYTE* luma0,
                         const BYTE* luma1, const BYTE* cb, const BYTE* cr, uint64_t pixels, BYTE* out0,
                         BYTE* out1) {
#if HWY_TARGET == HWY_SCALAR || HWY_TARGET == HWY_EMU128
    (void)c, (void)division, (void)luma0, (void)luma1, (void)cb, (void)cr, (void)pixels, (void)out0, (void)out1;
    return 0;
#else
    const Weights w = WeightsOf(c, division);
    return division.bExact ? DecodePlanes<true>(w, luma0, luma1, cb, cr, pixels, out0, out1)
                           : DecodePlanes<false>(w, luma0, luma1, cb, cr, pixels, out0, out1);
#endif
}

}  // namespace HWY_NAMESPACE
}  // namespace ks_image
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace ks_image {
HWY_EXPORT(DecodeQ9Pair);
HWY_EXPORT(DecodePlanePair);
}  // namespace ks_image

uint64_t VectorDecodeQ9Pair(const YccCoefficients& c, const YccShiftDivision& division, const BYTE* blocks,
                            uint64_t pixels, BYTE* line0, BYTE* line1) {
    using namespace ks_image;  // the dispatch names the per-target namespaces unqualified
    return HWY_DYNAMIC_DISPATCH(DecodeQ9Pair)(c, division, blocks, pixels, line0, line1);
}

uint64_t VectorDecodePlanePair(const YccCoefficients& c, const YccShiftDivision& division, const BYTE* luma0,
                               const BYTE* luma1, const BYTE* cb, const BYTE* cr, uint64_t pixels, BYTE* out0,
                               BYTE* out1) {
    using namespace ks_image;  // the dispatch names the per-target namespaces unqualified
    return HWY_DYNAMIC_DISPATCH(DecodePlanePair)(c, division, luma0, luma1, cb, cr, pixels, out0, out1);
}
#endif
