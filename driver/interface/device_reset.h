// Resetting a device: level 0 stops its job and runs its first open again,
// then sends the reset block; level 1 sends the reset block only; other
// levels do nothing.
#ifndef KS_DEVICE_RESET_H
#define KS_DEVICE_RESET_H

#include <cstdint>

#include "ksapi_records.h"

struct CScannerManagerScannerItem;

// False with the record's last error set when the reset failed.
bool InternalResetDevice(CScannerManagerScannerItem* item, uint32_t handle, const RESETPARAMETER* reset);

#endif
