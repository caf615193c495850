/*
 * Copies one gamma table into its place in the item's gamma store and marks the store as changed.
 * IntenalSetGamma turns head and channel into one or more StoreOne calls; StoreOne does the
 * checks, the comparison and the copy. The bits argument is only logged.
 */
#include "parameters/gamma_store_write.h"

#include <cstring>

#include "ks_status.h"
#include "log/driver_log.h"
#include "registry/scanner_item.h"

namespace {

constexpr uint32_t kBothHeads = 0;
constexpr uint32_t kColourChannels = 0;
constexpr uint32_t kHighestChannel = 3;

long StoreOne(CScannerManagerScannerItem* item, const uint8_t* table, uint32_t size, uint32_t channel,
              uint32_t head)
{
    if (head < 1 || head > KS_GAMMA_HEADS) {
        DbgPrintf(1, "Illegal head =%d", static_cast<int>(head));
        return KS_NEG(VAZU_PARAMETER_CHECK_ERROR);
    }
    if (channel > kHighestChannel) {
        DbgPrintf(1, "Illegal Filter =%d", static_cast<int>(channel));
        return KS_NEG(VAZU_PARAMETER_CHECK_ERROR);
    }
    const uint32_t tableSize = item->wGammaBytesPerHead / KS_GAMMA_CHANNELS;
    if (item->pGammaTable == nullptr || size != tableSize)
        return KS_NEG(VAZU_PARAMETER_CHECK_ERROR);
    // Heads count from 1, channels from 0. With 2048 bytes per head and 512 per channel table,
    // head 2 channel 3 starts at 2048 + 1536 = 3584.
    uint8_t* target = item->pGammaTable + (head - 1) * item->wGammaBytesPerHead + channel * tableSize;
    // Tested before the job check, so that repeating the same table during a job gives no warning
    // and does not raise dwGammaChanged.
    if (std::memcmp(target, table, size) == 0)
        return 0;
    // During a job a different table is dropped, yet the caller still gets 0.
    if (item->dwJobActive) {
        DbgPrintf(1, "WARNING: GammaTable set different value in job");
        return 0;
    }
    std::memcpy(target, table, size);
    item->dwGammaChanged = 1;
    return 0;
}

}  // namespace

long IntenalSetGamma(CScannerManagerScannerItem* item, const uint8_t* table, uint32_t size, uint32_t bits,
                     uint32_t channel, uint32_t head)
{
    DbgPrintf(1, "=> IntenalSetGamma");
    DbgPrintf(1, " Size=%d   bits=%d   Filter=%d   head=%d", static_cast<int>(size), static_cast<int>(bits),
              static_cast<int>(channel), static_cast<int>(head));
    long ret = 0;
    if (head == kBothHeads) {
        // Both heads; the inner results are not looked at.
        for (uint32_t h = 1; h <= KS_GAMMA_HEADS; ++h) {
            if (channel == kColourChannels) {
                for (uint32_t c = 1; c <= kHighestChannel; ++c)
                    StoreOne(item, table, size, c, h);
            } else {
                StoreOne(item, table, size, channel, h);
            }
        }
    } else {
        ret = StoreOne(item, table, size, channel, head);
    }
    DbgPrintf(1, "<= IntenalSetGamma");
    return ret;
}
