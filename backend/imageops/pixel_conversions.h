// The backend's own pixel conversions. 1-bit images: eight pixels a byte,
// leftmost in the most significant bit, a set bit is white.
#ifndef KS_PIXEL_CONVERSIONS_H
#define KS_PIXEL_CONVERSIONS_H

#include "device/scanner_handle.h"

enum DropoutMode {
  KS_DROPOUT_NONE = 0,
  KS_DROPOUT_RED = 1,
  KS_DROPOUT_GREEN = 2,
  KS_DROPOUT_BLUE = 3,
  KS_DROPOUT_CUSTOM = 4,
  KS_DROPOUT_AUTO = 5
};

// Exported by name with the rest of the backend's own pixel operations.
extern "C" {
#pragma GCC visibility push(default)
void InvertImage(BYTE* pImage, uint64_t dwImageSize);
int GrayToBW(BYTE* pData, Image_Info* pInfo, BYTE nThreshold);
int ColorToGray(BYTE* pData, Image_Info* pInfo);
int DropColorToGray(BYTE* pData, Image_Info* pInfo, int mode);
int BWToGray(BYTE* pDest, const BYTE* pSrc, WORD width, WORD height);
int DoHalftone(BYTE* pData, Image_Info* pInfo, int number);
#pragma GCC visibility pop
}

#endif
