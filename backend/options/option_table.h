// Building the 135-option table of an opened device.
#ifndef KS_OPTION_TABLE_H
#define KS_OPTION_TABLE_H

#include "device/scanner_handle.h"
#include "status/status_mapping.h"

// Fills the ranges of the device record from the ability records.
void InitDeviceRanges(Kestova_Scanner* s);
// Clears and builds every descriptor and value, running the change handlers
// where the table says.
KsStatus InitSANEOptions(Kestova_Scanner* s);
// Keeps every option whose image-library feature is missing exactly
// inactive, whatever a change handler did to it.
void ReapplyFeatureGates(Kestova_Scanner* s);

// Releases the heap copies of the string values.
void FreeOptionValues(Kestova_Scanner* s);

// Free physical memory in MiB, the upper end of the cache size.
SANE_Word AvailableMemoryMiB();

// Whether the device has a feeder, both sides or a flatbed (ability bits).
bool DeviceHasAdf(const Kestova_Scanner* s);
bool DeviceIsDuplex(const Kestova_Scanner* s);
bool DeviceHasFlatbed(const Kestova_Scanner* s);

#endif
