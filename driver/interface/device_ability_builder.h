// Builds the device ability record from the inquiry data and extended
// ability table the first open stored, adjusted by a few model features.
#ifndef KS_DEVICE_ABILITY_BUILDER_H
#define KS_DEVICE_ABILITY_BUILDER_H

#include "ksapi_records.h"

struct CScannerManagerScannerItem;
class CLLDMemoryManager;

// *record null: a new record and text blocks from the registry; otherwise a
// refill of a record of an earlier call. 0, -2005 for a record the registry
// does not hold, -2006 when memory runs out (the caller's pointer is then
// unchanged).
long Inquiry2ToScannerDeviceAbility200(CScannerManagerScannerItem* item, void** record,
                                       CLLDMemoryManager* registry);
// Fills the numeric fields and capability words only (no texts).
void FillDeviceAbilityNumbers(CScannerManagerScannerItem* item, DEVICEABILITY_VER200* ability);
// Releases a record and its texts with the ordinary allocator.
void DeleteDeviceAbilityDataBuffer(DEVICEABILITY_VER200* ability);

#endif
