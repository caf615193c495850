// The registry's doors to the parts of the driver that a device's lifetime
// calls but does not own: stopping a device's job (job engine) and the
// imprinter accessory. Each part puts its own function in place; without
// one there is no job to stop and no imprinter to drive.
#ifndef KS_DEVICE_HOOKS_H
#define KS_DEVICE_HOOKS_H

#include <cstdint>

struct CScannerManagerScannerItem;

typedef long (*KsStopJobFunction)(uint32_t appId, uint32_t* handle);
// Creates the imprinter object of a device, finds it and reads its
// information; false when a device exchange failed.
typedef bool (*KsImprinterProbeFunction)(CScannerManagerScannerItem* item);
// Deletes the device's imprinter object and clears it from the record.
typedef void (*KsImprinterReleaseFunction)(CScannerManagerScannerItem* item);

void SetStopJobFunction(KsStopJobFunction function);
void SetImprinterFunctions(KsImprinterProbeFunction probe, KsImprinterReleaseFunction release);

// Stops the job of the device with that handle; 0 when there is none.
long StopJobOfDevice(uint32_t appId, uint32_t* handle);
bool ProbeImprinter(CScannerManagerScannerItem* item);
void ReleaseImprinter(CScannerManagerScannerItem* item);

#endif
