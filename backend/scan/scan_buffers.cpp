/*
 * Answers each allocation request with 0 and SANE_STATUS_NO_MEM, so the release functions have
 * nothing to free; UpdateIpBuffer reports the same status and leaves dest alone.
 */
#include "scan_buffers.h"

int AllocDriverBuffer(Kestova_Scanner*, uint64_t, SANE_Status* status) {
  *status = SANE_STATUS_NO_MEM;
  return 0;
}
int AllocIPBuffer(Kestova_Scanner*, uint64_t, SANE_Status* status) {
  *status = SANE_STATUS_NO_MEM;
  return 0;
}
void FreeDriverBuffer(Kestova_Scanner*) {}
void FreeIPBuffer(Kestova_Scanner*) {}
int AllocScanTransferBuffer(uint64_t, SANE_Status* status) {
  *status = SANE_STATUS_NO_MEM;
  return 0;
}
void FreeScanTransferBuffer() {}
SANE_Status UpdateIpBuffer(Kestova_Scanner*, BYTE*, BUFFER*, NIDATA*) { return SANE_STATUS_NO_MEM; }
