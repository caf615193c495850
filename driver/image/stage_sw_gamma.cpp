// Software gamma, SWGamma: byte c of every pixel goes through table c.
#include "image/image_process.h"
#include "image/image_process_parameters.h"
#include "image/stage_access.h"

namespace {

// Output never overlaps the input or the tables; saying so lets the loop
// keep the tables' addresses in registers.
template <unsigned channels>
void ApplyGamma(const BYTE (*__restrict tables)[256], const BYTE* __restrict in, BYTE* __restrict out,
                uint64_t pixels) {
    for (uint64_t i = 0; i < pixels; ++i) {
        for (unsigned c = 0; c < channels; ++c) {
            out[i * channels + c] = tables[c][in[i * channels + c]];
        }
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
    switch (p.dwChannels) {
        case 1:
            ApplyGamma<1>(p.bGammaTable, stage->pInput, stage->pOutput, pixels);
            break;
        case 2:
            ApplyGamma<2>(p.bGammaTable, stage->pInput, stage->pOutput, pixels);
            break;
        default:
            ApplyGamma<3>(p.bGammaTable, stage->pInput, stage->pOutput, pixels);
            break;
    }
}
