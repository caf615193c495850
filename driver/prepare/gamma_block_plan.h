// Which stored gamma table goes to which device colour channel.
#ifndef KS_PREPARE_GAMMA_BLOCK_PLAN_H
#define KS_PREPARE_GAMMA_BLOCK_PLAN_H

#include <cstdint>

struct SCANPARAMETER_UNION;
class CScanner;

struct KsGammaBlock {
    uint8_t byStoreTable;   // 0-3 head 1, 4-7 head 2
    uint8_t byDeviceChannel;  // 0 red, 1 green, 2 blue
};

struct KsGammaPlan {
    uint32_t dwCount;
    KsGammaBlock Blocks[3];
};

// The blocks for the device request; false when its ColorFilter names no
// channel (above 3).
bool PlanGammaBlocks(CScanner* model, const SCANPARAMETER_UNION& d, KsGammaPlan* plan);

#endif
