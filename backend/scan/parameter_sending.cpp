/*
 * Refuses each request with SANE_STATUS_UNSUPPORTED and a result of 0.
 */
#include "parameter_sending.h"

int SetParameterAndAllocBuffer(Kestova_Scanner*, void*, BYTE[4][256], SANE_Status* status) {
  *status = SANE_STATUS_UNSUPPORTED;
  return 0;
}
