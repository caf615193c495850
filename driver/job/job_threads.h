// Starting and ending the pipeline threads of a job.
#ifndef KS_JOB_JOB_THREADS_H
#define KS_JOB_JOB_THREADS_H

struct CScannerManagerScannerItem;

// Starts the plan's threads, consumers first and the device reader last;
// false when one cannot be started.
bool StartPipelineThreads(CScannerManagerScannerItem* item);
// Joins and releases every started pipeline thread in the job end's order.
void JoinPipelineThreads(CScannerManagerScannerItem* item);

#endif
