// Blurring a whole page in place: the neighbourhood filter reads the page
// while it writes a copy, which then replaces the page.
#ifndef KS_IMAGEOPS_PAGE_BLUR_H
#define KS_IMAGEOPS_PAGE_BLUR_H

#include "device/scanner_handle.h"
#include "status/status_mapping.h"

// The intensity of the "Blur" filter and of descreening.
constexpr BYTE kPageBlurIntensity = 7;

// GOOD, also when the depth is one the filter leaves alone (1 bit);
// SANE_STATUS_NO_MEM when the copy cannot be allocated (the page is unchanged).
KsStatus BlurPage(BYTE* image, const Image_Info& info, BYTE intensity);

#endif
