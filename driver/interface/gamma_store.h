// The device's gamma store: two heads of four channel tables (channel 0 and
// the colour channels 1 to 3), head 1 first.
#ifndef KS_GAMMA_STORE_H
#define KS_GAMMA_STORE_H

#include <cstdint>

struct CScannerManagerScannerItem;

// Table size from inquiry byte 120: 512 bytes for 16-bit gamma, else 256.
uint32_t GammaTableSize(uint8_t inquiryByte120);
// Replaces the store with ramp tables; false when memory runs out.
bool ResetGammaStore(CScannerManagerScannerItem* item, uint8_t inquiryByte120);

#endif
