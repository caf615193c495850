// The tag-addressed reads of the general operation (operation 1).
#ifndef KS_GENERAL_READ_H
#define KS_GENERAL_READ_H

#include <cstdint>

struct CScannerManagerScannerItem;

// Zeroes count x element-size bytes of `data` and copies the tag's value
// into them (at most that many bytes). False with the last error set.
bool GeneralRead(uint32_t appId, uint32_t* handle, CScannerManagerScannerItem* item, uint32_t tag,
                 uint32_t dataType, uint32_t count, void* data);

#endif
