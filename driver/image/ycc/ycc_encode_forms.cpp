// Set-up of the single-precision steps of the 2x2 YCC encoding and their
// error bound.
#include "image/ycc/ycc_encode_forms.h"

#include <algorithm>
#include <cmath>

namespace {

// Every single-precision rounding is within this fraction of its value, in
// any rounding mode.
constexpr double kFloatUnit = 1.0 / (1 << 23);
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

// |v - Y| over all samples for the chroma of `channel` (0 red, 2 blue):
// v - Y = (1 - Kv) v - (the other weights) (the other samples).
double LargestDifference(double kr, double kg, double kb, int channel) {
    const double own = channel == 0 ? kr : kb;
    return 255 * std::max(std::fabs(1 - own), kr + kg + kb - own);
}

// How far the single-precision value of a positive factor lies from it,
// as a fraction of it.
double FactorError(double exact) {
    return std::fabs(static_cast<double>(static_cast<float>(exact)) - exact) / exact + kReferenceError;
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
    const double weights[3] = {kr, kg, kb};
    for (int c = 0; c < 3; ++c) {
        plan.fLuma[c] = static_cast<float>(weights[c]);
    }
    plan.fChromaFactor[0] = static_cast<float>(scale / redDivisor);
    plan.fChromaFactor[1] = static_cast<float>(scale / blueDivisor);

    // Y: the weights' own rounding, then three products and two sums, each
    // rounding once below the largest Y (a fused multiply-add rounds once
    // where a product and a sum round twice, so the bound holds for it too).
    const double largestY = 255 * (kr + kg + kb);
    double lumaError = 5 * largestY * kFloatUnit + kReferenceError;
    for (int c = 0; c < 3; ++c) {
        lumaError += 255 * std::fabs(static_cast<double>(plan.fLuma[c]) - weights[c]);
    }
    double bound = scale * lumaError + kConversionError;
    // Chroma: v - Y (one rounding, below `difference`), then the product by
    // the factor and a sum with 128 kScale, each rounding once (the vector
    // encoders add the 128 to the block means instead, exactly: the bound
    // keeps room for that sum all the same).
    const double divisors[2] = {redDivisor, blueDivisor};
    for (int k = 0; k < 2; ++k) {
        const double divisor = divisors[k];
        const double difference = LargestDifference(kr, kg, kb, 2 * k) + lumaError;
        const double differenceError = lumaError + difference * kFloatUnit;
        const double quotient = difference / divisor;
        const double error = differenceError / divisor + quotient * FactorError(scale / divisor) +
                             quotient * kFloatUnit + (128 + quotient) * kFloatUnit + kReferenceError;
        bound = std::max(bound, scale * error + kConversionError);
    }
    plan.nWindow = static_cast<int32_t>(std::floor(bound)) + 1;
    plan.bUsable = std::isfinite(bound) && 4 * plan.nWindow < YccEncodeForms::kScale &&
                   ChromaStaysAByte(kr, kg, kb, 0, redDivisor) && ChromaStaysAByte(kr, kg, kb, 2, blueDivisor);
    return plan;
}
