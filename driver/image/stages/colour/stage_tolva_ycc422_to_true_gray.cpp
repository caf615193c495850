// Plane YCC to grey, TolvaYCC422ToTrueGray: the two luma planes of each line
// pair are the grey lines (through the gamma table when asked); the chroma
// planes are skipped.
#include <cstring>

#include "image/chain/image_process.h"
#include "image/chain/image_process_parameters.h"
#include "image/chain/stage_access.h"

void CImageProcess::InitTolvaYCC422ToTrueGray(CImageProcess_StageInformation* stage) {
    if (StageParameter<CImageProcess_Parameter_TolvaYCC422ToTrueGray>(stage).Pixel == 0) {
        stage->lError = kStageErrorParameter;
    }
}

void CImageProcess::DoTolvaYCC422ToTrueGray(CImageProcess_StageInformation* stage) {
    const auto& p = StageParameter<CImageProcess_Parameter_TolvaYCC422ToTrueGray>(stage);
    const uint64_t lumaBytes = 2ull * p.Pixel;
    const uint64_t pairs = stage->dwInputLength / (2 * lumaBytes);
    if (!PrepareStageOutput(stage, pairs * lumaBytes)) {
        return;
    }
    for (uint64_t pair = 0; pair < pairs; ++pair) {
        const BYTE* in = stage->pInput + pair * 2 * lumaBytes;
        BYTE* out = stage->pOutput + pair * lumaBytes;
        if (p.blApplyGamma == 0) {
            std::memcpy(out, in, lumaBytes);
            continue;
        }
        for (uint64_t i = 0; i < lumaBytes; ++i) {
            out[i] = p.bGammaTable[in[i]];
        }
    }
}
