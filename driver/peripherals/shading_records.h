// The records the shading and flash-RAM calls derive from the stored
// raw-data control record and the last control exchange.
#ifndef KS_PERIPHERALS_SHADING_RECORDS_H
#define KS_PERIPHERALS_SHADING_RECORDS_H

#include <cstdint>

#include "ksapi_peripherals.h"

constexpr uint32_t KS_RAW_CONTROL_RECORD_SIZE = 36;
constexpr uint32_t KS_SHADING_RECORD_SIZE = 20;

// The 20-byte control record of one shading exchange, from the stored
// 36-byte raw-data control record and the caller's value.
void BuildShadingControlRecord(const uint8_t* stored, uint8_t value, uint8_t* record);
// Line size in bytes: the WORD at offset 4 of the control result, scaled
// by the stored record's byte 20.
uint32_t FlashRamLineSize(const uint8_t* stored, const uint8_t* controlResult);
void BuildFlashRamInfo(uint32_t lineSize, FLASHRAMINFO_VER200* info);

#endif
