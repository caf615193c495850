// An image-stage list of a model: a count and up to eight stage entries
// whose parameter records live in the model's stage parameter block.
#ifndef KS_STAGE_LIST_H
#define KS_STAGE_LIST_H

#include <cstdint>

#include "model/stage_parameter.h"

constexpr uint32_t KS_STAGE_LIST_MAX = 8;

struct KsStageList {
    uint32_t dwCount;
    CImageProcess_InitializeParameter Entries[KS_STAGE_LIST_MAX];
};

#endif
