/*
 * Allocates an item's gamma store and fills it with ramps. The old store is freed first, so a
 * failed allocation leaves the item with a null table and 0 bytes per head.
 */
#include "interface/gamma_store.h"

#include <new>

#include "registry/scanner_item.h"

namespace {
constexpr uint8_t kSixteenBitGamma = 0x1;
constexpr uint32_t kTableBytes8 = 256;
constexpr uint32_t kTableBytes16 = 512;
}  // namespace

uint32_t GammaTableSize(uint8_t inquiryByte120)
{
    // Only the upper four bits count: 0x10 to 0x1F give 512, other values 256.
    return (inquiryByte120 >> 4) == kSixteenBitGamma ? kTableBytes16 : kTableBytes8;
}

bool ResetGammaStore(CScannerManagerScannerItem* item, uint8_t inquiryByte120)
{
    delete[] item->pGammaTable;
    item->pGammaTable = nullptr;
    item->wGammaBytesPerHead = 0;
    const uint32_t tableSize = GammaTableSize(inquiryByte120);
    const uint32_t perHead = tableSize * KS_GAMMA_CHANNELS;
    const uint32_t total = perHead * KS_GAMMA_HEADS;
    uint8_t* store = new (std::nothrow) uint8_t[total];
    if (store == nullptr)
        return false;
    // Every table starts as the ramp whose byte i holds i modulo 256.
    for (uint32_t i = 0; i < total; ++i)
        store[i] = static_cast<uint8_t>(i % tableSize % 256);
    item->pGammaTable = store;
    item->wGammaBytesPerHead = static_cast<uint16_t>(perHead);
    return true;
}
