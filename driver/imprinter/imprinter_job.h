// The imprinter's part in a scan job, for the job engine to call: started
// at the job start, stopped and switched off at the job's stop.
#ifndef KS_IMPRINTER_JOB_H
#define KS_IMPRINTER_JOB_H

struct CScannerManagerScannerItem;

// Job start, inside its lock bracket: on a feeder method (of the device
// request) starts the motor, with prefire when printing is configured or
// the application keeps the head enabled, and enables the head when
// printing is configured and the head is not kept. True without an
// imprinter; false leaves the reason in the transport's status word.
bool StartImprinterForJob(CScannerManagerScannerItem* item);
// The stop of a job, in its own lock bracket: on a feeder method (of the
// application request) stops the motor (after disabling the head when it
// printed and the head is not kept), clears the job's settings and sends
// them again. 0, or the failure's code through the last error.
long StopImprinterForJob(CScannerManagerScannerItem* item);

#endif
