// Enlarging a page to a higher resolution by bilinear interpolation.
#ifndef KS_IMAGE_ENLARGEMENT_H
#define KS_IMAGE_ENLARGEMENT_H

#include "device/scanner_handle.h"

// Writes the page `from` of `src` enlarged to the geometry `to` (Width,
// Height, BytesPerLine) into dst.
void EnlargeImage(const BYTE* src, BYTE* dst, const Image_Info& from, const Image_Info& to);

#endif
