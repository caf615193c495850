// Device discovery: the USB devices the model table names, and at most one
// network scanner confirmed by its driver.
#ifndef KS_DISCOVERY_H
#define KS_DISCOVERY_H

#include <sane/sane.h>

SANE_Status UpdateScannerList();

// Forgets the last confirmed network scanner (sane_exit).
void ResetNetworkProbeCache();

#endif
