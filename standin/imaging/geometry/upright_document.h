// One document cut out of a page and turned upright: its outline is
// measured, and the output (the document's upright rectangle with the
// crop margins around it) is sampled straight from the page along the
// turned axes. Everything outside the document (margins that reach beyond
// it, and whatever would come from beyond the page) gets the fill colour.
#ifndef KS_IMAGING_UPRIGHT_DOCUMENT_H
#define KS_IMAGING_UPRIGHT_DOCUMENT_H

#include "bilinear_sampler.h"
#include "document_mask.h"
#include "nidata.h"
#include "output_image.h"
#include "page_image.h"
#include "pix_image.h"

// The fill the crop request asks for: the grey and colour backgrounds.
Fill CropFill(const NIDATA_OUTIMAGE& o);
// The pixel value of the fill in a PIX of this depth.
l_uint32 FillValue(const Fill& fill, int depth);

// `part` is the document on `page`. False when memory runs out.
bool UprightDocument(const PageImage& page, const DocumentPart& part, const NIDATA_ADJCROP& margins, const Fill& fill,
                     OutputImage* out);

#endif
