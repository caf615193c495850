// Edge cleanup and edge extension of the output image.
#ifndef KS_EDGE_OUTPUT_H
#define KS_EDGE_OUTPUT_H

#include "device/scanner_handle.h"
#include "status/status_mapping.h"

// Fills the edges of the current image, or adds a border around it, when
// edge cleanup is on.
KsStatus ProcessEdges(Kestova_Scanner* s);

// Takes the image `image` (heap memory, released here) with the geometry of
// the current image info into the working buffer, growing it when needed.
KsStatus UpdateIpBufferWithImageInfo(Kestova_Scanner* s, BYTE* image);

#endif
