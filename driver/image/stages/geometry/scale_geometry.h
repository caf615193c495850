// What the three scalers share: the check of their parameter block, the line
// sizes, and the running count that decides how many output lines a block
// yields.
#ifndef KS_SCALE_GEOMETRY_H
#define KS_SCALE_GEOMETRY_H

#include <cstdint>

#include "image/chain/image_process_parameters.h"

struct ScaleLineSizes {
    uint64_t qwInputLineBytes;
    uint64_t qwOutputLineBytes;
};

inline ScaleLineSizes ScaleLineSizesOf(const CImageProcess_Parameter_Scale& p) {
    return {uint64_t(p.dwBitsPerPixel) * p.dwSrcWidth / 8, uint64_t(p.dwBitsPerPixel) * p.dwDestWidth / 8};
}

// False for blocks a scaler cannot work with: a depth other than the allowed
// ones, empty lines, or a vertical ratio with a zero term (it would divide
// by zero).
bool ScaleParametersUsable(const CImageProcess_Parameter_Scale& p, bool allowOneBit);

// Vertical line counts of NearestScale and BiLinearScale. With the ratio form
// each block yields in * numerator / denominator lines; otherwise the page's
// running input count is mapped onto the page's output length.
class ScaleLineCounter {
public:
    void Reset() {
        m_qwInputLines = 0;
        m_qwTarget = 0;
    }
    uint64_t OutputLines(const CImageProcess_Parameter_Scale& p, uint64_t inputLines);

private:
    uint64_t m_qwInputLines = 0;
    uint64_t m_qwTarget = 0;
};

#endif
