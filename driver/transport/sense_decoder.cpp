/*
 * Maps raw sense bytes to one signed status code and a set of page values. DecodeSense drives the
 * work: it checks the response code, looks up the sense key, lets the ASC/ASCQ pair override it,
 * and then fills or clears the page values according to the final status. The lookups scan
 * constant tables, and bytes are read through helpers that bound each offset. Nothing is kept
 * between calls, so the caller passes in the earlier status.
 */
#include "transport/sense_decoder.h"

#include <cstring>

#include "ks_status.h"

namespace {

struct SenseKeyRow {
    uint8_t key;
    int32_t code;
};

// Sense key to code; a key not listed is no condition by itself.
const SenseKeyRow kSenseKeyTable[] = {
    {2, -VAZU_SCANNER_WARM_UP},
    {3, -VAZU_HANDSHAKE_TIMEOUT},
    {4, -VAZU_HANDSHAKE_TIMEOUT},
    {5, -VAZU_PARAMETER_CHECK_ERROR},
    {6, -VAZU_HANDSHAKE_TIMEOUT},
    {9, -VAZU_HANDSHAKE_TIMEOUT},
    {11, -VAZU_READ_ABORT},
};

// Codes are stored with their final sign: VAZU values are negated in the table, KSAPI values are
// used as defined.
struct AscRow {
    uint16_t ascAscq;
    int32_t code;
};

// ASC/ASCQ to code; these replace the key's code. 0x0000 and 0x0006 defer
// to the key, every pair not listed is an unknown error.
const AscRow kAscTable[] = {
    {0x1502, -VAZU_FB_HOME_SENSOR_ERR},
    {0x1504, -VAZU_LOCK_ERROR},
    {0x1505, -VAZU_ULTRASONIC_ERROR},
    {0x1A00, -VAZU_PARAMETER_CHECK_ERROR},
    {0x2000, -VAZU_PARAMETER_CHECK_ERROR},
    {0x2600, -VAZU_PARAMETER_CHECK_ERROR},
    {0x2601, -VAZU_PARAMETER_CHECK_ERROR},
    {0x2602, -VAZU_PARAMETER_CHECK_ERROR},
    {0x2C02, -VAZU_PARAMETER_CHECK_ERROR},
    {0x2F00, -VAZU_UNKNOW_ERROR},
    {0x4400, -VAZU_UNKNOW_ERROR},
    {0x4900, -VAZU_UNKNOW_ERROR},
    {0x4401, -VAZU_FB_DRAM_ERR},
    {0x4402, -VAZU_ADF_DRAM_ERR},
    {0x4403, -VAZU_WRITE_NVM_ERROR},
    {0x6001, -VAZU_FB_LAMP_ERR},
    {0x6002, -VAZU_ADF_LAMP_ERR},
    {0x6003, -VAZU_ADF_REAR_LAMP_ERR},
    {0x6200, -VAZU_HOME_SENSOR_ERROR},
    {0x8001, -VAZU_PAPER_JAM},
    {0x8009, -VAZU_PAPER_JAM},
    {0x8002, -VAZU_ADF_COVER_OPEN},
    {0x8003, -VAZU_NO_PAPER_IN_ADF},
    {0x8004, -VAZU_END_OF_PAGE},
    {0x8005, -VAZU_MULTI_FEED},
    {0x8007, -VAZU_FB_COVER_OPEN},
    {0x8015, -VAZU_PICK_UP_ROLLER_ERROR},
    {0x8016, KSAPI_EOP_WITH_MULTI_FEED},
    {0x801C, -VAZU_SKEW_ERROR},
    {0x801D, -VAZU_ADF_NEXT_PAGE_MISS_FEED},
    {0x8021, KSAPI_BLANK_PAPER},
    {0x8022, KSAPI_END_OF_DATA},
    {0x8023, KSAPI_DEVICE_CONDITION_2040},
    {0x8024, KSAPI_DEVICE_CONDITION_2042},
    {0x8025, KSAPI_DEVICE_CONDITION_2044},
    {0x8026, KSAPI_END_OF_SCAN},
    {0x9000, -VAZU_SCANNER_BUSY},
    {0xA001, -VAZU_SCANNER_BUSY},
};

// An offset past the end gives 0 without touching data, so a null pointer is fine with length 0.
uint8_t ByteAt(const uint8_t* data, size_t length, size_t offset)
{
    return offset < length ? data[offset] : 0;
}

// Bytes 00 00 04 B0 give 1200. Each byte is widened first, since shifting a promoted int left by
// 24 could reach its sign bit.
uint32_t Be32At(const uint8_t* data, size_t length, size_t offset)
{
    return (uint32_t(ByteAt(data, length, offset)) << 24) | (uint32_t(ByteAt(data, length, offset + 1)) << 16) |
           (uint32_t(ByteAt(data, length, offset + 2)) << 8) | uint32_t(ByteAt(data, length, offset + 3));
}

uint16_t Be16At(const uint8_t* data, size_t length, size_t offset)
{
    return uint16_t((ByteAt(data, length, offset) << 8) | ByteAt(data, length, offset + 1));
}

// The top bit is ignored: 0xF0 counts as 0x70, while 0x71 is refused. A reply too short to hold
// this byte reads as 0 and is refused too.
bool IsUnderstoodResponseCode(uint8_t byte4)
{
    const uint8_t code = byte4 & 0x7F;
    return code == 0x70 || code == 0x7F;
}

// The values are big-endian at fixed offsets; the last one ends at byte 40, inside
// KS_SENSE_LENGTH.
void TakePageValues(const uint8_t* sense, size_t length, KsSenseInformation* info)
{
    info->dwSenseInfo = Be32At(sense, length, 9);
    info->dwImageWidth = Be32At(sense, length, 19);
    info->dwImageHeight = Be32At(sense, length, 23);
    info->dwImageSize = Be32At(sense, length, 27);
    info->wImageJPEGDRI = Be16At(sense, length, 31);
    info->dwImageExtra = Be32At(sense, length, 33);
    info->dwImageScanMode = Be32At(sense, length, 37);
}

}  // namespace

int32_t SenseKeyToCode(uint8_t senseKey)
{
    for (const SenseKeyRow& row : kSenseKeyTable) {
        if (row.key == senseKey)
            return row.code;
    }
    return 0;
}

// Returns 0 only for the two pairs that defer to the key, so the caller can take any other result
// as an override.
int32_t AscAscqToCode(uint16_t ascAscq)
{
    if (ascAscq == 0x0000 || ascAscq == 0x0006)
        return 0;
    for (const AscRow& row : kAscTable) {
        if (row.ascAscq == ascAscq)
            return row.code;
    }
    return -VAZU_UNKNOW_ERROR;
}

KsSenseDecoding DecodeSense(const uint8_t* sense, size_t length, int32_t previousStatus,
                            KsSenseInformation* info)
{
    // Starts from the earlier status, which survives if the response code is not understood.
    KsSenseDecoding result{false, 0, previousStatus};
    if (sense == nullptr)
        length = 0;
    if (IsUnderstoodResponseCode(ByteAt(sense, length, 4))) {
        result.decoded = true;
        result.ascAscq = Be16At(sense, length, 7);
        // The key is the low four bits. Key 3 with pair 0x8004 first gives the handshake timeout,
        // then -VAZU_END_OF_PAGE replaces it; with pair 0x0000 the timeout stays.
        result.status = SenseKeyToCode(ByteAt(sense, length, 5) & 0x0F);
        const int32_t ascCode = AscAscqToCode(result.ascAscq);
        if (ascCode != 0)
            result.status = ascCode;
    }
    // The final status decides, including one carried over from before. info is written on both
    // paths and must not be null.
    if (result.status == 0)
        std::memset(info, 0, sizeof(*info));
    else
        TakePageValues(sense, length, info);
    return result;
}
