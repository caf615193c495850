// The job engine's entry points for the rest of the driver.
#ifndef KS_JOB_JOB_CALLS_H
#define KS_JOB_JOB_CALLS_H

struct CScannerManagerScannerItem;

// Cancels a running scan: sets the cancel flag once a page has started and
// wakes a device reader that waits in page mode.
void DoCancel(CScannerManagerScannerItem* item);

#endif
