// Single values of the non-volatile record, addressed by tag 1 to 22.
#ifndef KS_NVM_TAGS_H
#define KS_NVM_TAGS_H

#include <cstdint>

struct CScannerManagerScannerItem;

constexpr uint32_t KS_NVM_HIGHEST_TAG = 22;
constexpr uint32_t KS_NVM_HIGHEST_V1_TAG = 10;
constexpr uint32_t KS_NVM_TAG_VALUE_MAX = 16;

// Bytes a tag's value has for the caller of a read (tag 3: 12); 0 for no tag.
uint32_t NvmTagReadSize(uint32_t tag);

// Reads one value into `value` (KS_NVM_TAG_VALUE_MAX bytes) in host order.
// False with the last error set.
bool InternalReadNVMData_Tag(CScannerManagerScannerItem* item, uint32_t tag, uint8_t* value, uint32_t* size);
// Writes one value; the value type's width must be the tag's (else -2005).
bool InternalWriteNVMData_Tag(CScannerManagerScannerItem* item, uint32_t tag, uint32_t valueType,
                              const uint8_t* data);

#endif
