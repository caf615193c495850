// Scaling the page to the resolution the user asked for.
#ifndef KS_OUTPUT_RESOLUTION_H
#define KS_OUTPUT_RESOLUTION_H

#include "device/scanner_handle.h"
#include "status/status_mapping.h"

// Bytes the page takes once scaled from info's resolution to `target`.
uint64_t ScaledImageBytes(const Image_Info& info, WORD target);

// Rescales the current image to nRealRes when it was scanned at another
// resolution; SANE_STATUS_NO_MEM when no copy could be made.
KsStatus ChangeOutputResolution(Kestova_Scanner* s);

#endif
