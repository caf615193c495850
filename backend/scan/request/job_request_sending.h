// The per-job driver calls before the first page: the paper check, the
// batch limits, the scan request and the colour gamma tables. Each returns
// the status of the failure, mapped, or SANE_STATUS_GOOD; a function the
// loaded driver does not export is skipped.
#ifndef KS_JOB_REQUEST_SENDING_H
#define KS_JOB_REQUEST_SENDING_H

#include "device/scanner_handle.h"
#include "status/status_mapping.h"

// Paper in the feeder: a driver error, SANE_STATUS_NO_DOCS, or GOOD (also
// when the driver offers no paper sensor).
KsStatus CheckFeederPaper();
// Flat interface: the cache limits of the job's cache mode.
KsStatus SendBatchScanParameter(const Kestova_Scanner* s);
// The scan request (SCANPARAMETER_VER200 or SCANPARAMETER by the loaded
// interface), repeated while the device reports itself busy.
KsStatus SendScanRequest(void* request);
// The red, green and blue tables (1 to 3 of `gamma`); the intensity table
// stays in the backend.
KsStatus SendGammaTables(BYTE gamma[4][256]);

// Tries of the scan request, and the pause between two of them; tests
// replace the pause.
constexpr int KS_SCAN_REQUEST_TRIES = 32;
extern void (*g_KsScanRequestRetryPause)();

#endif
