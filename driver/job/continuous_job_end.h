// The page end and the job end of a continuous scan, where the pages of one
// device cycle follow each other in the read pipes without a release-unit
// packet between them.
#ifndef KS_JOB_CONTINUOUS_JOB_END_H
#define KS_JOB_CONTINUOUS_JOB_END_H

struct CScannerManagerScannerItem;

// The page end of a continuous scan, or of a page whose end of file left a
// carry-over for the next page's reader (no cancel, no error), reads
// nothing: the job is over when the feeder was empty after the page, the
// job was cancelled or a status came. False for every other page end.
bool EndPageWithoutReading(CScannerManagerScannerItem* item);
// Discards what the read pipes still hold up to the release-unit packet
// that ends the device's cycle, so that every thread can finish, and takes
// that packet's status as the last error. 1 when it carried none (or there
// was nothing to drain), else 0.
int DrainContinuousScan(CScannerManagerScannerItem* item);

#endif
