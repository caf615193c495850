// Vector YCC decoding without gamma: R = clamp(Y + floor(c0 (Cr - 128) /
// 2000)), and likewise G and B (the floored quotient of the whole sum is Y
// plus the floored chroma term, and the clamp maps floor and truncation
// alike). The chroma terms are 32-bit products; the floored division by
// 2000 takes the checked integer steps of YccShiftDivision (a shift by 4
// and a 16-bit multiply-high) or, for coefficients where those are not
// exact, a shift by 4 and a single-precision product that is exact for
// these magnitudes; the sums with Y and the clamp are 16-bit lanes and a
// saturating narrowing.
//
// Compiled once per instruction set by Highway's foreach_target, which
// includes this file again for each.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "image/hwy_ycc_decode.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include "image/vector_kernels.h"
#include "image/ycc_coefficients.h"
#include "image/ycc_shift_division.h"

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the 2x2 blocks are read as little-endian 16-bit pairs"
#endif

HWY_BEFORE_NAMESPACE();
namespace ks_image {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET != HWY_SCALAR

using D16 = hn::ScalableTag<int16_t>;
using D32 = hn::Repartition<int32_t, D16>;
using DHalf16 = hn::Half<D16>;
using V16 = hn::Vec<D16>;
using V32 = hn::Vec<D32>;

// floor(x / 2000) for |x| below 2^23. With q = floor(x / 16) = 125k + j
// (0 <= j < 125), (q + 0.5) / 125 lies at least 0.004 inside (k, k + 1);
// the product's rounding errors stay below 6e-4 for |q| < 2^19. The sum
// comes before the product, so no fused multiply-add can take them.
V32 FloorDiv2000(V32 x) {
    const hn::Rebind<float, D32> df;
    const auto sixteenths = hn::ConvertTo(df, hn::ShiftRight<4>(x));
    const auto q = hn::Mul(hn::Add(sixteenths, hn::Set(df, 0.5f)), hn::Set(df, 1.0f / 125.0f));
    return hn::ConvertTo(D32(), hn::Floor(q));
}

// The 16-bit lanes of two 32-bit vectors (the first the lower half),
// saturated, in order.
V16 Narrow(V32 lower, V32 upper) {
    const D16 d;
    const DHalf16 dh;
    return hn::Combine(d, hn::DemoteTo(dh, upper), hn::DemoteTo(dh, lower));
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

// One channel's shifts from its chroma terms, lower and upper halves.
template <bool kExact>
V16 ChannelShifts(const Weights& w, int channel, V32 low, V32 high) {
    if (!kExact) {
        return Narrow(FloorDiv2000(low), FloorDiv2000(high));
    }
    const D16 d;
    const hn::RebindToUnsigned<D16> du;
    const V16 sixteenths = Narrow(hn::ShiftRight<4>(low), hn::ShiftRight<4>(high));
    const auto product = hn::MulHigh(hn::BitCast(du, hn::Add(sixteenths, hn::Set(d, w.bias[channel]))),
                                     hn::Set(du, static_cast<uint16_t>(YccShiftDivision::kMultiplier)));
    return hn::Sub(hn::BitCast(d, hn::ShiftRight<YccShiftDivision::kShift>(product)),
                   hn::Set(d, w.biasQuotient[channel]));
}

// Shifts of a vector of chroma samples, given as 16-bit lanes.
template <bool kExact>
void ChromaShifts(const Weights& w, V16 cr, V16 cb, V16& red, V16& green, V16& blue) {
    const D16 d;
    const D32 d32;
    const DHalf16 dh;
    const V16 centre = hn::Set(d, 128);
    cr = hn::Sub(cr, centre);
    cb = hn::Sub(cb, centre);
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
}

// Y plus a shift, clamped to 0..255, in 16-bit lanes.
V16 Clamped(V16 y, V16 shift) {
    const D16 d;
    return hn::Min(hn::Max(hn::Add(y, shift), hn::Zero(d)), hn::Set(d, 255));
}

template <bool kExact>
uint64_t DecodePlanes(const Weights& w, const BYTE* luma0, const BYTE* luma1, const BYTE* cb, const BYTE* cr,
                      uint64_t pixels, BYTE* out0, BYTE* out1) {
    const D16 d;
    const hn::Rebind<uint8_t, D16> d8;
    const hn::RebindToUnsigned<D16> du;
    const uint64_t n = hn::Lanes(d);
    uint64_t x = 0;
    for (; x + n <= pixels; x += n) {
        V16 red, green, blue;
        ChromaShifts<kExact>(w, hn::BitCast(d, hn::PromoteTo(du, hn::LoadU(d8, cr + x))),
                             hn::BitCast(d, hn::PromoteTo(du, hn::LoadU(d8, cb + x))), red, green, blue);
        // The narrowing saturates: it is the clamp.
        const V16 y0 = hn::BitCast(d, hn::PromoteTo(du, hn::LoadU(d8, luma0 + x)));
        hn::StoreInterleaved3(hn::DemoteTo(d8, hn::Add(y0, red)), hn::DemoteTo(d8, hn::Add(y0, green)),
                              hn::DemoteTo(d8, hn::Add(y0, blue)), d8, out0 + 3 * x);
        const V16 y1 = hn::BitCast(d, hn::PromoteTo(du, hn::LoadU(d8, luma1 + x)));
        hn::StoreInterleaved3(hn::DemoteTo(d8, hn::Add(y1, red)), hn::DemoteTo(d8, hn::Add(y1, green)),
                              hn::DemoteTo(d8, hn::Add(y1, blue)), d8, out1 + 3 * x);
    }
    return x;
}

// 2x2 blocks read as three little-endian 16-bit words: Y of pixel 0 (line
// 0 low, line 1 high), Y of pixel 1, and Cr (low) with Cb (high).
// Pixels 2b and 2b + 1 of a channel: two clamped values in a word, the
// first in its low byte, so the words' bytes are the pixels in order.
hn::Vec<hn::Repartition<uint8_t, D16>> PixelPairs(V16 first, V16 second, V16 shift) {
    return hn::BitCast(hn::Repartition<uint8_t, D16>(),
                       hn::Or(Clamped(first, shift), hn::ShiftLeft<8>(Clamped(second, shift))));
}

template <bool kExact>
uint64_t DecodeBlocks(const Weights& w, const BYTE* blocks, uint64_t pixels, BYTE* line0, BYTE* line1) {
    const D16 d;
    const hn::RebindToUnsigned<D16> du;
    const hn::Repartition<uint8_t, D16> d8;
    const uint64_t n = hn::Lanes(du);  // blocks a step
    uint64_t x = 0;
    for (; x + 2 * n <= pixels; x += 2 * n) {
        hn::Vec<decltype(du)> y0, y1, chroma;
        hn::LoadInterleaved3(du, reinterpret_cast<const uint16_t*>(blocks + 3 * x), y0, y1, chroma);
        const auto lowByte = hn::Set(du, 0x00FF);
        V16 red, green, blue;
        ChromaShifts<kExact>(w, hn::BitCast(d, hn::And(chroma, lowByte)), hn::BitCast(d, hn::ShiftRight<8>(chroma)),
                             red, green, blue);
        const V16 first0 = hn::BitCast(d, hn::And(y0, lowByte));
        const V16 second0 = hn::BitCast(d, hn::And(y1, lowByte));
        hn::StoreInterleaved3(PixelPairs(first0, second0, red), PixelPairs(first0, second0, green),
                              PixelPairs(first0, second0, blue), d8, line0 + 3 * x);
        const V16 first1 = hn::BitCast(d, hn::ShiftRight<8>(y0));
        const V16 second1 = hn::BitCast(d, hn::ShiftRight<8>(y1));
        hn::StoreInterleaved3(PixelPairs(first1, second1, red), PixelPairs(first1, second1, green),
                              PixelPairs(first1, second1, blue), d8, line1 + 3 * x);
    }
    return x;
}

#endif  // HWY_TARGET != HWY_SCALAR

uint64_t DecodeQ9Pair(const YccCoefficients& c, const YccShiftDivision& division, const BYTE* blocks,
                      uint64_t pixels, BYTE* line0, BYTE* line1) {
#if HWY_TARGET == HWY_SCALAR
    // Halves of one lane do not exist: the portable loop decodes.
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
#if HWY_TARGET == HWY_SCALAR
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
