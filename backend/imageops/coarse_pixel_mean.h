// A page scanned finer than asked, seen through the coarser pixels of the
// asked resolution: each pixel becomes the mean of the n x n block that
// starts at it (rows and columns past the page's end repeat its last ones).
// A device scanning at the coarser resolution sees one such block as a
// pixel, so the levels this leaves are those its pixels would hold, at
// every phase of the coarse grid.
#ifndef KS_IMAGEOPS_COARSE_PIXEL_MEAN_H
#define KS_IMAGEOPS_COARSE_PIXEL_MEAN_H

#include "device/scanner_handle.h"

// 8- and 24-bit pages, in place, each byte the block's sum over n * n
// rounded to nearest; n of 1 or less leaves the page as it is. False (the
// page unchanged) when the one row of sums cannot be allocated.
bool CoarsePixelMeanInPlace(BYTE* image, const Image_Info& info, int n);

#endif
