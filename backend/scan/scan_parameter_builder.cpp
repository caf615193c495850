/*
 * Turns down both request formats with 0 and SANE_STATUS_UNSUPPORTED, leaving the parameter record
 * unwritten.
 */
#include "scan_parameter_builder.h"

int BuildNewScanParameter(Kestova_Scanner*, SCANPARAMETER_VER200*, int, SANE_Status* status) {
  *status = SANE_STATUS_UNSUPPORTED;
  return 0;
}

int BuildScanParameter(Kestova_Scanner*, SCANPARAMETER*, int, SANE_Status* status) {
  *status = SANE_STATUS_UNSUPPORTED;
  return 0;
}
