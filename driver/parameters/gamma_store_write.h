// Storing one gamma table into the device's gamma store by head and
// channel; head 0 stands for both heads, channel 0 for the three colours.
#ifndef KS_GAMMA_STORE_WRITE_H
#define KS_GAMMA_STORE_WRITE_H

#include <cstdint>

struct CScannerManagerScannerItem;

// 0 or -2005. `table` holds `size` bytes, the store's channel table size.
long IntenalSetGamma(CScannerManagerScannerItem* item, const uint8_t* table, uint32_t size, uint32_t bits,
                     uint32_t channel, uint32_t head);

#endif
