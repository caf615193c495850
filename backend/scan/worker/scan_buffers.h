// The handle's page buffers and the job's page slots.
#ifndef KS_SCAN_BUFFERS_H
#define KS_SCAN_BUFFERS_H

#include <sane/sane.h>

#include "device/scanner_handle.h"
#include "nidata.h"

struct ScanTransferBuffer;

// The largest page buffer the backend allocates. The drivers describe a page
// with 32-bit sizes, so a larger buffer could never be filled; a size above
// it is refused instead of being allocated or wrapped.
constexpr uint64_t KS_MAX_PAGE_BUFFER_SIZE = 0xFFFFFFFFull;

// Free the old buffer, allocate `size` zero-filled bytes, pData at the start
// and dwDataSize 0; 1 with *status GOOD, 0 with SANE_STATUS_NO_MEM (the
// buffer then holds nothing).
int AllocDriverBuffer(Kestova_Scanner* s, uint64_t size, SANE_Status* status);
int AllocIPBuffer(Kestova_Scanner* s, uint64_t size, SANE_Status* status);
// Release the buffer and clear all four fields.
void FreeDriverBuffer(Kestova_Scanner* s);
void FreeIPBuffer(Kestova_Scanner* s);
// The same for one page slot's buffer; the slot's flags are left alone.
int AllocScanTransferBuffer(ScanTransferBuffer* slot, uint64_t size, SANE_Status* status);
void FreeScanTransferBuffer(ScanTransferBuffer* slot);
// Takes over a page the image library returned in its own allocation: the
// page's size comes from the output part of `ni`; when `dest` is smaller,
// both handle buffers are allocated again with that size (contents lost).
// The page is copied into `dest` and released; GOOD or SANE_STATUS_NO_MEM.
SANE_Status UpdateIpBuffer(Kestova_Scanner* s, BYTE* image, BUFFER* dest, NIDATA* ni);

#endif
