// The 8-connected parts of a 1-bpp mask found from its runs of set pixels.
// A document's band or its reduced mask has few runs a line but many
// pixels; Leptonica's component search fills every pixel of each part
// (a document's whole outline is one), so whether any part is small enough
// to be a speck is answered here from the runs alone.
#ifndef KS_IMAGING_MASK_RUNS_H
#define KS_IMAGING_MASK_RUNS_H

#include <leptonica/allheaders.h>

// Whether some 8-connected part of the mask is smaller than `speck`
// pixels both ways.
bool HasSpeck(PIX* mask, int speck);

#endif
