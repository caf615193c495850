// Vector colour conversion of decoded MCUs into the caller's pixels, with
// the chroma upsampling (each sample repeated over the pixels it covers)
// done in the registers. The arithmetic is that of the portable loop in
// mcu_decoder.cpp, in 16-bit lanes:
//   red   = Y + ((5743 * (Cr - 128)) >> 12)
//   green = Y + ((-1409 * (Cb - 128) - 2924 * (Cr - 128)) >> 12)
//   blue  = Y + ((7258 * (Cb - 128)) >> 12)
// clamped to 0..255. A product over 4096 is the high half of (16 x) times
// the coefficient; the green sum over 4096 is the sum of both high halves
// plus the carry out of the sum of the low halves, so no step rounds and
// the results are the portable loop's bytes.
//
// Compiled once per instruction set by Highway's foreach_target, which
// includes this file again for each.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "codec/hwy_colour_to_rgb.cpp"
#include <hwy/foreach_target.h>  // IWYU pragma: keep

#include <hwy/highway.h>

#include "codec/decoder_vector_kernels.h"

#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "repeated chroma samples are made as little-endian 16-bit pairs"
#endif

HWY_BEFORE_NAMESPACE();
namespace ks_jpeg {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

#if HWY_TARGET != HWY_SCALAR && HWY_TARGET != HWY_EMU128

// The pixel layouts of the channel codes.
enum class Layout { kRgb, kBgr, kRgbx, kBgrx, kXrgb, kOther };

Layout LayoutOf(const JpgPixelLayout& out) {
    const int32_t* p = out.places;
    if (out.bytesPerPixel == 3) {
        if (p[0] == 0 && p[1] == 1 && p[2] == 2) return Layout::kRgb;
        if (p[0] == 2 && p[1] == 1 && p[2] == 0) return Layout::kBgr;
    } else if (out.bytesPerPixel == 4) {
        if (p[0] == 0 && p[1] == 1 && p[2] == 2) return Layout::kRgbx;
        if (p[0] == 2 && p[1] == 1 && p[2] == 0) return Layout::kBgrx;
        if (p[0] == 1 && p[1] == 2 && p[2] == 3) return Layout::kXrgb;
    }
    return Layout::kOther;
}

// Stores Lanes(d8) pixels; a fourth byte keeps what the buffer held.
template <class D8, class V8>
HWY_INLINE void StorePixels(D8 d8, Layout layout, V8 r, V8 g, V8 b, uint8_t* at) {
    switch (layout) {
    case Layout::kRgb: hn::StoreInterleaved3(r, g, b, d8, at); return;
    case Layout::kBgr: hn::StoreInterleaved3(b, g, r, d8, at); return;
    default: break;
    }
    V8 v0, v1, v2, v3;
    hn::LoadInterleaved4(d8, at, v0, v1, v2, v3);
    if (layout == Layout::kRgbx) hn::StoreInterleaved4(r, g, b, v3, d8, at);
    else if (layout == Layout::kBgrx) hn::StoreInterleaved4(b, g, r, v3, d8, at);
    else hn::StoreInterleaved4(v0, r, g, b, d8, at);
}

// Lanes(d) samples of a plane row for the pixels from x on, each sample
// repeated `repeat` (1 or 2) times; x is a multiple of Lanes(d).
template <class D16>
HWY_INLINE hn::Vec<D16> Samples(D16 d, const uint8_t* row, int x, int repeat) {
    const hn::Rebind<uint8_t, D16> d8;
    if (repeat == 1) return hn::PromoteTo(d, hn::LoadU(d8, row + x));
    const hn::Half<hn::RebindToUnsigned<D16>> dHalf16;
    const hn::Rebind<uint8_t, decltype(dHalf16)> dHalf8;
    const auto s = hn::PromoteTo(dHalf16, hn::LoadU(dHalf8, row + x / 2));
    // Each 16-bit lane holding the sample twice is the two pixels' bytes.
    return hn::PromoteTo(d, hn::BitCast(d8, hn::Or(s, hn::ShiftLeft<8>(s))));
}

// The floor of (c * v) / 4096 for a 16-bit lane v in -128..127, as the
// high half of (16 v) * c.
template <class V>
HWY_INLINE V Over4096(V sixteenV, int16_t c) {
    return hn::MulHigh(sixteenV, hn::Set(hn::DFromV<V>(), c));
}

template <class D16>
int ConvertRows(D16 d, const JpgMcuPlanes& p, bool untransformed, Layout layout, int x0, int width, int height,
                const JpgPixelLayout& out) {
    const hn::Rebind<uint8_t, D16> d8;
    const hn::RebindToUnsigned<D16> du;
    const int n = static_cast<int>(hn::Lanes(d));
    const int bpp = out.bytesPerPixel;
    int end = x0;
    while (end + n <= width) end += n;
    if (end == x0) return x0;
    const auto centre = hn::Set(d, 128);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row0 = p.plane[0] + (y / p.vRepl[0]) * p.stride;
        const uint8_t* row1 = p.plane[1] + (y / p.vRepl[1]) * p.stride;
        const uint8_t* row2 = p.plane[2] + (y / p.vRepl[2]) * p.stride;
        uint8_t* line = out.dest + y * out.bytesPerLine;
        for (int x = x0; x < end; x += n) {
            const auto luma = Samples(d, row0, x, p.hRepl[0]);
            const auto c1 = Samples(d, row1, x, p.hRepl[1]);
            const auto c2 = Samples(d, row2, x, p.hRepl[2]);
            if (untransformed) {
                StorePixels(d8, layout, hn::DemoteTo(d8, luma), hn::DemoteTo(d8, c1), hn::DemoteTo(d8, c2),
                            line + x * bpp);
                continue;
            }
            const auto cb16 = hn::ShiftLeft<4>(hn::Sub(c1, centre));
            const auto cr16 = hn::ShiftLeft<4>(hn::Sub(c2, centre));
            const auto red = Over4096(cr16, 5743);
            const auto blue = Over4096(cb16, 7258);
            // Green: both high halves plus the carry of the low halves (the
            // saturating sum differs from the wrapping one exactly then).
            const auto lowCb = hn::BitCast(du, hn::Mul(cb16, hn::Set(d, -1409)));
            const auto lowCr = hn::BitCast(du, hn::Mul(cr16, hn::Set(d, -2924)));
            const auto noCarry = hn::Eq(hn::SaturatedAdd(lowCb, lowCr), hn::Add(lowCb, lowCr));
            const auto highs = hn::Add(Over4096(cb16, -1409), Over4096(cr16, -2924));
            const auto green =
                hn::Add(hn::Add(highs, hn::Set(d, 1)), hn::BitCast(d, hn::VecFromMask(du, noCarry)));
            StorePixels(d8, layout, hn::DemoteTo(d8, hn::Add(luma, red)), hn::DemoteTo(d8, hn::Add(luma, green)),
                        hn::DemoteTo(d8, hn::Add(luma, blue)), line + x * bpp);
        }
    }
    return end;
}

template <class D16>
int OffsetRows(D16 d, const uint8_t* luma, int stride, const int16_t offsets[3], Layout layout, int x0, int width,
               int height, const JpgPixelLayout& out) {
    const hn::Rebind<uint8_t, D16> d8;
    const int n = static_cast<int>(hn::Lanes(d));
    int end = x0;
    while (end + n <= width) end += n;
    if (end == x0) return x0;
    const auto red = hn::Set(d, offsets[0]), green = hn::Set(d, offsets[1]), blue = hn::Set(d, offsets[2]);
    for (int y = 0; y < height; ++y) {
        uint8_t* line = out.dest + y * out.bytesPerLine;
        for (int x = x0; x < end; x += n) {
            const auto v = hn::PromoteTo(d, hn::LoadU(d8, luma + y * stride + x));
            StorePixels(d8, layout, hn::DemoteTo(d8, hn::Add(v, red)), hn::DemoteTo(d8, hn::Add(v, green)),
                        hn::DemoteTo(d8, hn::Add(v, blue)), line + x * out.bytesPerPixel);
        }
    }
    return end;
}

#endif  // vectors

int ColourRows(const JpgMcuPlanes& planes, bool untransformed, int width, int height, const JpgPixelLayout& out) {
#if HWY_TARGET == HWY_SCALAR || HWY_TARGET == HWY_EMU128
    // One lane at a time is slower than the portable loop.
    (void)planes, (void)untransformed, (void)width, (void)height, (void)out;
    return 0;
#else
    const Layout layout = LayoutOf(out);
    if (layout == Layout::kOther) return 0;
    // Sixteen pixels a step where the vectors hold them, then eight.
    const int x = ConvertRows(hn::CappedTag<int16_t, 16>(), planes, untransformed, layout, 0, width, height, out);
    return ConvertRows(hn::CappedTag<int16_t, 8>(), planes, untransformed, layout, x, width, height, out);
#endif
}

int LumaRows(const uint8_t* luma, int stride, const int16_t offsets[3], int width, int height,
             const JpgPixelLayout& out) {
#if HWY_TARGET == HWY_SCALAR || HWY_TARGET == HWY_EMU128
    (void)luma, (void)stride, (void)offsets, (void)width, (void)height, (void)out;
    return 0;
#else
    const Layout layout = LayoutOf(out);
    if (layout == Layout::kOther) return 0;
    const int x = OffsetRows(hn::CappedTag<int16_t, 16>(), luma, stride, offsets, layout, 0, width, height, out);
    return OffsetRows(hn::CappedTag<int16_t, 8>(), luma, stride, offsets, layout, x, width, height, out);
#endif
}

}  // namespace HWY_NAMESPACE
}  // namespace ks_jpeg
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace ks_jpeg {
HWY_EXPORT(ColourRows);
HWY_EXPORT(LumaRows);
}  // namespace ks_jpeg

void jpgVectorColourKernels(JpgDecoderKernels* kernels) {
    using namespace ks_jpeg;  // the dispatch names the per-target namespaces unqualified
    kernels->colourRows = &HWY_DYNAMIC_DISPATCH(ColourRows);
    kernels->lumaRows = &HWY_DYNAMIC_DISPATCH(LumaRows);
}

#endif
