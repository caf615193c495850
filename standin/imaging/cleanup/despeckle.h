// Removing speckle noise from a black-and-white page (Leptonica 1-bit
// image, a set pixel is ink).
#ifndef KS_IMAGING_CLEANUP_DESPECKLE_H
#define KS_IMAGING_CLEANUP_DESPECKLE_H

#include <leptonica/allheaders.h>

struct SpeckleRule {
  int radius;         // a speck fits in a square of 2 * radius + 1 pixels
  int max_pixels;     // and holds at most this many ink pixels
  int keep_distance;  // specks this close to larger ink are text dots and stay
};

// The page without its specks; null when Leptonica fails.
PIX* RemoveSpeckles(PIX* bw, const SpeckleRule& rule);

#endif
