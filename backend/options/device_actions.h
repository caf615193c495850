// Option writes that act on the device at once, and the setting groups
// whose writes rebuild dependent options.
#ifndef KS_DEVICE_ACTIONS_H
#define KS_DEVICE_ACTIONS_H

#include <sane/sane.h>

#include "status/status_mapping.h"

#include "device/scanner_handle.h"

extern int g_bAPSetGamma;
extern int g_bAPSetRGBGamma;

KsStatus OnPowerSavingModeChange(Kestova_Scanner* s, int option, SANE_Int* info);
KsStatus OnPowerSavingTimeChange(Kestova_Scanner* s, int option, SANE_Int* info);
KsStatus OnPowerOffModeChange(Kestova_Scanner* s, int option, SANE_Int* info);
KsStatus OnPowerOffTimeChange(Kestova_Scanner* s, int option, SANE_Int* info);
KsStatus OnCounterResetButton(Kestova_Scanner* s, int option, SANE_Int* info);
KsStatus OnDoCalibration(Kestova_Scanner* s, int option, SANE_Int* info);
KsStatus OnEjectPaper(Kestova_Scanner* s, int option, SANE_Int* info);
KsStatus OnPrefeedSetting(Kestova_Scanner* s, int option, SANE_Int* info);

KsStatus OnBackgroundProcessing(Kestova_Scanner* s, int option, SANE_Int* info);
KsStatus OnBinarizationSetting(Kestova_Scanner* s, int option, SANE_Int* info);
KsStatus OnCacheModeSetting(Kestova_Scanner* s, int option, SANE_Int* info);

// The four counter resets: a zero counter written to the device.
void OnResetPadScanCount();
void OnResetRollerCount();
void OnResetReverseRollerCount();
void OnResetPickupRollerCount();

// Prefeed time in tenths of a second from the option's fixed-point seconds.
BYTE PrefeedTimeTenths(SANE_Fixed seconds);

#endif
