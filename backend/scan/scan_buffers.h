// The handle's page buffers and the job's page slots.
#ifndef KS_SCAN_BUFFERS_H
#define KS_SCAN_BUFFERS_H

#include <sane/sane.h>

#include "device/scanner_handle.h"
#include "nidata.h"

// Free the old buffer, allocate and clear a new one; 1 with *status GOOD,
// 0 with SANE_STATUS_NO_MEM.
int AllocDriverBuffer(Kestova_Scanner* s, uint64_t size, SANE_Status* status);
int AllocIPBuffer(Kestova_Scanner* s, uint64_t size, SANE_Status* status);
void FreeDriverBuffer(Kestova_Scanner* s);
void FreeIPBuffer(Kestova_Scanner* s);
// Allocates g_bMaxNumScanTransferBuffer slots of `size` bytes each.
int AllocScanTransferBuffer(uint64_t size, SANE_Status* status);
void FreeScanTransferBuffer();
// Copies an image the image library returned into dest (growing both
// handle buffers when needed) and releases the library's image.
SANE_Status UpdateIpBuffer(Kestova_Scanner* s, BYTE* image, BUFFER* dest, NIDATA* ni);

#endif
