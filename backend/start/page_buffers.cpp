/*
 * Checks and grows the two page buffers as a pair; a buffer not yet allocated counts as too small.
 */
#include "page_buffers.h"

#include "sanei/sanei_debug.h"
#include "scan/worker/scan_buffers.h"

bool FitsPageBuffers(const Kestova_Scanner* s, uint64_t size) {
  return s->driver_buffer.pBuffer && s->ip_buffer.pBuffer && size <= s->driver_buffer.dwBufferSize &&
         size <= s->ip_buffer.dwBufferSize;
}

KsStatus EnsurePageBuffers(Kestova_Scanner* s, uint64_t size) {
  if (FitsPageBuffers(s, size)) return SANE_STATUS_GOOD;
  DBG(3, "Reallocate buffer\n");
  SANE_Status st = SANE_STATUS_GOOD;
  // If the driver buffer fails, the second allocation is not tried.
  if (!AllocDriverBuffer(s, size, &st) || !AllocIPBuffer(s, size, &st)) return SANE_STATUS_NO_MEM;
  return SANE_STATUS_GOOD;
}
