// The paper's brightness around every pixel of a page, for the dynamic
// threshold: the page's levels divided by it, so that the paper reads the
// same everywhere however it darkens across the page.
#ifndef KS_IMAGING_PAPER_MAP_H
#define KS_IMAGING_PAPER_MAP_H

#include "luma_plane.h"
#include "nidata.h"
#include "pix_image.h"

// The level the paper is brought to.
constexpr int kPaperLevel = 200;

// Paper darkens gradually, by at most an eighth from one tile to the next
// (under an uneven lamp, on a yellowed sheet); a step of more stands off
// print, a solid area or the crop's fill from the paper beside it.
constexpr int kStepEighths = 7;
inline bool DarkensGradually(int from, int to) { return 8 * to >= kStepEighths * from; }

// The page's levels with their paper brought to kPaperLevel everywhere;
// null when the page is smaller than two tiles either way, no paper is
// found (a page nearly black over most of it, with no light part) or
// memory runs out.
PixPtr PaperNormalised(const LumaPlane& levels, WORD xres, WORD yres);

#endif
