// The documents of a large page found on a reduced grey copy, and each
// one's mask then measured at full resolution only in a band around its
// edge: the outline needs the exact edge, not every pixel inside it, and
// thresholding and cleaning a whole page at full resolution cost more
// than the rest of a crop.
#ifndef KS_IMAGING_REDUCED_SEARCH_H
#define KS_IMAGING_REDUCED_SEARCH_H

#include "document_mask.h"
#include "page_image.h"
#include "pix_image.h"

// How many page pixels each way one pixel of the reduced copy stands for:
// about 75 ppi; 1 (no reduction) for small pages and low resolutions.
int ReductionFactor(const PageImage& page, int dpi);

// The reduced grey copy: each pixel the mean level of a few samples of its
// factor x factor block of the page (the blocks at the right and bottom
// edges may be partial).
PixPtr ReducedGreyPix(const PageImage& page, int factor);

// `coarse` is a document on the reduced copy's mask; `fine` the same
// document on the page, its box and mask at full resolution (set pixels
// differ from `background` as DocumentMask's do, with specks under
// `speck` pixels and thin streaks removed near the edge). False when
// memory runs out or nothing of the document is left.
bool FineDocumentPart(const PageImage& page, int background, int speck, int factor, const DocumentPart& coarse,
                      DocumentPart* fine);

#endif
