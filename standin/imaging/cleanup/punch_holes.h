// Finding punch holes near the edges of a page and filling them with the
// colour of the paper around them. A hole shows the scanner's backing, so
// it is a round or square blot of the backing's grey, of a punch's size,
// near an edge and whole inside the page.
#ifndef KS_IMAGING_CLEANUP_PUNCH_HOLES_H
#define KS_IMAGING_CLEANUP_PUNCH_HOLES_H

#include <leptonica/allheaders.h>

#include <vector>

#include "cleanup/pix_step.h"
#include "pix_image.h"

struct HoleSearch {
  int backing;     // grey level of the backing, 0 to 255
  int xres, yres;  // dots per inch
};

// A found hole: where its mask lies on the page, and the mask (the hole
// grown by its shaded rim, inside a frame wide enough for the paper ring
// around it).
struct PunchHole {
  l_int32 x, y;
  PixPtr mask;
};

// The holes of the 8-bit grey page, which may be the page reduced by
// `scale` (1 or 2) each way: the holes come back at the page's own size.
// false when Leptonica fails.
bool FindPunchHoles(PIX* grey, int scale, const HoleSearch& search, std::vector<PunchHole>* holes);

// Paints each hole in the mean colour of the paper around it (1-bit pages:
// the ring's majority), in the page's own depth.
void FillPunchHoles(PackedView* page, const std::vector<PunchHole>& holes);

#endif
