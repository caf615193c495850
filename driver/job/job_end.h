// The end of every page and the end of the job.
#ifndef KS_JOB_JOB_END_H
#define KS_JOB_JOB_END_H

struct CScannerManagerScannerItem;

// 1 when the page ended without an error status, 0 with the code in the
// last error. Clears the job-active flag when the job is over.
int EndPage(CScannerManagerScannerItem* item);
// 1, or in a continuous scan 1 only when the final status was 0. Joins
// every thread and releases everything the job holds.
int EndJob(CScannerManagerScannerItem* item);

#endif
