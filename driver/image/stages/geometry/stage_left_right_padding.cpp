// LeftRightPadding: every line gets dwLeftPaddingBytes bytes of the padding
// value in front and dwRightPaddingBytes behind.
#include <cstring>

#include "image/chain/image_process.h"
#include "image/chain/image_process_parameters.h"
#include "image/chain/stage_access.h"

// Widens each line of a block by a constant margin on either side, keeping no state between
// blocks. Init rejects a zero source width because Do divides the input length by it.
void CImageProcess::InitLeftRightPadding(CImageProcess_StageInformation* stage) {
    if (StageParameter<CImageProcess_Parameter_LeftRightPadding>(stage).dwSourceBytesPerLine == 0) {
        stage->lError = kStageErrorParameter;
    }
}

void CImageProcess::DoLeftRightPadding(CImageProcess_StageInformation* stage) {
    const auto& p = StageParameter<CImageProcess_Parameter_LeftRightPadding>(stage);
    const uint64_t source = p.dwSourceBytesPerLine;
    const uint64_t lineBytes = uint64_t(p.dwLeftPaddingBytes) + source + p.dwRightPaddingBytes;
    const uint64_t lines = stage->dwInputLength / source;
    if (!PrepareStageOutput(stage, lines * lineBytes)) {
        return;
    }
    for (uint64_t l = 0; l < lines; ++l) {
        BYTE* out = stage->pOutput + l * lineBytes;
        std::memset(out, p.bPaddingValue, p.dwLeftPaddingBytes);
        std::memcpy(out + p.dwLeftPaddingBytes, stage->pInput + l * source, source);
        std::memset(out + p.dwLeftPaddingBytes + source, p.bPaddingValue, p.dwRightPaddingBytes);
    }
}
