/*
 * Builds a 256-entry index curve from the range, the offset and the power curve, then fills the
 * destination by reading the source through it, so the source table's own shape is kept. The two
 * tables must not overlap, since the source is still read while entries are written.
 */
#include "model/special_gamma.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int kLevels = 256;

int Clamp255(int v)
{
    return std::min(255, std::max(0, v));
}
}  // namespace

void MakeSpecialGamma(const uint8_t* source, uint8_t* destination, double gamma, int offset, int base, int high,
                      int low)
{
    const int k = 255 - 2 * base;
    // With base 0, low 10 and high 245, h and l are both 10 and span is 235: inputs below 10 give
    // 0, and 245 or more give 255.
    const int h = base + k * (255 - high) / 255;
    const int l = base + k * low / 255;
    const int span = 255 - l - h;
    int curve[kLevels];
    for (int i = 0; i < kLevels; ++i) {
        if (i < l)
            curve[i] = 0;
        else if (i >= 255 - h || span <= 0)
            curve[i] = 255;
        else
            curve[i] = 255 * (i - l) / span;
    }
    for (int i = 0; i < kLevels; ++i) {
        int t = Clamp255(curve[i] + offset);
        if (gamma != 1.0 && gamma > 0.0) {
            const float scaled = float(t / 255.0);
            const float powered = float(std::pow(double(scaled), 1.0 / gamma));
            t = Clamp255(int(powered * 255.0 + 0.5));
        }
        curve[i] = t;
    }
    for (int i = 0; i < kLevels; ++i)
        destination[i] = source[curve[i]];
}
