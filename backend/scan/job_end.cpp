/*
 * Clears the handle's scan and job flags when a job ends and, as a separate step, frees its two
 * buffers.
 */
#include "job_end.h"

#include <cstdlib>

#include "sanei/sanei_debug.h"

namespace {
// Clearing pointers and sizes makes a repeated call harmless, since free accepts null.
void FreeBuffer(BUFFER* b) {
  std::free(b->pBuffer);
  b->pBuffer = nullptr;
  b->pData = nullptr;
  b->dwBufferSize = 0;
  b->dwDataSize = 0;
}
}  // namespace

long DoEndJob(Kestova_Scanner* s) {
  DBG(3, "=>DoEndJob()\n");
  s->start_scan = 0;
  s->start_scan_job = 0;
  DBG(3, "<=DoEndJob()\n");
  return 0;
}

void FreeScanBuffers(Kestova_Scanner* s) {
  FreeBuffer(&s->driver_buffer);
  FreeBuffer(&s->ip_buffer);
}

void EndScanAndFreeBuff(Kestova_Scanner* s) {
  s->scanning = SANE_FALSE;
  DoEndJob(s);
}
