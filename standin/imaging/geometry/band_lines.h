// Line operations on 1-bpp Leptonica lines (pixel 0 is a word's most
// significant bit; the bits beyond the width are clear) for the band along
// a document's edge. The band is a few dozen pixels wide on a page-sized
// box, so it is built and cleaned line by line where it has pixels:
// Leptonica's image-wide passes would cost the whole box each time.
#ifndef KS_IMAGING_BAND_LINES_H
#define KS_IMAGING_BAND_LINES_H

#include <leptonica/allheaders.h>

// The first pixel at or after x (below w) that is set (`set`) or clear;
// w when there is none.
int NextPixelWith(const l_uint32* line, int x, int w, bool set);

// Sets pixels [x0, x1) of a line.
void SetRun(l_uint32* line, int x0, int x1);

// Line `coarse_y` of a reduced 1-bpp mask with each pixel widened to
// `factor` pixels, over `width` pixels that start `shift` pixels into the
// widened line; `out` (wpl words) is overwritten.
void ReplicatedLine(PIX* coarse, int coarse_y, int factor, int shift, int width, l_uint32* out, l_int32 wpl);

// Keeps only the horizontal runs of at least three set pixels: the opening
// by a 3 x 1 brick, with nothing set beyond the line's ends (as
// pixOpenBrick(pix, 3, 1) under Leptonica's default boundary condition).
void OpenLineByThree(l_uint32* line, l_int32 wpl);

#endif
