// Ending a job and releasing the page buffers.
#ifndef KS_JOB_END_H
#define KS_JOB_END_H

#include "device/scanner_handle.h"

// Ends a running job; the result of the flat interface's last call, else 0.
long DoEndJob(Kestova_Scanner* s);
// Releases the driver buffer, the page slots and the image-processing buffer.
void FreeScanBuffers(Kestova_Scanner* s);
// Every failure of sane_start ends here: clears `scanning`, then DoEndJob.
void EndScanAndFreeBuff(Kestova_Scanner* s);

#endif
