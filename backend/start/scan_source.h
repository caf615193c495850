// The real scan source and the centring of the scan window.
#ifndef KS_START_SCAN_SOURCE_H
#define KS_START_SCAN_SOURCE_H

#include "device/scanner_handle.h"

// Whether paper is in the feeder, by the newer interface's sensor or the
// flat interface's feeder status; false when neither answers.
bool FeederHasPaper();
// Replaces s->source_mode by the source actually scanned.
void GetActualSourceMode(Kestova_Scanner* s);
void GetActualCenterAlignmentMode(Kestova_Scanner* s);

#endif
