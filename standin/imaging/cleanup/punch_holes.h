// Finding punch holes near the edges of a page and filling them with the
// colour of the paper around them. A hole shows the scanner's backing, so
// it is a round or square blot of the backing's grey, of a punch's size,
// near an edge and whole inside the page.
#ifndef KS_IMAGING_CLEANUP_PUNCH_HOLES_H
#define KS_IMAGING_CLEANUP_PUNCH_HOLES_H

#include <leptonica/allheaders.h>

struct HoleSearch {
  int backing;     // grey level of the backing, 0 to 255
  int xres, yres;  // dots per inch
};

// Fills the holes of `page` (1-bit with ink set, 8-bit grey or 32-bit
// colour) in place. The number of holes filled, or -1 when Leptonica fails.
int FillPunchHoles(PIX* page, const HoleSearch& search);

#endif
