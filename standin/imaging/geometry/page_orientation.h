// Which way up the text of a page stands: the direction of its lines, and
// the ink of ascenders against that of descenders (Latin text has more of
// the first); and the quarter turns that set the page upright.
#ifndef KS_IMAGING_PAGE_ORIENTATION_H
#define KS_IMAGING_PAGE_ORIENTATION_H

#include "nidata.h"
#include "page_image.h"
#include "pix_image.h"

enum class OrientationMode { kQuick, kFullText, kComplexity };

// The mode of an AO.AOMode value: 0 Quick, 1 Full text, 6 Complexity;
// false for any other value.
bool OrientationModeOf(BYTE ao_mode, OrientationMode* mode);

struct Orientation {
  bool known = false;   // false: too little text to tell
  int clockwise_quarters = 0;  // turns that set the page upright (0 to 3)
};

// The resolution the mode reads text at.
int OrientationDpi(OrientationMode mode);

// `page` is scanned at `dpi`.
Orientation DetectOrientation(const PageImage& page, int dpi, OrientationMode mode);

// The page turned clockwise by quarter turns (a copy also for 0).
PixPtr TurnQuarters(PIX* pix, int clockwise_quarters);

#endif
