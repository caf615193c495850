// One document cut out of a page and turned upright: its outline is
// measured, the page turned back by the outline's skew about the
// document's centre, the document cropped and the crop margins applied.
// Everything outside the document (margins that reach beyond it, corners
// the turn brings in) gets the fill colour.
#ifndef KS_IMAGING_UPRIGHT_DOCUMENT_H
#define KS_IMAGING_UPRIGHT_DOCUMENT_H

#include "document_mask.h"
#include "nidata.h"
#include "pix_image.h"

struct Fill {
  BYTE rgb[3];
  BYTE grey;
};
// The fill the crop request asks for: the grey and colour backgrounds.
Fill CropFill(const NIDATA_OUTIMAGE& o);
// The pixel value of the fill in a PIX of this depth.
l_uint32 FillValue(const Fill& fill, int depth);

struct UprightResult {
  PixPtr image;
  double skew_degrees = 0;  // the turn that was undone
};

// `page` is the page at its own depth (1, 8 or 32 bpp), `part` the
// document on it. Null image when memory runs out.
UprightResult UprightDocument(PIX* page, const DocumentPart& part, const NIDATA_ADJCROP& margins, const Fill& fill);

#endif
