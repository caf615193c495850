// The 2x2 YCC encoding's per-pixel values in single precision, for the
// vector encoders:
//   Y  = Kr R + Kg G + Kb B
//   Cr = (R - Y) / (2 - 2 Kr) + 128,  Cb = (B - Y) / (2 - 2 Kb) + 128.
// Y is worked out in floats, the chroma from R - Y and B - Y, all scaled by
// kScale and rounded to integers w. The set-up bounds how far each w can lie
// from kScale times the double-precision result; when w is more than that
// bound (nWindow) away from every multiple of kScale, the truncated double
// result is w / kScale. Otherwise that pixel is worked out in double
// precision as the portable loop does it.
#ifndef KS_YCC_ENCODE_FORMS_H
#define KS_YCC_ENCODE_FORMS_H

#include <cstdint>

struct YccEncodeForms {
    static constexpr int kScaleBits = 16;
    static constexpr int32_t kScale = 1 << kScaleBits;

    float fLuma[3];          // Kr, Kg, Kb
    float fChromaFactor[2];  // kScale / (2 - 2 Kr), kScale / (2 - 2 Kb)
    // Distance to a multiple of kScale below which w is not decisive.
    int32_t nWindow;
    // False when a chroma value could leave 0..255 or the bound is too
    // wide to help.
    bool bUsable;
    // Y | Cr << 8 | Cb << 16 of the grey pixel (v, v, v) as the portable
    // loop gives them, filled in by the stage, and whether all fitted.
    // Greys sit on integer values, so they are never decisive in single
    // precision, and a page's greys are many.
    int32_t nGrey[256];
    bool bGreyTable;
};

YccEncodeForms PlanYccEncodeForms(double kr, double kg, double kb);

// The weights and chroma divisors of the double-precision encoding.
struct YccEncodeWeights {
    double kr, kg, kb;
    double redDivisor, blueDivisor;
};

// One pixel's values in double precision, with the portable loop's
// operations in its order: Y = Kr R + Kg G + Kb B clamped to 0..255, Cr =
// (R - Y) / redDivisor + 128, Cb = (B - Y) / blueDivisor + 128, each
// truncated. Inline, for the vector code's undecided lanes: the project
// compiles without contracting products and sums, so no product and sum of
// it is fused there either.
struct YccEncodedPixel {
    int32_t y, cr, cb;
};
inline YccEncodedPixel EncodeYccPixelExactly(const YccEncodeWeights& w, const uint8_t* rgb) {
    const double luma = w.kr * rgb[0] + w.kg * rgb[1] + w.kb * rgb[2];
    return {static_cast<int32_t>(luma < 0.0 ? 0.0 : (luma > 255.0 ? 255.0 : luma)),
            static_cast<int32_t>((rgb[0] - luma) / w.redDivisor + 128),
            static_cast<int32_t>((rgb[2] - luma) / w.blueDivisor + 128)};
}

#endif
