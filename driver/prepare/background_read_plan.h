// How the device sends the background lines of both sides, by duplex mode:
// two reads of one side each, or one read that holds both sides in
// alternating blocks.
#ifndef KS_PREPARE_BACKGROUND_READ_PLAN_H
#define KS_PREPARE_BACKGROUND_READ_PLAN_H

#include <cstdint>

#include "prepare/background_geometry.h"

class CScanner;

struct KsBackgroundReadPlan {
    uint32_t dwReads;        // 1 or 2
    uint64_t qwFirstRead;    // bytes of the first read (the second is T)
    uint64_t qwWorking;      // bytes of a working buffer
    uint64_t qwBlock;        // de-interleave block; 0 when the data are not interleaved
    bool bTwoSides;          // rear data follow the front data at offset T
};

KsBackgroundReadPlan PlanBackgroundRead(CScanner* model, const SCANPARAMETER_UNION& d,
                                        const KsBackgroundGeometry& g);

// Cuts `both` (2T bytes of alternating blocks, front first) into the front
// data at out[0..T) and the rear data at out[T..2T). The last block may be
// short; nothing is written beyond either side. False for a block of 0.
bool DeinterleaveBackground(const uint8_t* both, uint64_t t, uint64_t block, uint8_t* out);

#endif
