// Lookup tables of the YCC decoders. The fixed-point formulas
//   R = (2000 Y + c0 (Cr - 128)) / 2000
//   G = (2000 Y + c2 (Cr - 128) + c3 (Cb - 128)) / 2000
//   B = (2000 Y + c5 (Cb - 128)) / 2000
// (signed division truncating toward zero) are clamped to 0..255 and then,
// when asked, put through an output gamma.
//
// No division is left per pixel: with k the chroma term, the floored
// quotient is Y + floor(k / 2000), and floor and truncation differ only for
// negative quotients, which the clamp maps to 0 either way. So each channel
// is an output table (clamp and gamma folded in) read at Y plus a shift that
// depends on the chroma alone; the shifts of R and B are tables by Cr and Cb,
// that of G is worked out once per chroma pair.
#ifndef KS_YCC_DECODE_TABLES_H
#define KS_YCC_DECODE_TABLES_H

#include "image/ycc/ycc_coefficients.h"
#include "image/ycc/ycc_shift_division.h"
#include "ks_base_types.h"

struct YccDecodeTables {
    // Range of the truncated quotients; the floored ones reach one lower.
    static constexpr INT kLow = -384;
    static constexpr INT kHigh = 639;
    static constexpr INT kOutFirst = kLow - 1;

    // Output tables read at Y plus the shifts of one chroma pair.
    struct Channels {
        const BYTE* red;
        const BYTE* green;
        const BYTE* blue;
    };

    YccCoefficients coefficients;
    // No gamma and coefficients that the vector decoding takes.
    bool bVectorDecode;
    // Integer steps of the shifts for the vector decoding, checked for these
    // coefficients.
    YccShiftDivision division;
    INT nCrToGreen[256];   // c2 * (Cr - 128)
    INT nCbToGreen[256];   // c3 * (Cb - 128)
    INT nRedShift[256];    // floor(c0 * (Cr - 128) / 2000)
    INT nBlueShift[256];   // floor(c5 * (Cb - 128) / 2000)
    BYTE bOut[3][kHigh - kOutFirst + 1];  // clamped (and gamma) value of kOutFirst + i

    // False when the weights give no coefficients or results beyond the
    // tables' range. gamma: tables 1 to 3 of a 4 x 256 block, or null.
    bool Build(double kr, double kg, double kb, const BYTE (*gamma)[256]);

    Channels ForChroma(INT cr, INT cb) const {
        const INT green = GreenShift(nCrToGreen[cr] + nCbToGreen[cb]);
        return {bOut[0] - kOutFirst + nRedShift[cr], bOut[1] - kOutFirst + green,
                bOut[2] - kOutFirst + nBlueShift[cb]};
    }

    static void Decode(const Channels& c, INT y, BYTE* __restrict rgb) {
        rgb[0] = c.red[y];
        rgb[1] = c.green[y];
        rgb[2] = c.blue[y];
    }

    void Decode(INT y, INT cr, INT cb, BYTE* __restrict rgb) const { Decode(ForChroma(cr, cb), y, rgb); }

private:
    // floor(k / 2000) for |k| below kGreenBias: the biased sum is positive, so
    // the division is unsigned and compiles to a multiplication.
    static constexpr INT kGreenBias = YccCoefficients::kDivisor * 4096;
    static INT GreenShift(INT k) {
        const uint32_t biased = static_cast<uint32_t>(k + kGreenBias);
        return static_cast<INT>(biased / static_cast<uint32_t>(YccCoefficients::kDivisor)) - 4096;
    }
};

#endif
