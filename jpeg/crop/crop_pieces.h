// Allocation and growth of the queue's pieces.
#ifndef KS_JPEG_CROP_PIECES_H
#define KS_JPEG_CROP_PIECES_H

#include <cstdint>

#include "crop_types.h"

// A new zero-filled piece of nImageSize bytes' capacity, linked at the end of
// the queue of byJPGImageId; null on failure.
JPGIMAGE* jpgPVCreateImage(unsigned char byJPGImageId, int64_t nImageSize, JPGIMAGE* pImage);
// True when the piece has (or now has) room for nAddSize more bytes.
bool jpgPVDoJpegResize(JPGIMAGE* pImage, int64_t nAddSize);
// The last piece of a queue, or null.
JPGIMAGE* jpgPVLastPiece(JPGIMAGE* first);

#endif
