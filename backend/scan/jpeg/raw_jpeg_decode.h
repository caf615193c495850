// Decoding a page slot's JPEG stream in place.
#ifndef KS_RAW_JPEG_DECODE_H
#define KS_RAW_JPEG_DECODE_H

#include <cstdint>

#include "pv/pv_wrappers.h"
#include "scan/worker/scan_state.h"

// The stream is the last jpeg_size bytes before the slot's write position;
// its raw lines replace it there (the slot grows when they do not fit) and
// the write position moves behind them. TRUE when decoded; *status receives
// the image library's detail code either way.
int DoRawJpegDecode(Kestova_Scanner* s, ScanTransferBuffer* slot, JPEGRAWINFO info, uint64_t jpeg_size,
                    int64_t* status);

#endif
