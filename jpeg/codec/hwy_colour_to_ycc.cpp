// Vector conversion of a source line into the encoder's plane rows: grey
// and untransformed samples level-shifted, or RGB to YCbCr with the same
// 12-bit integer weights as the portable loop (32-bit products and sums,
// an arithmetic shift, then 16-bit lanes). Chroma taken at every second
// pixel reads the even pixels of each 16-bit pair of bytes.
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

using D16 = hn::ScalableTag<int16_t>;
using V16 = hn::Vec<D16>;
using D8 = hn::Repartition<uint8_t, D16>;  // two bytes for each 16-bit lane
using V8 = hn::Vec<D8>;

// The first and second half of a byte vector as 16-bit lanes.
HWY_INLINE V16 LowerWide(V8 v) { return hn::PromoteTo(D16(), hn::LowerHalf(hn::Half<D8>(), v)); }
HWY_INLINE V16 UpperWide(V8 v) { return hn::PromoteTo(D16(), hn::UpperHalf(hn::Half<D8>(), v)); }
// The even bytes (pixels 0, 2, 4, ...) as 16-bit lanes.
HWY_INLINE V16 EvenWide(V8 v) {
    const hn::RebindToUnsigned<D16> du;
    return hn::BitCast(D16(), hn::And(hn::BitCast(du, v), hn::Set(du, 0x00FF)));
}

HWY_INLINE V16 LevelShifted(V16 v) { return hn::Sub(v, hn::Set(D16(), 128)); }

// (weight . (r, g, b)) >> 12, plus bias, for 16-bit lanes of samples.
HWY_INLINE V16 Weighted(const int32_t* weight, int16_t bias, V16 r, V16 g, V16 b) {
    const D16 d;
    const hn::Half<D16> dh;
    const hn::Repartition<int32_t, D16> d32;
    const auto kr = hn::Set(d32, weight[0]), kg = hn::Set(d32, weight[1]), kb = hn::Set(d32, weight[2]);
    auto sum = [&](hn::Vec<hn::Half<D16>> r16, hn::Vec<hn::Half<D16>> g16, hn::Vec<hn::Half<D16>> b16) {
        const auto s = hn::Add(hn::Add(hn::Mul(hn::PromoteTo(d32, r16), kr), hn::Mul(hn::PromoteTo(d32, g16), kg)),
                               hn::Mul(hn::PromoteTo(d32, b16), kb));
        return hn::DemoteTo(dh, hn::ShiftRight<12>(s));
    };
    const auto lo = sum(hn::LowerHalf(dh, r), hn::LowerHalf(dh, g), hn::LowerHalf(dh, b));
    const auto hi = sum(hn::UpperHalf(dh, r), hn::UpperHalf(dh, g), hn::UpperHalf(dh, b));
    return hn::Add(hn::Combine(d, hi, lo), hn::Set(d, bias));
}

// Channel k (byte k of each pixel) among the four of 2N pixels; scalable
// vectors cannot be array elements or members, hence the four arguments.
HWY_INLINE V8 Pick(int k, V8 c0, V8 c1, V8 c2, V8 c3) { return k == 0 ? c0 : k == 1 ? c1 : k == 2 ? c2 : c3; }

// Row k of a line: all 2N samples, or the N of every second pixel.
HWY_INLINE void StoreRow(V16 lower, V16 upper, int16_t* row, int64_t x) {
    const D16 d;
    hn::StoreU(lower, d, row + x);
    hn::StoreU(upper, d, row + x + hn::Lanes(d));
}

int64_t ConvertLine(const JpgLineJob& job) {
    const D16 d;
    const int64_t step = 2 * static_cast<int64_t>(hn::Lanes(d));  // pixels per iteration
    const int64_t c = job.chromaStep;
    if (c != 1 && c != 2) return 0;
    if (job.mode != JpgLineJob::kGrey && job.bytesPerPixel != 3 && job.bytesPerPixel != 4) return 0;
    for (int k = 0; k < 3; ++k)
        if (job.place[k] < 0 || job.place[k] >= job.bytesPerPixel) return 0;
    int64_t x = 0;
    for (; x + step <= job.pixels; x += step) {
        if (job.mode == JpgLineJob::kGrey) {
            const V8 v = hn::LoadU(D8(), job.src + x);
            StoreRow(LevelShifted(LowerWide(v)), LevelShifted(UpperWide(v)), job.row[0], x);
            continue;
        }
        V8 c0 = hn::Zero(D8()), c1 = c0, c2 = c0, c3 = c0;
        if (job.bytesPerPixel == 3) hn::LoadInterleaved3(D8(), job.src + 3 * x, c0, c1, c2);
        else hn::LoadInterleaved4(D8(), job.src + 4 * x, c0, c1, c2, c3);
        if (job.mode == JpgLineJob::kRaw) {
            for (int k = 0; k < 3; ++k) {
                int16_t* row = job.row[k];
                if (!row) continue;
                const V8 v = Pick(job.place[k], c0, c1, c2, c3);
                if (k == 0 || c == 1) StoreRow(LevelShifted(LowerWide(v)), LevelShifted(UpperWide(v)), row, x);
                else hn::StoreU(LevelShifted(EvenWide(v)), d, row + x / 2);
            }
            continue;
        }
        const V8 r = Pick(job.place[0], c0, c1, c2, c3), g = Pick(job.place[1], c0, c1, c2, c3),
                 b = Pick(job.place[2], c0, c1, c2, c3);
        const V16 rLo = LowerWide(r), gLo = LowerWide(g), bLo = LowerWide(b);
        const V16 rHi = UpperWide(r), gHi = UpperWide(g), bHi = UpperWide(b);
        for (int k = 0; k < 3; ++k) {
            int16_t* row = job.row[k];
            if (!row) continue;
            const int32_t* w = job.weight[k];
            if (k == 0 || c == 1) {
                StoreRow(Weighted(w, job.bias[k], rLo, gLo, bLo), Weighted(w, job.bias[k], rHi, gHi, bHi), row, x);
            } else {
                hn::StoreU(Weighted(w, job.bias[k], EvenWide(r), EvenWide(g), EvenWide(b)), d, row + x / 2);
            }
        }
    }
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
