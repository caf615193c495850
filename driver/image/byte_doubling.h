// Depth doubling shared by C24ToC48 and G8ToG16: every byte becomes a
// 16-bit sample of the same brightness (the byte written twice, value times
// 257).
#ifndef KS_BYTE_DOUBLING_H
#define KS_BYTE_DOUBLING_H

#include <cstring>

#include "image/image_process.h"
#include "image/stage_access.h"

inline void DoubleEveryByte(CImageProcess_StageInformation* stage) {
    const uint64_t length = stage->dwInputLength;
    if (!PrepareStageOutput(stage, length * 2)) {
        return;
    }
    const BYTE* __restrict in = stage->pInput;
    BYTE* __restrict out = stage->pOutput;
    uint64_t i = 0;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Four bytes at a time: spread them to 16-bit lanes and double each.
    for (; i + 4 <= length; i += 4) {
        uint32_t four;
        std::memcpy(&four, in + i, 4);
        uint64_t x = four;
        x = (x | (x << 16)) & 0x0000FFFF0000FFFFull;
        x = (x | (x << 8)) & 0x00FF00FF00FF00FFull;
        x *= 0x0101;
        std::memcpy(out + 2 * i, &x, 8);
    }
#endif
    for (; i < length; ++i) {
        out[2 * i] = in[i];
        out[2 * i + 1] = in[i];
    }
}

#endif
