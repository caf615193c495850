// The image operations the device does itself (newer interface): which of
// crop and deskew, magnification correction, orientation and rotation it
// gets, and the record that asks for them.
#ifndef KS_HARDWARE_PROCESSING_H
#define KS_HARDWARE_PROCESSING_H

#include "device/scanner_handle.h"
#include "ksapi_records.h"
#include "status/status_mapping.h"

// A crop margin in millimetres (SANE fixed point) as the device takes it:
// pixels at `xres`, truncated, bit 15 set for a negative margin.
WORD HardwareCropMargin(SANE_Word millimetres, WORD xres);

// Fills `record` for a request scanned at `xres` and clears the software
// flag of each operation handed to the device; true when there is anything
// to send.
bool BuildHardwareProcessing(const Kestova_Scanner* s, WORD xres, HWIMAGEPROCPARAMETER_VER200* record);

// Sends the hardware processing for a request at `xres` when the driver
// offers it, the resolution is at most 300 dpi and long paper is off.
KsStatus SendHardwareProcessing(const Kestova_Scanner* s, WORD xres);

#endif
