// The device side of a job's start and of every page's start.
#ifndef KS_JOB_JOB_START_H
#define KS_JOB_JOB_START_H

struct CScannerManagerScannerItem;

// 1 when the device job runs (or already ran); 0 with the code in the
// record's last error. Whatever was created stays for EndJob.
int StartJob(CScannerManagerScannerItem* item);
// Resets the per-page reader state before each page; always 1.
int StartPage(CScannerManagerScannerItem* item);
// 1 when the lamp is on; 0 with the code in the last error.
int DoLightCheck(CScannerManagerScannerItem* item);

#endif
