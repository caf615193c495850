// What the device transfers and which images each scanned side produces.
#ifndef KS_START_STREAM_MODES_H
#define KS_START_STREAM_MODES_H

#include "device/scanner_handle.h"

// Sets g_bScannerSupportJpegScan and the JPEG transfer settings.
void ScannerCanDoJpegScan(Kestova_Scanner* s);
// The set of images per side (MultistreamInternal) from the multistream
// choice or the colour mode and source.
BYTE MultiStreamInternalMode(BYTE multistream, int c_mode, BYTE list_mode, int source_mode);
void InitMultiStreamInternalMode(Kestova_Scanner* s);
// The colour mode the device scans in: 2 colour or 1 grey, never lineart.
int GetIPColorMode(const Kestova_Scanner* s);

#endif
