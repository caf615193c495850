// The grey levels of a page, computed once per call in one pass over the
// page, so that functions reading a pixel's level several times pay the
// colour-to-grey conversion only once.
#ifndef KS_IMAGING_LUMA_PLANE_H
#define KS_IMAGING_LUMA_PLANE_H

#include <cstdint>
#include <vector>

#include "page_image.h"

struct LumaPlane {
  std::vector<BYTE> levels;  // width bytes a line, no padding
  uint32_t width = 0;
  uint32_t height = 0;

  const BYTE* Line(uint32_t y) const { return levels.data() + static_cast<uint64_t>(y) * width; }
  BYTE At(uint32_t x, uint32_t y) const { return Line(y)[x]; }
};

// Fills `plane` with the page's levels: the luma of a colour pixel
// (LumaOf), 0 or 255 for 1 bit, the level itself for grey. False when
// memory runs out.
bool MakeLumaPlane(const PageImage& page, LumaPlane* plane);
// One line of levels into `out` (page.width bytes).
void LumaLine(const PageImage& page, uint32_t y, BYTE* out);

#endif
