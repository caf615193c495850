// The driver and image-library start-up steps of an open.
#ifndef KS_DEVICE_STARTUP_H
#define KS_DEVICE_STARTUP_H

#include <sane/sane.h>

#include "status/status_mapping.h"

#include "device_identity.h"
#include "scanner_handle.h"

// Sets the image library's log and dump folder when image dumps were asked
// for (see image_dump_request.h).
void SetUpImageLibraryLog();
// Starts the image library and sets the feature flags from its mask.
KsStatus StartImageLibrary();
// Initialises driver and device through the loaded interface and copies
// the ability records.
KsStatus StartDriverAndDevice(Kestova_Scanner* s, const DeviceIdentity& id);
// Refuses ability data the backend would divide by: a resolution or a
// pixel bound of 0.
KsStatus CheckAbilityValues(const Kestova_Scanner* s);

// The 26 hardware image-processing flags from ScannerCapability0.
void FillHwAbility(DWORD capability0, HW_Ability* out);

#endif
