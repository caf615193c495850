// The frame every non-volatile export runs in: trace lines, the device
// record, the lock bracket and the result rule.
#ifndef KS_NVM_CALL_H
#define KS_NVM_CALL_H

#include <cstdint>

struct CScannerManagerScannerItem;

// Runs `body` between IoLockStart and IoLockEnd of the device; -2019 for an
// unknown handle. `body` returns true on success, or false with the last
// error set (or a code of its own in *code).
typedef bool (*KsNvmBody)(CScannerManagerScannerItem* item, void* context, long* code);
long RunNvmCall(const uint32_t* handle, KsNvmBody body, void* context);

#endif
