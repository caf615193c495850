// Set-up of the single-precision steps of the 2x2 YCC encoding and their
// error bound.
#include "image/ycc_encode_forms.h"

#include <algorithm>
#include <cmath>

namespace {

// Every single-precision rounding is within this fraction of its value, in
// any rounding mode.
constexpr double kFloatUnit = 1.0 / (1 << 23);
// The factors' own rounding (from double to float, with the double set-up's
// few ulps) is within two units.
constexpr double kFactorUnit = 2 * kFloatUnit;
// The double-precision reference lies within this of the exact values (a
// handful of roundings of values below 2^16).
constexpr double kReferenceError = 1e-9;
// The final conversion to an integer.
constexpr double kConversionError = 1.0;

// The chroma value (v - Y) / divisor + 128 over all samples, as the weights
// of R, G, B in it.
bool ChromaStaysAByte(double kr, double kg, double kb, int channel, double divisor) {
    double weight[3] = {-kr / divisor, -kg / divisor, -kb / divisor};
    weight[channel] += 1 / divisor;
    double lowest = 128;
    double highest = 128;
    for (double w : weight) {
        lowest += std::min(w, 0.0) * 255;
        highest += std::max(w, 0.0) * 255;
    }
    return lowest >= 0 && highest < 256;
}

}  // namespace

YccEncodeForms PlanYccEncodeForms(double kr, double kg, double kb) {
    YccEncodeForms plan{};
    const double scale = YccEncodeForms::kScale;
    const double redDivisor = 2 - 2 * kr;
    const double blueDivisor = 2 - 2 * kb;
    if (!(redDivisor > 0 && blueDivisor > 0 && kr >= 0 && kg >= 0 && kb >= 0)) {
        return plan;
    }
    plan.fLuma[0] = static_cast<float>(kr);
    plan.fLuma[1] = static_cast<float>(kg);
    plan.fLuma[2] = static_cast<float>(kb);
    plan.fChromaFactor[0] = static_cast<float>(scale / redDivisor);
    plan.fChromaFactor[1] = static_cast<float>(scale / blueDivisor);
    plan.fChromaOffset = static_cast<float>(128 * scale);

    // Y: three products and two sums, each below the largest Y.
    const double largestY = 255 * (kr + kg + kb);
    const double lumaError = largestY * kFactorUnit + 5 * largestY * kFloatUnit;
    double bound = scale * (lumaError + kReferenceError) + kConversionError;
    // Chroma: v - Y (below `difference`), times the factor, plus the offset.
    const double difference = 255 + largestY;
    for (double divisor : {redDivisor, blueDivisor}) {
        const double factor = scale / divisor;
        const double product = difference * factor;
        const double error = (lumaError + difference * kFloatUnit) * factor + product * (kFactorUnit + kFloatUnit) +
                             (128 * scale + product) * kFloatUnit + scale * kReferenceError + kConversionError;
        bound = std::max(bound, error);
    }
    plan.nWindow = static_cast<int32_t>(std::floor(bound)) + 1;
    plan.bUsable = std::isfinite(bound) && 4 * plan.nWindow < YccEncodeForms::kScale &&
                   ChromaStaysAByte(kr, kg, kb, 0, redDivisor) && ChromaStaysAByte(kr, kg, kb, 2, blueDivisor);
    return plan;
}
