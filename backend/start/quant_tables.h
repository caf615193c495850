// The JPEG quantisation tables a flat-interface device needs for a JPEG job.
#ifndef KS_START_QUANT_TABLES_H
#define KS_START_QUANT_TABLES_H

#include "device/scanner_handle.h"
#include "status/status_mapping.h"

// Builds the quality-50 tables for the request's scan mode, sends them to
// the device and reads them back into lumaTable and chromaTable.
KsStatus SendJpegQuantTables(Kestova_Scanner* s);

#endif
