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

// Where the upright document lies on the page: its centre, skew and size
// in page pixels, and the output's rectangle around it (the margins) in
// the document's own pixels, x1 and y1 exclusive.
struct UprightPlan {
  double cx = 0, cy = 0, angle = 0;
  int w = 0, h = 0;
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};
// The plan of the document `part` with the margins around it.
UprightPlan PlanUpright(const DocumentPart& part, const NIDATA_ADJCROP& margins);

// The upright output sampled from the page in one pass, turned on by
// quarter turns clockwise. False when memory runs out.
bool SampleUpright(const PageImage& page, const UprightPlan& plan, const Fill& fill, int clockwise_quarters,
                   OutputImage* out);

// The upright output (not turned) at 1/factor of its size, one sample at
// the centre of each block, from a grey or colour page: enough to read
// the text's direction from. False for a 1-bit page or when memory runs
// out.
bool ReducedUpright(const PageImage& page, const UprightPlan& plan, const Fill& fill, uint32_t factor,
                    OutputImage* out);

// `part` is the document on `page`. False when memory runs out.
bool UprightDocument(const PageImage& page, const DocumentPart& part, const NIDATA_ADJCROP& margins, const Fill& fill,
                     OutputImage* out);

#endif
