// The imprinter's part in a device's lifetime: created and probed at the
// first open when the inquiry data announce it, deleted when the device is
// terminated. Registered with the device registry's hooks by this file.
#ifndef KS_IMPRINTER_LIFETIME_H
#define KS_IMPRINTER_LIFETIME_H

struct CScannerManagerScannerItem;

// Creates the imprinter object (replacing an earlier one), finds the
// imprinter, checks its head and, when present, reads its information.
// False when a read failed (the object is then gone again).
bool ProbeDeviceImprinter(CScannerManagerScannerItem* item);
void ReleaseDeviceImprinter(CScannerManagerScannerItem* item);
// Puts the two functions above into the registry's hooks.
void RegisterImprinterFunctions();

#endif
