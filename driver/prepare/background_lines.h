// Background reference lines: a feeder device can send a few lines of its
// empty paper path ahead of the pages. They are kept in the device record
// from job to job, and the padding colours that fill what a page lacks
// after its end are derived from them (or, without usable lines, from the
// gamma tables).
#ifndef KS_PREPARE_BACKGROUND_LINES_H
#define KS_PREPARE_BACKGROUND_LINES_H

struct CScannerManagerScannerItem;

// Reads the background lines (data type 0x9B) unless the kept ones still
// fit the request, brings them to the application's format and keeps them.
// Always true: a failure shows only in the kept buffer and its flags. Ends
// by setting the background-ready flag. Called by the device I/O reader in
// its job preparation, before CountingPaddingValues.
bool GetBackgroundToBuffer(CScannerManagerScannerItem* item);
// The background step of models with feature 13: nothing to do.
bool ScanBackgroundToBuffer(CScannerManagerScannerItem* item);
// Computes the front and rear padding colours. Always true.
bool CountingPaddingValues(CScannerManagerScannerItem* item);
// Drops the kept lines; for the deletion of the device record.
void DoClearBackground(CScannerManagerScannerItem* item);

#endif
