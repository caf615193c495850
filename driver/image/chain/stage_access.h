// Typed access to a stage record's parameter block and private state.
#ifndef KS_STAGE_ACCESS_H
#define KS_STAGE_ACCESS_H

#include "image/chain/image_process.h"
#include "image/chain/stage_status.h"

template <class T>
const T& StageParameter(const CImageProcess_StageInformation* stage) {
    return *static_cast<const T*>(stage->pParameter);
}

template <class T>
T* StageState(const CImageProcess_StageInformation* stage) {
    return static_cast<T*>(stage->pPrivateData);
}

// Marks the stage as failed with code; always false so callers can return it.
inline bool StageFail(CImageProcess_StageInformation* stage, INT code) {
    stage->lError = code;
    return false;
}

// Installs state made by an Init; an exhausted allocation fails the stage.
template <class T>
T* InstallStageState(CImageProcess_StageInformation* stage, T* state) {
    if (state == nullptr) {
        stage->lError = kStageErrorMemory;
        return nullptr;
    }
    stage->pPrivateData = state;
    return state;
}

// Sizes the stage's output for `bytes` and sets the output length; false
// (stage error set) when the buffer cannot be had.
inline bool PrepareStageOutput(CImageProcess_StageInformation* stage, uint64_t bytes) {
    if (!CImageProcess::ResizeStageBuffer(stage, bytes)) {
        return false;
    }
    stage->dwOutputLength = static_cast<DWORD>(bytes);
    return true;
}

#endif
