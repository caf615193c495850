// The common frame of the clean-up functions: the page described by NIDATA
// as a Leptonica image, a step on it, and the step's result handed over as
// the function's output image.
#ifndef KS_IMAGING_CLEANUP_PIX_STEP_H
#define KS_IMAGING_CLEANUP_PIX_STEP_H

#include "nidata.h"
#include "output_image.h"
#include "page_image.h"
#include "pix_image.h"

// The result of a request the function cannot take (a mode it does not
// know, a missing argument): detail "wrong argument", nothing written.
long RefuseRequest(long* status);

// Hands `result` over through *dst as ReadPage's caller asked; the
// failure of a step (a null result) is reported as want of memory.
long DeliverPix(PIX* result, void** dst, NIDATA* ni, long* status);

#endif
