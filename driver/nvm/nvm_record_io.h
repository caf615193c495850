// Whole non-volatile record: read into host order, check a caller's record,
// and write one back in the device's format. Callers hold the lock bracket.
#ifndef KS_NVM_RECORD_IO_H
#define KS_NVM_RECORD_IO_H

#include <cstdint>

#include "nvm/nvm_layout.h"

struct CScannerManagerScannerItem;

constexpr uint16_t KS_NVM_WRITE_QUALIFIER = 20;

// Fills `record` (KS_NVM_RECORD_V2 bytes) with exactly the caller's record
// of the device's version, zero-filled beyond what the device sent, in host
// order; reports the device version (1 or 2). False with the last error set.
bool ReadNvmRecordForCaller(CScannerManagerScannerItem* item, uint8_t* record, uint8_t* deviceVersion);

// The caller's record must be of the device's version.
bool CheckSendUserNVMData(const uint8_t* record, uint8_t deviceVersion);

// Sends a host-order record as the device's whole-record block.
bool InternalWriteNVMData_Full_WithDTQ(CScannerManagerScannerItem* item, const uint8_t* record,
                                       uint8_t deviceVersion, uint16_t qualifier);

#endif
