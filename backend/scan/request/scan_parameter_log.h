// Every field of a finished scan request, one debug line each.
#ifndef KS_SCAN_PARAMETER_LOG_H
#define KS_SCAN_PARAMETER_LOG_H

#include "device/scanner_handle.h"

void LogNewScanParameter(const SCANPARAMETER_VER200& p);
void LogFlatScanParameter(const SCANPARAMETER& p);

#endif
