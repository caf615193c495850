// The tag-addressed writes of the general operation (operation 2).
#ifndef KS_GENERAL_WRITE_H
#define KS_GENERAL_WRITE_H

#include <cstdint>

struct CScannerManagerScannerItem;

// Sends the tag's block built from count x element-size bytes of `data`.
// False with the last error set (-2005 for a gate not met or a value of
// the wrong width).
bool GeneralSend(uint32_t appId, uint32_t* handle, CScannerManagerScannerItem* item, uint32_t tag,
                 uint32_t dataType, uint32_t count, void* data);

#endif
