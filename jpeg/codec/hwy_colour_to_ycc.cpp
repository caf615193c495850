// Vector conversion of a source line into the encoder's plane rows: grey
// and untransformed samples level-shifted, or RGB to YCbCr with the same
// 12-bit integer weights as the portable loop: pairwise 16-bit products
// summed exactly in 32-bit lanes, an arithmetic shift, then 16-bit lanes.
// The pairs are made and undone with lane-local steps only (odd/even lanes
// and shifts within 32-bit lanes), so the pixel order is the same on every
// instruction set. Chroma taken at every second pixel reads the even
// pixels of each 16-bit pair of bytes.
//
// Compiled once per instruction set by Highway's foreach_target, which
// includes this file again for each.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "codec/hwy_colour_to_ycc.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include "codec/encoder_vector_kernels.h"

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the even pixels are read as the low bytes of 16-bit pairs"
#endif

HWY_BEFORE_NAMESPACE();
namespace ks_jpeg {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128

// Every step is written for a tag D of 16-bit lanes: the whole vector for
// the line, and 128 bits for what remains of it.
template <class D>
using V16 = hn::Vec<D>;
template <class D>
using D8 = hn::Repartition<uint8_t, D>;  // two bytes for each 16-bit lane
template <class D>
using V8 = hn::Vec<D8<D>>;
template <class D>
using D32 = hn::Repartition<int32_t, D>;
template <class D>
using V32 = hn::Vec<D32<D>>;

// The first and second half of a byte vector as 16-bit lanes.
template <class D>
HWY_INLINE V16<D> LowerWide(D d, V8<D> v) {
    return hn::PromoteTo(d, hn::LowerHalf(hn::Half<D8<D>>(), v));
}
template <class D>
HWY_INLINE V16<D> UpperWide(D d, V8<D> v) {
    return hn::PromoteTo(d, hn::UpperHalf(hn::Half<D8<D>>(), v));
}
// The even bytes (pixels 0, 2, 4, ...) as 16-bit lanes.
template <class D>
HWY_INLINE V16<D> EvenWide(D d, V8<D> v) {
    const hn::RebindToUnsigned<D> du;
    return hn::BitCast(d, hn::And(hn::BitCast(du, v), hn::Set(du, 0x00FF)));
}

template <class D>
HWY_INLINE V16<D> LevelShifted(D d, V16<D> v) {
    return hn::Sub(v, hn::Set(d, 128));
}

// The samples of pixels 2j (even) and 2j + 1 (odd) of two 16-bit vectors
// side by side in 32-bit lane j: (x, y) pairs for the pairwise products.
template <class D>
HWY_INLINE V16<D> EvenPairs(D d, V16<D> x, V16<D> y) {
    return hn::OddEven(hn::BitCast(d, hn::ShiftLeft<16>(hn::BitCast(D32<D>(), y))), x);
}
template <class D>
HWY_INLINE V16<D> OddPairs(D d, V16<D> x, V16<D> y) {
    return hn::OddEven(y, hn::BitCast(d, hn::ShiftRight<16>(hn::BitCast(D32<D>(), x))));
}

// The 12-bit weights of one component as (red, green) and (blue, 0) pairs.
struct PairWeights {
    int32_t redGreen, blue;
    int16_t bias;
};

PairWeights PairWeightsOf(const int32_t* weight, int16_t bias) {
    const uint32_t r = static_cast<uint16_t>(weight[0]), g = static_cast<uint16_t>(weight[1]);
    return {static_cast<int32_t>(r | (g << 16)), static_cast<int32_t>(static_cast<uint16_t>(weight[2])), bias};
}

// (weight . (r, g, b)) >> 12 in 32-bit lanes from the pairs of one parity.
template <class D>
HWY_INLINE V32<D> Dot(D d, const PairWeights& w, V16<D> redGreen, V16<D> blue) {
    const D32<D> d32;
    V32<D> odd = hn::Zero(d32);
    V32<D> even =
        hn::ReorderWidenMulAccumulate(d32, redGreen, hn::BitCast(d, hn::Set(d32, w.redGreen)), hn::Zero(d32), odd);
    even = hn::ReorderWidenMulAccumulate(d32, blue, hn::BitCast(d, hn::Set(d32, w.blue)), even, odd);
    return hn::ShiftRight<12>(hn::RearrangeToOddPlusEven(even, odd));
}

// One component of the pixels in 16-bit lanes, from their pairs.
template <class D>
HWY_INLINE V16<D> Component(D d, const PairWeights& w, V16<D> rgEven, V16<D> bEven, V16<D> rgOdd, V16<D> bOdd) {
    const V32<D> even = Dot(d, w, rgEven, bEven), odd = Dot(d, w, rgOdd, bOdd);
    // Both fit 16 bits: the low half of each 32-bit lane, in pixel order.
    const V16<D> joined = hn::OddEven(hn::BitCast(d, hn::ShiftLeft<16>(odd)), hn::BitCast(d, even));
    return hn::Add(joined, hn::Set(d, w.bias));
}

// Components first..last (those with a row) of pixels in 16-bit lanes, to
// row + at.
template <class D>
HWY_INLINE void StoreComponents(D d, const PairWeights* w, int first, int last, int16_t* const* rows, int64_t at,
                                V16<D> r, V16<D> g, V16<D> b) {
    const V16<D> zero = hn::Zero(d);
    const V16<D> rgEven = EvenPairs(d, r, g), rgOdd = OddPairs(d, r, g);
    const V16<D> bEven = EvenPairs(d, b, zero), bOdd = OddPairs(d, b, zero);
    for (int k = first; k <= last; ++k)
        if (rows[k]) hn::StoreU(Component(d, w[k], rgEven, bEven, rgOdd, bOdd), d, rows[k] + at);
}

// Channel k (byte k of each pixel) among the four of 2N pixels; scalable
// vectors cannot be array elements or members, hence the four arguments.
template <class V>
HWY_INLINE V Pick(int k, V c0, V c1, V c2, V c3) {
    return k == 0 ? c0 : k == 1 ? c1 : k == 2 ? c2 : c3;
}

// All 2N samples of a row from two halves.
template <class D>
HWY_INLINE void StoreRow(D d, V16<D> lower, V16<D> upper, int16_t* row, int64_t x) {
    hn::StoreU(lower, d, row + x);
    hn::StoreU(upper, d, row + x + hn::Lanes(d));
}

// The line from pixel x on, 2N pixels at a time; returns where it stopped.
template <class D>
int64_t ConvertFrom(D d, const JpgLineJob& job, const PairWeights* w, int64_t x) {
    const D8<D> d8;
    const int64_t n = static_cast<int64_t>(hn::Lanes(d));
    const int64_t step = 2 * n;
    const int c = job.chromaStep;
    for (; x + step <= job.pixels; x += step) {
        if (job.mode == JpgLineJob::kGrey) {
            const V8<D> v = hn::LoadU(d8, job.src + x);
            StoreRow(d, LevelShifted(d, LowerWide(d, v)), LevelShifted(d, UpperWide(d, v)), job.row[0], x);
            continue;
        }
        V8<D> c0 = hn::Zero(d8), c1 = c0, c2 = c0, c3 = c0;
        if (job.bytesPerPixel == 3) hn::LoadInterleaved3(d8, job.src + 3 * x, c0, c1, c2);
        else hn::LoadInterleaved4(d8, job.src + 4 * x, c0, c1, c2, c3);
        if (job.mode == JpgLineJob::kRaw) {
            for (int k = 0; k < 3; ++k) {
                int16_t* row = job.row[k];
                if (!row) continue;
                const V8<D> v = Pick(job.place[k], c0, c1, c2, c3);
                if (k == 0 || c == 1)
                    StoreRow(d, LevelShifted(d, LowerWide(d, v)), LevelShifted(d, UpperWide(d, v)), row, x);
                else
                    hn::StoreU(LevelShifted(d, EvenWide(d, v)), d, row + x / 2);
            }
            continue;
        }
        const V8<D> r = Pick(job.place[0], c0, c1, c2, c3), g = Pick(job.place[1], c0, c1, c2, c3),
                    b = Pick(job.place[2], c0, c1, c2, c3);
        // Luma, and chroma at every pixel, from the two halves; chroma at
        // every second pixel from the even bytes.
        const int lastFull = c == 1 ? 2 : 0;
        StoreComponents(d, w, 0, lastFull, job.row, x, LowerWide(d, r), LowerWide(d, g), LowerWide(d, b));
        StoreComponents(d, w, 0, lastFull, job.row, x + n, UpperWide(d, r), UpperWide(d, g), UpperWide(d, b));
        if (c == 2) StoreComponents(d, w, 1, 2, job.row, x / 2, EvenWide(d, r), EvenWide(d, g), EvenWide(d, b));
    }
    return x;
}

int64_t ConvertLine(const JpgLineJob& job) {
    if (job.chromaStep != 1 && job.chromaStep != 2) return 0;
    if (job.mode != JpgLineJob::kGrey && job.bytesPerPixel != 3 && job.bytesPerPixel != 4) return 0;
    for (int k = 0; k < 3; ++k)
        if (job.place[k] < 0 || job.place[k] >= job.bytesPerPixel) return 0;
    PairWeights w[3];
    for (int k = 0; k < 3; ++k) {
        for (int i = 0; i < 3; ++i)
            if (job.weight[k][i] < -32768 || job.weight[k][i] > 32767) return 0;  // pairs are 16-bit
        w[k] = PairWeightsOf(job.weight[k], job.bias[k]);
    }
    const hn::ScalableTag<int16_t> d;
    const int64_t x = ConvertFrom(d, job, w, 0);
    // What a wide vector leaves of a line is mostly more than 16 pixels.
    if (hn::Lanes(d) > 8) return ConvertFrom(hn::Full128<int16_t>(), job, w, x);
    return x;
}

#else

int64_t ConvertLine(const JpgLineJob&) {
    return 0;  // the portable loop is faster than one-lane vectors
}

#endif

}  // namespace HWY_NAMESPACE
}  // namespace ks_jpeg
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace ks_jpeg {
HWY_EXPORT(ConvertLine);
}  // namespace ks_jpeg

int64_t jpgVectorConvertLine(const JpgLineJob& job) {
    using namespace ks_jpeg;  // the dispatch names the per-target namespaces unqualified
    return HWY_DYNAMIC_DISPATCH(ConvertLine)(job);
}
#endif
