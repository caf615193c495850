// The start of a job: the options turned into the per-job settings, the
// scan request and gamma tables built, the driver job started and the job
// state reset.
#ifndef KS_START_JOB_START_H
#define KS_START_JOB_START_H

#include "device/scanner_handle.h"
#include "status/status_mapping.h"

// Every failure has ended the job before this returns.
KsStatus StartNewJob(Kestova_Scanner* s);
// The gamma tables the per-page set-up sends to the device.
BYTE (*JobDeviceGammaTables())[256];

#endif
