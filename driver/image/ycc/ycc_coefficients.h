// Fixed-point YCC-to-RGB coefficients shared by the YCC decoders.
//
// With luma weights Kr, Kg, Kb:
//   R = Y + c0 (Cr - 128) / 2000
//   G = Y + (c2 (Cr - 128) + c3 (Cb - 128)) / 2000
//   B = Y + c5 (Cb - 128) / 2000
// each coefficient being the exact factor times 2000, truncated.
#ifndef KS_YCC_COEFFICIENTS_H
#define KS_YCC_COEFFICIENTS_H

#include "ks_base_types.h"

struct YccCoefficients {
    INT c0;
    INT c2;
    INT c3;
    INT c5;
    static constexpr INT kDivisor = 2000;
};

// False when the weights give no usable coefficients (Kg not positive,
// values that are not finite or too large for the fixed-point sums).
bool ComputeYccCoefficients(double kr, double kg, double kb, YccCoefficients* out);

// Signed division that truncates toward zero, as the fixed-point formulas
// are defined.
inline INT YccRed(const YccCoefficients& c, INT y, INT cr) {
    return (YccCoefficients::kDivisor * y + c.c0 * (cr - 128)) / YccCoefficients::kDivisor;
}
inline INT YccGreen(const YccCoefficients& c, INT y, INT cr, INT cb) {
    return (YccCoefficients::kDivisor * y + c.c2 * (cr - 128) + c.c3 * (cb - 128)) / YccCoefficients::kDivisor;
}
inline INT YccBlue(const YccCoefficients& c, INT y, INT cb) {
    return (YccCoefficients::kDivisor * y + c.c5 * (cb - 128)) / YccCoefficients::kDivisor;
}

#endif
