// Lookup tables of the YCC decoders. The fixed-point formulas
//   R = (2000 Y + c0 (Cr - 128)) / 2000
//   G = (2000 Y + c2 (Cr - 128) + c3 (Cb - 128)) / 2000
//   B = (2000 Y + c5 (Cb - 128)) / 2000
// (signed division truncating toward zero) are evaluated with every product
// taken from a table, and the clamp to 0..255 (and the optional output
// gamma) folded into output tables indexed from -384 to 639.
//
// R and B need no division: with k = c0 (Cr - 128), the truncated quotient
// is Y + floor(k / 2000) when 2000 Y + k >= 0, that is when Y reaches
// ceil(-k / 2000), and Y + ceil(k / 2000) otherwise.
#ifndef KS_YCC_DECODE_TABLES_H
#define KS_YCC_DECODE_TABLES_H

#include "image/ycc_coefficients.h"
#include "ks_base_types.h"

struct YccDecodeTables {
    static constexpr INT kLow = -384;
    static constexpr INT kHigh = 639;

    // The truncated quotient of (2000 Y + k) / 2000 for one chroma term k.
    struct QuotientStep {
        INT nFrom;   // Y from which 2000 Y + k is not negative
        INT nFloor;  // floor(k / 2000), added from there on
        INT nCeil;   // ceil(k / 2000), added below
    };

    INT nLuma[256];       // 2000 * Y
    INT nCrToGreen[256];  // c2 * (Cr - 128)
    INT nCbToGreen[256];  // c3 * (Cb - 128)
    QuotientStep red[256];   // by Cr
    QuotientStep blue[256];  // by Cb
    BYTE bOut[3][kHigh - kLow + 1];

    // False when the weights give no coefficients or results beyond the
    // tables' range. gamma: tables 1 to 3 of a 4 x 256 block, or null.
    bool Build(double kr, double kg, double kb, const BYTE (*gamma)[256]);

    static INT Quotient(const QuotientStep& q, INT y) { return y + (y >= q.nFrom ? q.nFloor : q.nCeil); }

    void Decode(INT y, INT cr, INT cb, BYTE* __restrict rgb) const {
        constexpr INT d = YccCoefficients::kDivisor;
        rgb[0] = bOut[0][Quotient(red[cr], y) - kLow];
        rgb[1] = bOut[1][(nLuma[y] + nCrToGreen[cr] + nCbToGreen[cb]) / d - kLow];
        rgb[2] = bOut[2][Quotient(blue[cb], y) - kLow];
    }
};

#endif
