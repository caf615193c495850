// The real scan source and the centring of the scan window.
#ifndef KS_START_SCAN_SOURCE_H
#define KS_START_SCAN_SOURCE_H

#include "device/scanner_handle.h"
#include "status/status_mapping.h"

// Whether paper is in the feeder, by the newer interface's sensor or the
// flat interface's feeder status (no paper when the driver has neither); a
// sensor that fails gives the driver's status mapped, and no answer.
KsStatus FeederHasPaper(bool* paper);
// Replaces s->source_mode by the source actually scanned. The automatic
// source needs the paper sensor: when it fails, so does this, with the
// source left as it was.
KsStatus GetActualSourceMode(Kestova_Scanner* s);
void GetActualCenterAlignmentMode(Kestova_Scanner* s);

#endif
