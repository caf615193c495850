// The backend's own geometry operations on whole images, in place unless said.
#ifndef KS_IMAGE_GEOMETRY_H
#define KS_IMAGE_GEOMETRY_H

#include "device/scanner_handle.h"

// Exported by name with the rest of the backend's own pixel operations.
extern "C" {
#pragma GCC visibility push(default)
int RotateCW90Image(BYTE* pData, Image_Info* pInfo);
int RotateCCW90Image(BYTE* pData, Image_Info* pInfo);
int Rotate180Image(BYTE* pData, Image_Info* pInfo);
int MirrorImage(BYTE* pData, Image_Info* pInfo);
// Writes a new heap image (released with free by the caller) to *pOutData.
int EdgeExtend(const BYTE* pInData, BYTE** pOutData, Image_Info* pInfo, BYTE bFillColor_R, BYTE bFillColor_G,
               BYTE bFillColor_B, WORD wAddPixel);
#pragma GCC visibility pop
}

#endif
