// Making the black-and-white output of a page.
#ifndef KS_BW_OUTPUT_H
#define KS_BW_OUTPUT_H

#include "device/scanner_handle.h"
#include "status/status_mapping.h"

// Converts the current image to 1 bit (a set bit still white), then removes
// form lines and speckles as asked.
KsStatus MakeBWOutput(Kestova_Scanner* s);

// Brightens or darkens the current image by the black-and-white brightness
// before a fixed threshold, halftone or diffusion.
void AdjustSrcData(Kestova_Scanner* s);

#endif
