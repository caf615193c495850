// Reading the device's whole non-volatile record: a five-byte header with
// the record's version and size, then the record itself.
#ifndef KS_NVM_FULL_READ_H
#define KS_NVM_FULL_READ_H

#include <cstdint>

struct CScannerManagerScannerItem;

constexpr uint32_t KS_NVM_BUFFER_SIZE = 512;

// Fills `buffer` (KS_NVM_BUFFER_SIZE bytes) and reports the version as 100
// or 200 and the size. A device answer the driver cannot use leaves a code
// in the transport's status word and gives false.
bool InternalReadNVMData_Full(CScannerManagerScannerItem* item, uint8_t* buffer, uint8_t* version, uint16_t* size);

#endif
