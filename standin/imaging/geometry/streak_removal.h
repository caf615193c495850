// Bad-pixel removal: a dirty or dead sensor element draws a thin line down
// the whole page in the feed direction. Columns of at most two pixels that
// differ from both neighbours on almost every line are such lines; they
// take the values between their neighbours. Leptonica has nothing for
// sensor streaks, so this is our own. A rule printed down the page's whole
// length looks the same and goes too.
#ifndef KS_IMAGING_STREAK_REMOVAL_H
#define KS_IMAGING_STREAK_REMOVAL_H

#include "output_image.h"

// Grey and colour images; 1-bit images are left alone. Returns the number
// of columns mended.
int RemoveStreaks(OutputImage* image);

#endif
