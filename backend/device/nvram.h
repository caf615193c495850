// The device's non-volatile record in the handle, and the pixel alignment
// of the scan width.
#ifndef KS_NVRAM_H
#define KS_NVRAM_H

#include <sane/sane.h>

#include "status/status_mapping.h"

#include "scanner_handle.h"

// Reads the record; 1 with SANE_STATUS_GOOD, 0 with the mapped status.
int ReadScannerNVRAM(Kestova_Scanner* s, KsStatus* status);

// Copies a driver record of version 100 or 200 into the version-200 layout.
void NormaliseNvmRecord(const void* record, NVMDATA_VER200* out);

// The device's pixel bound for the current colour mode.
int get_pixel_boundary(Kestova_Scanner* s);

#endif
