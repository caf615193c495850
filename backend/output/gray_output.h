// Making the grey output of a page.
#ifndef KS_GRAY_OUTPUT_H
#define KS_GRAY_OUTPUT_H

#include "device/scanner_handle.h"
#include "status/status_mapping.h"

// Converts the current image to 8-bit grey (a 1-bit image stays as it is).
KsStatus MakeGrayOutput(Kestova_Scanner* s);

#endif
