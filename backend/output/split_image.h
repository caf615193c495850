// Splitting a page into two halves served as two images.
#ifndef KS_SPLIT_IMAGE_H
#define KS_SPLIT_IMAGE_H

#include "device/scanner_handle.h"

enum { KS_SPLIT_NONE = 0, KS_SPLIT_HORIZONTAL = 1, KS_SPLIT_VERTICAL = 2 };

// True when the job cuts every page into two halves.
bool SplitsPages(const Kestova_Scanner* s);

// The geometry of one half of an image split by `mode`.
Image_Info SplitHalfInfo(const Image_Info& whole, int mode);

// Sets up the first half of the current image (top or left) and makes its
// geometry the current one.
void SplitFirstHalf(Kestova_Scanner* s);

#endif
