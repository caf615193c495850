// The driver's scan request built from the handle's options at job start.
#ifndef KS_SCAN_PARAMETER_BUILDER_H
#define KS_SCAN_PARAMETER_BUILDER_H

#include <sane/sane.h>

#include "device/scanner_handle.h"

// mode: the scan colour mode, 1 grey or 2 colour. Non-zero on success; 0
// with *status written on failure.
int BuildNewScanParameter(Kestova_Scanner* s, SCANPARAMETER_VER200* param, int mode, SANE_Status* status);
int BuildScanParameter(Kestova_Scanner* s, SCANPARAMETER* param, int mode, SANE_Status* status);

#endif
