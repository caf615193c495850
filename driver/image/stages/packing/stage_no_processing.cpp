// NoProcessing: the output is a copy of the input.
#include <cstring>

#include "image/chain/image_process.h"
#include "image/chain/stage_access.h"

void CImageProcess::DoNoProcessing(CImageProcess_StageInformation* stage) {
    if (!PrepareStageOutput(stage, stage->dwInputLength)) {
        return;
    }
    if (stage->dwInputLength != 0) {
        std::memcpy(stage->pOutput, stage->pInput, stage->dwInputLength);
    }
}
