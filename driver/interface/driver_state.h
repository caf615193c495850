// The process-wide objects of the driver: the scanner manager and the
// record registry, both null before the driver starts and after it ends.
#ifndef KS_DRIVER_STATE_H
#define KS_DRIVER_STATE_H

#include <cstdint>

class CScannerManager;
class CLLDMemoryManager;
struct CScannerManagerScannerItem;

extern CScannerManager* pManager;
extern CLLDMemoryManager* pMemManager;

// The record of a device handle pointer; null for a null pointer, an
// unknown handle or a driver that is not running.
CScannerManagerScannerItem* FindDeviceRecord(const uint32_t* handle);
// The handle number for trace lines (0 for a null pointer).
int TraceHandle(const uint32_t* handle);

#endif
