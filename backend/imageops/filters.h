// The backend's own neighbourhood filters.
#ifndef KS_IMAGE_FILTERS_H
#define KS_IMAGE_FILTERS_H

#include "device/scanner_handle.h"

// The source is only read and the result goes to pDest; BlurPage takes a return of 0 as success.
int DoBlur(BYTE* pDest, const BYTE* pSrc, BYTE bIntensity, const Image_Info* pInfo);
int DoImageSharpen(BYTE* pSrc, BYTE power, const Image_Info* pInfo);
int RegistrationProcess(BYTE* Src, DWORD Line, DWORD Pixel, DWORD BytesPerLine);

#endif
