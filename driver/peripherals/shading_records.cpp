/*
 * Derives the small fixed-layout records for shading and flash-RAM calls from bytes the device
 * record already holds. The same stored byte 20 goes into the shading record and later picks the
 * line scale, so both must come from the same stored control record.
 */
#include "peripherals/shading_records.h"

#include <cstring>

namespace {

constexpr uint32_t kWordAt = 4;
constexpr uint32_t kCopiedFrom = 6;
constexpr uint32_t kCopiedBytes = 6;
constexpr uint32_t kSensorByte = 20;   // also decides the flash-RAM line scale
constexpr uint32_t kModeByte = 21;     // raw-data mode
constexpr uint32_t kMarker = 0xAABBCC;

uint16_t HostWord(const uint8_t* p)
{
    // Copying allows odd addresses and keeps the host's byte order.
    uint16_t v = 0;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

void PutHostWord(uint8_t* p, uint16_t v)
{
    std::memcpy(p, &v, sizeof(v));
}

// Modes the device knows keep their value; any other becomes 1.
uint8_t ShadingMode(uint8_t stored)
{
    return (stored == 0 || stored == 1 || stored == 5) ? stored : 1;
}

}  // namespace

void BuildShadingControlRecord(const uint8_t* stored, uint8_t value, uint8_t* record)
{
    std::memset(record, 0, 20);
    PutHostWord(record, 200);
    PutHostWord(record + 2, 20);
    PutHostWord(record + kWordAt, HostWord(stored + kWordAt));
    std::memcpy(record + kCopiedFrom, stored + kCopiedFrom, kCopiedBytes);
    record[12] = stored[kSensorByte];
    record[13] = value;
    record[14] = 1;
    // A stored 5 stays 5, a stored 7 becomes 1; bytes 16 to 19 remain 0.
    record[15] = ShadingMode(stored[kModeByte]);
}

// For a word of 5100, sensor byte 1 gives 637 (truncated), 3 gives 15300 and 2 gives 5100.
uint32_t FlashRamLineSize(const uint8_t* stored, const uint8_t* controlResult)
{
    const uint32_t base = HostWord(controlResult + kWordAt);
    switch (stored[kSensorByte]) {
    case 0:
    case 1:
        return base / 8;
    case 3:
    case 4:
        return base * 3;
    default:
        return base;
    }
}

void BuildFlashRamInfo(uint32_t lineSize, FLASHRAMINFO_VER200* info)
{
    std::memset(info, 0, sizeof(*info));
    info->Version = 200;
    info->Size = sizeof(FLASHRAMINFO_VER200);
    info->Byte4 = 1;
    info->Byte5 = 4;
    info->Marker = kMarker;
    info->LineSize = lineSize;
}
