// The software preparation of a page before its output conversion.
#ifndef KS_START_IMAGE_PROCESS_H
#define KS_START_IMAGE_PROCESS_H

#include "device/scanner_handle.h"
#include "status/status_mapping.h"

// The outputs (0x04 colour, 0x02 grey, 0x01 black-and-white) a side owes.
BYTE OwedOutputs(BYTE multistream_internal, bool front);
// Copies the raw page into ip_buffer; for a new page sets the owed outputs
// and runs the preparation chain, then copies the result back as the raw
// page. A non-GOOD status has ended the job.
KsStatus DoImageProcess(Kestova_Scanner* s);
// Detail codes -1025 .. -1034 of the patch-code search name patch codes 1 .. 10.
int PatchCodeType(long detail);

#endif
