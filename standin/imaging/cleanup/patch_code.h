// Reading the patch code of a separator sheet: four black bars, two wide
// and two narrow, parted by narrow spaces; the order of wide and narrow
// bars gives the type. Bars may stand upright (read from left to right) or
// lie across the page (read from top to bottom).
#ifndef KS_IMAGING_CLEANUP_PATCH_CODE_H
#define KS_IMAGING_CLEANUP_PATCH_CODE_H

#include "page_image.h"

// The types, numbered as the library reports them, with the standard's
// name and its bars (1 wide, 0 narrow) in reading order.
struct PatchType {
  int type;
  const char* name;
  unsigned char bars[4];
};
extern const PatchType kPatchTypes[6];

// Nominal sizes in thousandths of an inch.
constexpr int kPatchNarrowMils = 80;
constexpr int kPatchWideMils = 200;

// The patch type (1 to 6) found on the page, or 0 when there is none. Only
// scan lines a millimetre apart are read, straight from the page.
int FindPatchCode(const PageImage& page, int xres, int yres);

#endif
