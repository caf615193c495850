// Background processing of a grey or colour page: the paper (its tint and
// its noise) is found and either made one even colour (smoothing) or
// replaced by a fill colour (removal); the print on it is kept.
#ifndef KS_IMAGING_CLEANUP_BACKGROUND_H
#define KS_IMAGING_CLEANUP_BACKGROUND_H

#include <cstdint>

#include "cleanup/pix_step.h"

struct BackgroundRequest {
  bool removal = false;     // replace by `fill`; otherwise smooth to the paper's own colour
  bool moire = false;       // soften a fine screen pattern first
  int sensitivity = 0;      // 0 to 4: a higher value takes in pixels further from the paper
  uint8_t fill[3] = {255, 255, 255};  // R, G, B; the first is the grey of a grey page
};

// Processes `page` (8-bit grey or 24-bit colour) in place; false when
// memory runs out or the depth is another.
bool ProcessBackground(PackedView* page, const BackgroundRequest& request);

#endif
