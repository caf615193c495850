// Whether a document's mask shows the sheet itself or only what is printed
// on it. Where the paper differs from the backing, the mask covers the
// sheet's whole area and its outline is the sheet's edge; where it does
// not (white paper on a white lid, or a single colour channel in which the
// paper and the backing read alike), the mask holds only the ink, and its
// outline runs through the print: a crop there would cut into the page.
#ifndef KS_IMAGING_PAPER_FOUND_H
#define KS_IMAGING_PAPER_FOUND_H

#include <leptonica/allheaders.h>

// True when the set pixels cover most of their outline (the smallest
// turned rectangle around them): paper, not ink alone.
bool PaperFound(PIX* mask);

#endif
