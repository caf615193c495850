// The floored chroma shifts of the YCC decoders, floor(k / 2000) of a
// channel's chroma term k, in 16-bit integer steps for the vector decoder:
//   q = floor(k / 16), saturated to 16 bits,
//   shift = floor((q + 125 n) * 33555 / 2^22) - n,
// with n chosen per channel so that q + 125 n is never negative. The
// multiplier is 2^22 / 125 rounded up; it is exact only while q + 125 n stays
// below about 59000, so the set-up checks the steps against the exact floored
// division for every chroma value (pair, for green) of the coefficients in
// use and allows the integer steps only when all agree.
#ifndef KS_YCC_SHIFT_DIVISION_H
#define KS_YCC_SHIFT_DIVISION_H

#include <cstdint>

#include "image/ycc/ycc_coefficients.h"
#include "ks_base_types.h"

struct YccShiftDivision {
    static constexpr uint16_t kMultiplier = 33555;
    static constexpr int kShift = 6;  // after the high half of the product

    // Per channel (R, G, B): the bias 125 n and n.
    uint16_t wBias[3];
    uint16_t wBiasQuotient[3];
    // True when the steps gave the exact shift for every input.
    bool bExact;

    // The steps for the chroma term k of `channel`, as the vector lanes do
    // them.
    INT Shift(int channel, INT k) const;
};

// Plans and checks the integer steps for the coefficients.
YccShiftDivision PlanYccShiftDivision(const YccCoefficients& c);

#endif
