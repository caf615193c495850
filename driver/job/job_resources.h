// The sizes, buffers and pipes of a job (its thread plan) and their release.
#ifndef KS_JOB_JOB_RESOURCES_H
#define KS_JOB_JOB_RESOURCES_H

#include "job/job_failure.h"

struct CScannerManagerScannerItem;

// Works out the sizes and the plan, allocates the buffers and creates the
// pipes; false with the failure set.
bool SetUpJobResources(CScannerManagerScannerItem* item, KsJobFailure* failure);
// Frees the job's buffers and clears their pointers.
void FreeJobBuffers(CScannerManagerScannerItem* item);
// Deletes the pipes of the destroy list and clears every pipe slot.
void DeleteJobPipes(CScannerManagerScannerItem* item);
// Aborts every pipe of the job, so that no thread stays blocked in one.
void AbortJobPipes(CScannerManagerScannerItem* item);
// The per-page reader's state for continuous reading.
void ResetReaderForContinuous(CScannerManagerScannerItem* item);

#endif
