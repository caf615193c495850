// Parameter check and vertical line counts of the scalers.
#include "image/stages/geometry/scale_geometry.h"

// Checks a scaler's parameters, then turns each block's input lines into an output line count,
// whose divisors are non-zero only once the check has passed.
bool ScaleParametersUsable(const CImageProcess_Parameter_Scale& p, bool allowOneBit) {
    const bool depthKnown = p.dwBitsPerPixel == 8 || p.dwBitsPerPixel == 24 || (allowOneBit && p.dwBitsPerPixel == 1);
    if (!depthKnown || p.dwSrcWidth == 0 || p.dwDestWidth == 0) {
        return false;
    }
    const ScaleLineSizes sizes = ScaleLineSizesOf(p);
    // Seven one-bit pixels truncate to 7 / 8 = 0 bytes.
    if (sizes.qwInputLineBytes == 0 || sizes.qwOutputLineBytes == 0) {
        return false;
    }
    if (p.blUseYRateFraction != 0) {
        return p.dwYRateFraction[0] != 0 && p.dwYRateFraction[1] != 0;
    }
    return p.dwSrcLength != 0 && p.dwDestLength != 0;
}

uint64_t ScaleLineCounter::OutputLines(const CImageProcess_Parameter_Scale& p, uint64_t inputLines) {
    if (p.blUseYRateFraction != 0) {
        return inputLines * p.dwYRateFraction[0] / p.dwYRateFraction[1];
    }
    m_qwInputLines += inputLines;
    // Scaling the running total stops rounding loss from adding up: 3 lines to 2, fed singly,
    // yield 1, 0, 1.
    uint64_t target = m_qwInputLines * p.dwDestLength / p.dwSrcLength;
    if (inputLines != 0 && target == 0) {
        target = 1;
    }
    // An empty block after a target raised to 1 can compute 0; unguarded, the unsigned difference
    // would wrap.
    const uint64_t out = target > m_qwTarget ? target - m_qwTarget : 0;
    if (target > m_qwTarget) {
        m_qwTarget = target;
    }
    return out;
}
