// One entry of an image-stage chain description: the stage and its
// parameter record.
#ifndef KS_STAGE_PARAMETER_H
#define KS_STAGE_PARAMETER_H

#include <cstdint>

struct CImageProcess_InitializeParameter {
    uint32_t dwStageId;
    void* pParameter;
};

#endif
