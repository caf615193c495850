// Set-up and exhaustive check of the YCC decoders' integer shift division.
#include "image/ycc/ycc_shift_division.h"

#include <algorithm>

namespace {

constexpr INT kDivisor = YccCoefficients::kDivisor;
constexpr INT kStep = 125;  // kDivisor / 16

INT FloorDiv(INT a, INT b) {
    const INT q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

// floor(k / 16) as the 16-bit pack leaves it.
INT Sixteenths(INT k) {
    return std::min<INT>(std::max<INT>(k >> 4, INT16_MIN), INT16_MAX);
}

// Chroma terms of one channel for every input: c * (v - 128), or for green
// every pair c2 (Cr - 128) + c3 (Cb - 128).
template <class Visit>
bool EveryTerm(const YccCoefficients& c, int channel, Visit visit) {
    for (INT cr = 0; cr < 256; ++cr) {
        if (channel != 1) {
            const INT k = (channel == 0 ? c.c0 : c.c5) * (cr - 128);
            if (!visit(k)) {
                return false;
            }
            continue;
        }
        for (INT cb = 0; cb < 256; ++cb) {
            if (!visit(c.c2 * (cr - 128) + c.c3 * (cb - 128))) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

INT YccShiftDivision::Shift(int channel, INT k) const {
    const uint16_t biased = static_cast<uint16_t>(Sixteenths(k) + wBias[channel]);
    const uint32_t high = (uint32_t(biased) * kMultiplier) >> 16;
    return static_cast<INT>(high >> kShift) - wBiasQuotient[channel];
}

YccShiftDivision PlanYccShiftDivision(const YccCoefficients& c) {
    YccShiftDivision plan{};
    plan.bExact = true;
    for (int channel = 0; channel < 3; ++channel) {
        INT lowest = 0;
        EveryTerm(c, channel, [&](INT k) {
            lowest = std::min(lowest, Sixteenths(k));
            return true;
        });
        const INT n = (kStep - 1 - lowest) / kStep;  // ceil(-lowest / 125)
        if (kStep * n > UINT16_MAX) {
            plan.bExact = false;
            return plan;
        }
        plan.wBias[channel] = static_cast<uint16_t>(kStep * n);
        plan.wBiasQuotient[channel] = static_cast<uint16_t>(n);
        plan.bExact = plan.bExact && EveryTerm(c, channel, [&](INT k) {
            return plan.Shift(channel, k) == FloorDiv(k, kDivisor);
        });
    }
    return plan;
}
