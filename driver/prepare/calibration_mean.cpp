#include "prepare/calibration_mean.h"

namespace {

constexpr uint32_t kGainScale = 4194304;  // 2^22: target (8-bit scale) over a 16-bit level, in 1/16384
constexpr uint32_t kGainOne = 0x4000;
constexpr uint32_t kGainMax = 0xFFFF;

}  // namespace

uint16_t BubbleSort(uint16_t* v, uint8_t n)
{
    // An empty column has no mean; without this the unsigned m below would
    // wrap and the passes would run far beyond the array.
    if (n == 0)
        return 0;
    const unsigned m = n - 1u;
    const unsigned k = m / 3;
    // Only the extremes are selected: k / 2 smallest to the front, then the
    // remaining k - k / 2 largest after them. The last sample takes no part.
    for (unsigned i = 0; i < k / 2; ++i)
        for (unsigned j = i + 1; j < m; ++j)
            if (v[j] < v[i]) {
                const uint16_t t = v[i];
                v[i] = v[j];
                v[j] = t;
            }
    for (unsigned i = k / 2; i < k; ++i)
        for (unsigned j = i + 1; j < m; ++j)
            if (v[j] > v[i]) {
                const uint16_t t = v[i];
                v[i] = v[j];
                v[j] = t;
            }
    if (k >= n)
        return 0;
    uint32_t sum = 0;
    for (unsigned i = k; i < n; ++i)
        sum += v[i];
    return static_cast<uint16_t>(sum / (n - k));
}

uint16_t CalibrationGain(uint16_t target, uint16_t level)
{
    const uint32_t divisor = level == 0 ? 1u : level;
    const uint32_t product = static_cast<uint32_t>(target) * kGainScale;  // truncated to 32 bits
    const uint32_t g = product / divisor;
    if (g < kGainOne)
        return kGainOne;
    if (g > kGainMax)
        return kGainMax;
    return static_cast<uint16_t>(g);
}
