// Removing ruled form lines from a black-and-white page (Leptonica 1-bit
// image, a set pixel is ink) while the strokes of characters that cross a
// line keep their part on it.
#ifndef KS_IMAGING_CLEANUP_FORM_LINES_H
#define KS_IMAGING_CLEANUP_FORM_LINES_H

#include <leptonica/allheaders.h>

struct LineRule {
  bool horizontal, vertical;
  int min_width;      // pixels a horizontal line spans at least
  int min_height;     // pixels a vertical line spans at least
  int max_thickness;  // pixels: thicker runs are solid areas, never lines
  int ragged;         // pixels of a line's ragged edge that go with it
};

// The page without its lines; null when Leptonica fails.
PIX* RemoveFormLines(PIX* bw, const LineRule& rule);

#endif
