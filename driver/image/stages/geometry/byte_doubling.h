// Depth doubling shared by C24ToC48 and G8ToG16: every byte becomes a
// 16-bit sample of the same brightness (the byte written twice, value times
// 257).
#ifndef KS_BYTE_DOUBLING_H
#define KS_BYTE_DOUBLING_H

#include "image/chain/image_process.h"
#include "image/chain/stage_access.h"

// Restrict on the parameters (not on locals) is what lets the compiler
// vectorise without a run-time overlap check. Runs of a fixed length become
// vector interleaves (the bytes unpacked with themselves) even where only
// loops without a remainder are vectorised.
inline void DoubleBytes(const BYTE* __restrict in, BYTE* __restrict out, uint64_t length) {
    constexpr uint64_t kRun = 16;
    uint64_t i = 0;
    for (; i + kRun <= length; i += kRun) {
        for (uint64_t k = 0; k < kRun; ++k) {
            out[2 * (i + k)] = in[i + k];
            out[2 * (i + k) + 1] = in[i + k];
        }
    }
    for (; i < length; ++i) {
        out[2 * i] = in[i];
        out[2 * i + 1] = in[i];
    }
}

inline void DoubleEveryByte(CImageProcess_StageInformation* stage) {
    const uint64_t length = stage->dwInputLength;
    if (!PrepareStageOutput(stage, length * 2)) {
        return;
    }
    DoubleBytes(stage->pInput, stage->pOutput, length);
}

#endif
