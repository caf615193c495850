// Crop ids 1 to 8: busy flags and the crop record of each id.
#ifndef KS_JPEG_CROP_IDS_H
#define KS_JPEG_CROP_IDS_H

#include "crop_types.h"

// Resets one id (the one *pbyJPGImageId holds) or, with all, ids 0 to 8.
void jpgPVReset(unsigned char* pbyJPGImageId, long all);
// Draws a free id into *pbyJPGImageId (after releasing the one it held).
long jpgPVAssignedImageId(unsigned char* pbyJPGImageId, long* pStatus);
// The record of an id 0 to 8, or null.
JPGCROP* jpgCropRecord(int id);
// Frees a detached list of pieces.
void jpgPVFreePieces(JPGIMAGE* first);

#endif
