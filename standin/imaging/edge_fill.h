// Painting bands along the four edges of an image in the fill colour that
// NIDATA's output part gives for its depth.
#ifndef KS_IMAGING_EDGE_FILL_H
#define KS_IMAGING_EDGE_FILL_H

#include "nidata.h"
#include "output_image.h"

// Widths in pixels; bands wider than the image cover it.
void FillEdges(OutputImage* image, const NIDATA_RECT16& widths, const NIDATA_OUTIMAGE& fill);

#endif
