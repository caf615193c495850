// The inside of a page as blank-page detection sees it: a twentieth of each
// edge left out (where shadows and the backing lie), at 300 dpi whatever
// the page's resolution, in grey measured against the paper: the paper and
// its shading 255, ink scaled to it. A page's resolution, its type and the
// tint or noise of its paper thus leave every measure made on it alone.
#ifndef KS_IMAGING_BLANK_PAGE_PLANE_H
#define KS_IMAGING_BLANK_PAGE_PLANE_H

#include <cstdint>
#include <vector>

#include "nidata.h"
#include "page_image.h"

constexpr uint32_t kBlankPlaneDpi = 300;
// Levels of the plane that are paper.
constexpr BYTE kPlanePaper = 255;

struct BlankPlane {
  std::vector<BYTE> levels;
  uint32_t width = 0, height = 0;
  BYTE* Line(uint32_t y) { return levels.data() + uint64_t(y) * width; }
  const BYTE* Line(uint32_t y) const { return levels.data() + uint64_t(y) * width; }
};

// The plane of `page` (resolution from ni->InImage); false when the copy
// would be too large.
bool MakeBlankPlane(const PageImage& page, const NIDATA* ni, BlankPlane* out);

#endif
