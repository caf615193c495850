// The outline of a document in a mask: the smallest rotated rectangle that
// holds every set pixel. Leptonica has no convex hull or minimum-area
// rectangle, so this is our own: a hull of the pixel corners of each
// line's outermost pixels and a search over the hull's edge directions.
#ifndef KS_IMAGING_DOCUMENT_OUTLINE_H
#define KS_IMAGING_DOCUMENT_OUTLINE_H

#include <leptonica/allheaders.h>

struct Outline {
  bool found = false;
  double angle = 0;    // radians; the document's top edge runs clockwise by this much (image y down)
  double width = 0;    // along the top edge, pixels
  double height = 0;   // across it
  double cx = 0, cy = 0;  // centre in the mask's coordinates
};

// The outline of the set pixels of a 1-bpp mask; angles are folded into
// [-45, 45) degrees, so width is the extent nearest the horizontal.
Outline OutlineOf(PIX* mask);

#endif
