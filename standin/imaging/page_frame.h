// The crop's edge fill as the dynamic threshold meets it: bands of one
// level along the edges of a page, painted over the border of the sheet.
// Where the paper beside a band is far darker than the band (a dark or a
// darkening sheet), the band is no part of the page: taken with it, it
// would lift the paper's level and the mean of the pixels beside it, and
// the paper along it would come out as a black line.
#ifndef KS_IMAGING_PAGE_FRAME_H
#define KS_IMAGING_PAGE_FRAME_H

#include <cstdint>

#include "luma_plane.h"
#include "nidata.h"

// Widths of the bands in pixels; 0 where a side has none, or where the
// paper beside it darkens from it gradually.
struct PageFrame {
  uint32_t left = 0, top = 0, right = 0, bottom = 0;
  bool Empty() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
};

PageFrame FindFillFrame(const LumaPlane& levels, WORD xres, WORD yres);

// The levels inside the frame; false when memory runs out.
bool InsideFrame(const LumaPlane& levels, const PageFrame& frame, LumaPlane* inner);

#endif
