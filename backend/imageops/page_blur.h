// Blurring a whole page in place. The 4x4 box of the page blur's intensity
// runs row by row on a few saved rows; the other windows read the page
// while they write a copy, which then replaces the page.
#ifndef KS_IMAGEOPS_PAGE_BLUR_H
#define KS_IMAGEOPS_PAGE_BLUR_H

#include "device/scanner_handle.h"
#include "status/status_mapping.h"

// The intensity of the "Blur" filter and of descreening.
constexpr BYTE kPageBlurIntensity = 7;

// GOOD, also when the depth is one the filter leaves alone (1 bit);
// SANE_STATUS_NO_MEM when the copy or the saved rows cannot be allocated
// (the page is unchanged).
KsStatus BlurPage(BYTE* image, const Image_Info& info, BYTE intensity);

#endif
