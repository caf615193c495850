// The handle's two page buffers sized for a page.
#ifndef KS_START_PAGE_BUFFERS_H
#define KS_START_PAGE_BUFFERS_H

#include "device/scanner_handle.h"
#include "status/status_mapping.h"

// Grows driver_buffer and ip_buffer together (contents lost) when either
// is smaller than `size`; they always keep the same size.
KsStatus EnsurePageBuffers(Kestova_Scanner* s, uint64_t size);
// Whether `size` bytes fit in both buffers.
bool FitsPageBuffers(const Kestova_Scanner* s, uint64_t size);

#endif
