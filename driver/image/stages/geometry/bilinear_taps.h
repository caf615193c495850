// Two-tap linear interpolation weights in 2^-23 fixed point.
#ifndef KS_BILINEAR_TAPS_H
#define KS_BILINEAR_TAPS_H

#include <cmath>
#include <cstdint>

constexpr uint32_t kBilinearOne = 1u << 23;
constexpr unsigned kBilinearShift = 23;

struct BilinearTaps {
    int64_t index0;
    uint32_t weight0;
    int64_t index1;  // only read when weight1 is not 0
    uint32_t weight1;
    bool bBeyond;  // the position lay past the last sample
};

// Taps of position p over samples 0 .. last. A position past the last
// sample takes that sample with full weight.
inline BilinearTaps BilinearTapsAt(double p, int64_t last) {
    if (p > static_cast<double>(last)) {
        return {last, kBilinearOne, last, 0, true};
    }
    const double m = std::floor(p);
    const double fraction = p - m;
    const int64_t index = static_cast<int64_t>(m);
    return {index, static_cast<uint32_t>((1.0 - fraction) * kBilinearOne), index + 1,
            static_cast<uint32_t>(fraction * kBilinearOne), false};
}

#endif
