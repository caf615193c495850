// ModifyWidth: every line is cut to dwDstBytesPerLine bytes, or padded up to
// it with the padding value.
#include <algorithm>
#include <cstring>

#include "image/chain/image_process.h"
#include "image/chain/image_process_parameters.h"
#include "image/chain/stage_access.h"

// Changes the line width block by block without stored state. Init refuses a zero source width,
// the divisor in Do; a zero destination width passes and yields empty output.
void CImageProcess::InitModifyWidth(CImageProcess_StageInformation* stage) {
    if (StageParameter<CImageProcess_Parameter_ModifyWidth>(stage).dwSrcBytesPerLine == 0) {
        stage->lError = kStageErrorParameter;
    }
}

void CImageProcess::DoModifyWidth(CImageProcess_StageInformation* stage) {
    const auto& p = StageParameter<CImageProcess_Parameter_ModifyWidth>(stage);
    const uint64_t source = p.dwSrcBytesPerLine;
    const uint64_t dest = p.dwDstBytesPerLine;
    // One of the two steps below adapts to the case: from 6 to 8 bytes, 6 are copied and 2 filled;
    // from 10 to 8, 8 are copied and none filled.
    const uint64_t copied = std::min(source, dest);
    const uint64_t lines = stage->dwInputLength / source;
    if (!PrepareStageOutput(stage, lines * dest)) {
        return;
    }
    for (uint64_t l = 0; l < lines; ++l) {
        BYTE* out = stage->pOutput + l * dest;
        std::memcpy(out, stage->pInput + l * source, copied);
        std::memset(out + copied, p.bPaddingValue, dest - copied);
    }
}
