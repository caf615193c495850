// Set-up of the YCC decoders' lookup tables.
#include "image/ycc/ycc_decode_tables.h"

#include "image/vector/vector_kernels.h"

#include <initializer_list>

namespace {

// The formulas are linear in Y, Cr and Cb, so the corners bound them.
bool FitsTables(const YccCoefficients& c) {
    for (INT y : {0, 255}) {
        for (INT cr : {0, 255}) {
            for (INT cb : {0, 255}) {
                for (INT v : {YccRed(c, y, cr), YccGreen(c, y, cr, cb), YccBlue(c, y, cb)}) {
                    if (v < YccDecodeTables::kLow || v > YccDecodeTables::kHigh) {
                        return false;
                    }
                }
            }
        }
    }
    return true;
}

// C++ division truncates toward zero, so a negative inexact quotient needs one less; b must be
// positive. With c0 = 2804, Cr = 127 gives the term -2804, which truncates to -1 but floors to -2.
INT FloorDiv(INT a, INT b) {
    INT q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

}  // namespace

bool YccDecodeTables::Build(double kr, double kg, double kb, const BYTE (*gamma)[256]) {
    YccCoefficients c{};
    if (!ComputeYccCoefficients(kr, kg, kb, &c) || !FitsTables(c)) {
        return false;
    }
    // Members are written only from here on, so a refused set of weights leaves the tables as they
    // were.
    coefficients = c;
    division = PlanYccShiftDivision(c);
    bVectorDecode = gamma == nullptr;
    for (INT k : {c.c0, c.c2, c.c3, c.c5}) {
        bVectorDecode = bVectorDecode && k > -kVectorYccCoefficientLimit && k < kVectorYccCoefficientLimit;
    }
    constexpr INT d = YccCoefficients::kDivisor;
    for (INT j = 0; j < 256; ++j) {
        nCrToGreen[j] = c.c2 * (j - 128);
        nCbToGreen[j] = c.c3 * (j - 128);
        nRedShift[j] = FloorDiv(c.c0 * (j - 128), d);
        nBlueShift[j] = FloorDiv(c.c5 * (j - 128), d);
    }
    for (int channel = 0; channel < 3; ++channel) {
        // Starts at -385, one below the range checked by FitsTables, because a floored shift can
        // land one lower than the truncated quotient. Value 0 sits at index 385.
        for (INT i = kOutFirst; i <= kHigh; ++i) {
            const INT clamped = i < 0 ? 0 : (i > 255 ? 255 : i);
            // Table 0 of the gamma block is skipped.
            bOut[channel][i - kOutFirst] = gamma != nullptr ? gamma[channel + 1][clamped] : static_cast<BYTE>(clamped);
        }
    }
    return true;
}
