// Software gamma, SWGamma: byte c of every pixel goes through table c.
#include "image/avx2_kernels.h"
#include "image/image_process.h"
#include "image/image_process_parameters.h"
#include "image/stage_access.h"

namespace {

// Output never overlaps the input or the tables; saying so lets the loop
// keep the tables' addresses in registers. The channels are written out one
// by one: a loop over them, left to the compiler, stays a loop whose exit
// branch costs more than the lookups.
void ApplyGamma1(const BYTE (*__restrict tables)[256], const BYTE* __restrict in, BYTE* __restrict out,
                 uint64_t pixels) {
    const BYTE* __restrict t0 = tables[0];
    uint64_t i = 0;
#if KS_IMAGE_AVX2
    if (ImageVectorPathEnabled()) {
        i = Avx2GammaGrey(t0, in, out, pixels);
    }
#endif
    for (; i < pixels; ++i) {
        out[i] = t0[in[i]];
    }
}

void ApplyGamma2(const BYTE (*__restrict tables)[256], const BYTE* __restrict in, BYTE* __restrict out,
                 uint64_t pixels) {
    const BYTE* __restrict t0 = tables[0];
    const BYTE* __restrict t1 = tables[1];
    for (uint64_t i = 0; i < pixels; ++i) {
        out[2 * i] = t0[in[2 * i]];
        out[2 * i + 1] = t1[in[2 * i + 1]];
    }
}

void ApplyGamma3(const BYTE (*__restrict tables)[256], const BYTE* __restrict in, BYTE* __restrict out,
                 uint64_t pixels) {
    const BYTE* __restrict t0 = tables[0];
    const BYTE* __restrict t1 = tables[1];
    const BYTE* __restrict t2 = tables[2];
    uint64_t i = 0;
#if KS_IMAGE_AVX2
    if (ImageVectorPathEnabled()) {
        i = Avx2GammaColour(tables, in, out, pixels);
    }
#endif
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
