// What an open records about the device's features: first-scan date,
// colour modes, Disable/Enable lists, overscan ranges, sources and long paper.
#ifndef KS_DEVICE_FEATURES_H
#define KS_DEVICE_FEATURES_H

#include <sane/sane.h>

#include "status/status_mapping.h"

#include "scanner_handle.h"

void WriteFirstScanDateIfUnset(Kestova_Scanner* s);
void AddColorModes(Kestova_Scanner* s);
void InitStatusLists(Kestova_Scanner* s);
KsStatus ReadOverscanRanges(Kestova_Scanner* s);
KsStatus AddSourcesAndLongPaper(Kestova_Scanner* s);

// Overscan range of one side from the attach and truncate values at the
// optical resolution, in SANE_Fixed millimetres.
SANE_Range OverscanRange(WORD attach, WORD truncate, WORD optical_res);

// The source entries of a device, in the order they are added.
struct SourceEntry {
  int mode;
  const char* name;
  bool long_paper;
  bool duplex;
};
size_t SourcesOfNewerDevice(DWORD device_type, DWORD scan_method, SourceEntry out[8]);
size_t SourcesOfFlatDevice(WORD scan_method, DWORD scanner_capability, SourceEntry out[8], bool* long_paper);

#endif
