// The 4x4 box blur (the "Blur" filter's and descreening's window) over a
// whole page in place, one row at a time: the window of row y covers rows
// y - 3 to y (rows above the first are the first) and columns x - 1 to
// x + 2 (column -1 is column 0, column W is column W - 2 and column W + 1
// is column W - 1), and each output byte is the window's sum over 16,
// rounded down. The box is separable: the column sums of a row's four
// source rows are added four at a time, integers throughout, so the bytes
// are those of the 16-term window.
#ifndef KS_IMAGEOPS_BOX_BLUR_H
#define KS_IMAGEOPS_BOX_BLUR_H

#include "device/scanner_handle.h"

// 8- and 24-bit pages; the bytes of a row past its pixels become 0. Holds
// four source rows and one row of sums, not a copy of the page. False
// (the page unchanged) when those cannot be allocated.
bool BoxBlurInPlace(BYTE* image, const Image_Info& info);

#endif
