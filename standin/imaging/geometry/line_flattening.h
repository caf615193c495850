// Flattening of a book spread: how far the text lines of each narrow strip
// of columns sit below (or above) those of the page's outer strips, found
// from the strips' row ink profiles, and a column-wise vertical remap that
// moves every column back by its shift. Lines that bend within a strip,
// the narrowing of the letters toward the spine and the gutter's shadow
// stay as they are.
#ifndef KS_IMAGING_LINE_FLATTENING_H
#define KS_IMAGING_LINE_FLATTENING_H

#include <vector>

#include "pix_image.h"

// Per column of `text` (1 bpp, ink set), the shift in lines of its text
// against the outer text of its half; empty when no half has enough text.
std::vector<double> ColumnShifts(PIX* text, int dpi);

// `pix` (1, 8 or 32 bpp) with column x moved up by shifts[x] lines; what
// comes in from beyond the page repeats the edge line.
PixPtr RemapColumns(PIX* pix, const std::vector<double>& shifts);

#endif
