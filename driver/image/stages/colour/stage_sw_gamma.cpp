// Software gamma, SWGamma: byte c of every pixel goes through table c.
#include "image/chain/image_process.h"
#include "image/chain/image_process_parameters.h"
#include "image/chain/stage_access.h"
#include "image/vector/vector_kernels.h"

namespace {

// Pixels [0, n) by a vector kernel, n = 0 on the portable path.
uint64_t VectorGammaPixels(const BYTE (*tables)[256], unsigned channels, const BYTE* in, BYTE* out,
                           uint64_t pixels) {
    return ImageVectorKernelsEnabled() ? VectorGamma(tables, channels, in, out, pixels) : 0;
}

// Output never overlaps the input or the tables; saying so lets the loop
// keep the tables' addresses in registers. The channels are written out one
// by one: a loop over them, left to the compiler, stays a loop whose exit
// branch costs more than the lookups.
void ApplyGamma1(const BYTE (*__restrict tables)[256], const BYTE* __restrict in, BYTE* __restrict out,
                 uint64_t pixels) {
    const BYTE* __restrict t0 = tables[0];
    uint64_t i = VectorGammaPixels(tables, 1, in, out, pixels);
    for (; i < pixels; ++i) {
        out[i] = t0[in[i]];
    }
}

void ApplyGamma2(const BYTE (*__restrict tables)[256], const BYTE* __restrict in, BYTE* __restrict out,
                 uint64_t pixels) {
    const BYTE* __restrict t0 = tables[0];
    const BYTE* __restrict t1 = tables[1];
    for (uint64_t i = VectorGammaPixels(tables, 2, in, out, pixels); i < pixels; ++i) {
        out[2 * i] = t0[in[2 * i]];
        out[2 * i + 1] = t1[in[2 * i + 1]];
    }
}

void ApplyGamma3(const BYTE (*__restrict tables)[256], const BYTE* __restrict in, BYTE* __restrict out,
                 uint64_t pixels) {
    const BYTE* __restrict t0 = tables[0];
    const BYTE* __restrict t1 = tables[1];
    const BYTE* __restrict t2 = tables[2];
    uint64_t i = VectorGammaPixels(tables, 3, in, out, pixels);
    for (; i < pixels; ++i) {
        out[3 * i] = t0[in[3 * i]];
        out[3 * i + 1] = t1[in[3 * i + 1]];
        out[3 * i + 2] = t2[in[3 * i + 2]];
    }
}

}  // namespace

void CImageProcess::InitSWGamma(CImageProcess_StageInformation* stage) {
    const auto& p = StageParameter<CImageProcess_Parameter_SWGamma>(stage);
    if (p.dwChannels < 1 || p.dwChannels > 3 || p.dwPixels == 0) {
        stage->lError = kStageErrorParameter;
    }
}

void CImageProcess::DoSWGamma(CImageProcess_StageInformation* stage) {
    const auto& p = StageParameter<CImageProcess_Parameter_SWGamma>(stage);
    const uint64_t lineBytes = uint64_t(p.dwChannels) * p.dwPixels;
    const uint64_t pixels = stage->dwInputLength / lineBytes * p.dwPixels;
    if (!PrepareStageOutput(stage, pixels * p.dwChannels)) {
        return;
    }
    const BYTE* in = stage->pInput;
    BYTE* out = stage->pOutput;
    switch (p.dwChannels) {
        case 1:
            ApplyGamma1(p.bGammaTable, in, out, pixels);
            break;
        case 2:
            ApplyGamma2(p.bGammaTable, in, out, pixels);
            break;
        default:
            ApplyGamma3(p.bGammaTable, in, out, pixels);
            break;
    }
}
