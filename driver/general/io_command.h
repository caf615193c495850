// One typed read or send of the command set inside the device's lock
// bracket; a failure leaves the transport's code in the last error.
#ifndef KS_IO_COMMAND_H
#define KS_IO_COMMAND_H

#include <cstdint>

struct CScannerManagerScannerItem;

bool ReadIOCommand(CScannerManagerScannerItem* item, uint8_t* buffer, uint32_t length, uint16_t dataType);
bool SendIOCommand(CScannerManagerScannerItem* item, const uint8_t* buffer, uint32_t length, uint16_t dataType);
// Copies a non-zero transport status word into the last error.
void KeepTransportError(CScannerManagerScannerItem* item);

#endif
