// Failure codes of the chain and its stages (kept negative inside ksapi).
#ifndef KS_STAGE_STATUS_H
#define KS_STAGE_STATUS_H

#include "ks_base_types.h"
#include "ks_status.h"

// An unknown stage id, or a parameter block a stage cannot work with.
constexpr INT kStageErrorParameter = -VAZU_PARAMETER_CHECK_ERROR;
// Memory exhausted (also a size too large to allocate).
constexpr INT kStageErrorMemory = -VAZU_ALLOCATE_MEMORY_FAILED;

#endif
