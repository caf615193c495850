// NoProcessing: the output is a copy of the input.
#include <cstring>

#include "image/image_process.h"
#include "image/stage_access.h"

void CImageProcess::DoNoProcessing(CImageProcess_StageInformation* stage) {
    if (!PrepareStageOutput(stage, stage->dwInputLength)) {
        return;
    }
    if (stage->dwInputLength != 0) {
        std::memcpy(stage->pOutput, stage->pInput, stage->dwInputLength);
    }
}
