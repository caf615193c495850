// Pages for the geometry tests: a sheet turned by a known angle on a
// backing, with a dark bar along its top edge whose slant the tests
// measure in the result with their own code.
#ifndef KS_TEST_SKEWED_SHEET_H
#define KS_TEST_SKEWED_SHEET_H

#include "imaging_processing_fixture.h"

struct SheetPlacement {
  double cx, cy;       // centre on the page, pixels
  double width, height;
  double degrees;      // clockwise
};

// Paints a sheet of `paper` with a bar of level 40 along its top (a tenth
// of its height below the edge, a fiftieth thick, four fifths wide).
void PaintSheet(TestPage& page, const SheetPlacement& s, BYTE paper);

// The slant of the bar in a result, in degrees clockwise, measured from
// the dark pixels' centre line at the two ends of the bar; NaN when no
// bar is found.
double BarSlant(const Result& r);

#endif
