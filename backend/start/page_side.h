// Which side of the sheet the page taken last is.
#ifndef KS_START_PAGE_SIDE_H
#define KS_START_PAGE_SIDE_H

#include "device/scanner_handle.h"

// bFrontScan for the page after the first by the source: front-only
// sources 1, the rear-only feeder 0, duplex toggled (1 while merging).
int NextPageSide(int source_mode, int previous_front, bool merging);
void SetPageSide(Kestova_Scanner* s);

#endif
