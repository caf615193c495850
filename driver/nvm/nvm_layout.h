// Layout of the non-volatile records: the fields of each version with their
// offsets and widths, used to convert between device and host order and to
// log the record.
#ifndef KS_NVM_LAYOUT_H
#define KS_NVM_LAYOUT_H

#include <cstdint>

constexpr uint32_t KS_NVM_RECORD_V1 = 132;
constexpr uint32_t KS_NVM_RECORD_V2 = 262;
constexpr uint8_t KS_NVM_CALLER_V1 = 100;
constexpr uint8_t KS_NVM_CALLER_V2 = 200;

// Offsets in a version-1 record (a version-2 record has them one byte
// later from PadScanCount on).
enum KsNvmOffset : uint32_t {
    KS_NVM_CTRL_ID = 0,
    KS_NVM_VERSION = 2,
    KS_NVM_SIZE = 3,
    KS_NVM_EDGES = 20,
    KS_NVM_BORN_MONTH = 32,
    KS_NVM_FIRST_SCAN_MONTH = 38,
    KS_NVM_CCD_TYPE = 48,
    KS_NVM_SN = 50,
    KS_NVM_POWER_SAVING = 74,
    KS_NVM_FUNCTION_INDEX = 125,
    KS_NVM_POWER_OFF = 126,
};
constexpr uint32_t KS_NVM_EDGE_BYTES = 12;
constexpr uint32_t KS_NVM_SN_BYTES = 24;

// Bytes of the caller's record of a device version (1 or 2); 0 otherwise.
uint32_t NvmRecordSize(uint8_t deviceVersion);
// The offset of a version-1 field in a record of that version.
uint32_t NvmFieldOffset(uint8_t deviceVersion, uint32_t v1Offset);

// Swaps every multi-byte field of the record; the same step turns device
// order into host order and back. The Size field is a WORD in version 2.
void SwapNvmRecord(uint8_t* record, uint8_t deviceVersion);
// One log line per field ("NVMData.CtrlID = %i" ...): the serial number and
// the formal name as text, the identity bytes in hex.
void LogNvmRecord(const uint8_t* record, uint8_t deviceVersion);

#endif
