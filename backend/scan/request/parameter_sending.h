// Per-page set-up: on a job's first page the paper check, the result logs,
// the buffers and slots, and the scan request, gamma tables and hardware
// processing sent to the driver; on later pages the page count.
#ifndef KS_PARAMETER_SENDING_H
#define KS_PARAMETER_SENDING_H

#include <sane/sane.h>

#include "device/scanner_handle.h"

// param: SCANPARAMETER_VER200* with the newer interface, SCANPARAMETER*
// with the flat one. Non-zero with *status GOOD on success.
int SetParameterAndAllocBuffer(Kestova_Scanner* s, void* param, BYTE gamma[4][256], SANE_Status* status);

#endif
