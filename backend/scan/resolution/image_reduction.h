// Reducing a page to a lower resolution in integer fixed point.
#ifndef KS_IMAGE_REDUCTION_H
#define KS_IMAGE_REDUCTION_H

#include "device/scanner_handle.h"

// Writes the page `info` of `src` reduced to new_width x new_height into
// dst, lines packed one after another; dst must hold new_height lines of
// the larger of the source and the reduced line length. dst may be src:
// each source line is copied into a line buffer before the output line at
// or above it is written. Returns the lines written: new_height, or 0 when
// the work memory cannot be had.
DWORD ReduceImage(const BYTE* src, BYTE* dst, const Image_Info& info, DWORD new_width, DWORD new_height);

#endif
