// The scan modes of the newer interface: the 26 values a scan request may
// carry, and the image mode number that the device's one-bit mode report
// stands for.
#ifndef KS_RECORDS_SCAN_MODE_TABLE_H
#define KS_RECORDS_SCAN_MODE_TABLE_H

#include "ks_base_types.h"

// True for exactly the 26 valid ScanMode values of a scan request; any
// other value is an unknown scan mode.
bool KsIsKnownScanMode(DWORD scanMode);

// The ScanMode image mode number of the device's mode bit. Any other bit
// gives 0 after the log line " FW return unknow mode =0x%08X".
DWORD KsScanModeFromDeviceModeBit(DWORD modeBit);

#endif
