// What the caller's image description says about the page's pixel formats.
#ifndef KS_JPEG_PAGE_DESCRIPTION_H
#define KS_JPEG_PAGE_DESCRIPTION_H

#include "nidata.h"

struct PageFormat {
    long inBits = 0;
    long inCode = 0;
    long outBits = 0;
    long outCode = 0;
    bool jpegOut = false;
    long quality = 0;
    long pad[3] = {0, 0, 0};
};

// Input code: grey 0, JPEG colour 1, raw colour by the mode number.
long inputChannelCode(const NIDATA* ni, bool jpegInput);
// Output layout of the one-shot path, JPEG or raw, with the canvas colour;
// writes the low bits of OutMode as the rules say.
PageFormat oneShotFormat(NIDATA* ni, bool jpegInput);
// The fixed-size canvas bit.
inline bool wantsCanvas(const NIDATA* ni) { return (ni->OutImage.AutoCrop & NI_AUTOCROP_CANVAS) != 0; }
// Inches of a page of this many lines (0 when the resolution is unknown).
inline double pageInches(long lines, long yRes) { return yRes > 0 ? lines / static_cast<double>(yRes) : 0.0; }
inline void setOutModeLow(NIDATA* ni, int mode) {
    ni->OutImage.OutMode = static_cast<WORD>((ni->OutImage.OutMode & ~NI_MODE_MASK) | mode);
}

#endif
