// The device's 260-byte setting record: WORD identifier, BYTE type (1: the
// data are WORDs), BYTE data length, two further bytes, data from byte 6.
// Converting swaps the identifier and, for type 1, the data WORDs; the same
// step turns device order into host order and back.
#ifndef KS_SETTING_RECORD_H
#define KS_SETTING_RECORD_H

#include <cstdint>

constexpr uint32_t KS_SETTING_RECORD_SIZE = 260;

void ConvertSettingRecord(uint8_t* record);

#endif
