// Orientation of a document before it is sampled: its text is read on a
// reduced copy taken straight from the page, so that the quarter turn that
// sets it upright is part of the one sampling pass of the output.
#ifndef KS_IMAGING_DOCUMENT_ORIENTATION_H
#define KS_IMAGING_DOCUMENT_ORIENTATION_H

#include "nidata.h"
#include "page_image.h"
#include "upright_document.h"

// Whether the crop request's orientation (Rotate 2) is settled here: then
// *clockwise_quarters holds the turn (0 also for a document whose text is
// not found). False leaves the orientation to the upright output: the
// request does not orient, the page is 1 bit, its resolution is too low
// for a reduced copy, or bad-pixel removal must see the unturned output
// first.
bool OrientBeforeSampling(const PageImage& page, const UprightPlan& plan, const Fill& fill, const NIDATA& ni,
                          int* clockwise_quarters);

#endif
