// The marks on a blank-page plane that are writing: every connected mark
// darker than a level, except specks (smaller than a size each way) and
// punch holes (solid round or square blots of a punch's size near an edge
// of the page). Dust, grain and holes thus never make a page count as
// written on, and a single word always does.
#ifndef KS_IMAGING_BLANK_PAGE_MARKS_H
#define KS_IMAGING_BLANK_PAGE_MARKS_H

#include <cstdint>

#include "blank_page_plane.h"

struct MarkRule {
  BYTE below;         // a mark is made of plane levels below this
  uint32_t speck;     // a mark less than this many plane pixels each way is a speck
  bool erase;         // paint specks and holes as paper in the plane
};

// The pixels of the writing on `plane` into *ink; false when Leptonica
// fails.
bool WritingPixels(BlankPlane* plane, const MarkRule& rule, uint64_t* ink);

// Plane pixels (at 300 dpi) of `hundredths_mm`, to the nearest.
uint32_t PlanePixels(uint32_t hundredths_mm);

#endif
