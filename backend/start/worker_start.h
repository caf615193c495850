// Starting the backend's workers for a job: the scan worker, and the JPEG
// decode worker of flat-interface JPEG jobs.
#ifndef KS_START_WORKER_START_H
#define KS_START_WORKER_START_H

#include "device/scanner_handle.h"
#include "status/status_mapping.h"

// Starts each worker the job needs that does not run yet. A semaphore or
// thread that cannot be made gives a failure status and leaves the flags
// saying exactly what exists, so the job end undoes only that.
KsStatus StartWorkers(Kestova_Scanner* s);
// Whether this job has a decode worker.
bool JobNeedsDecodeWorker(const Kestova_Scanner* s);

#endif
