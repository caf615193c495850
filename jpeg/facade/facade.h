// The codec facade: image ids shared by both codecs and the own codec's
// whole-image encode, strip decode, header facts and Exif texts.
#ifndef KS_JPEG_FACADE_H
#define KS_JPEG_FACADE_H

#include <cstdint>

#include "nidata.h"

void jpgEncoderRun();
void jpgDecoderRun();
void jpgEncoderStop();
void jpgDecoderStop();

void jpgReset(BYTE* pbyImageId, long all);
long jpgAssign(BYTE* pbyImageId, long* pStatus);

long jpgEncoder(const void* pImage, void** pJFIF, long lCompactMode, long lQuality,
                long lBitsPerPixel, long lChannelSeq, long lWidth, long lHeight,
                long lBytesPerLine, long lXResolution, long lYResolution,
                unsigned long* pulJFIFSize, long* pStatus);
long jpgDecoder(BYTE* pbyImageId, const void* pJFIF, void** pImage, unsigned long ulJFIFSize,
                long lPosY, long lStripLines, long lRGBChannelSeq, long* plBitsPerPixel,
                long* plWidth, long* plHeight, long* plBytesPerLine, long* plXResolution,
                long* plYResolution, long* pStatus);
long jpgGetJFIFImageInfo(const void* pJFIF, unsigned long ulJFIFSize, long* plBitsPerPixel,
                         long* plWidth, long* plHeight, long* plXResolution, long* plYResolution,
                         long* plMCUCount, long* plStripCount, long* plStripMCUCount,
                         long* plMCUWidth, long* plMCUHeight, long* pStatus);
long jpgWriteEXIFImageInfo(const void* pJFIFSrc, unsigned long ulJFIFSizeSrc, void** pJFIFDst,
                           unsigned long* pulJFIFSizeDst, const ExifInfo* pInfo, long* pStatus);
long jpgReadEXIFImageInfo(const void* pJFIF, unsigned long ulJFIFSize, ExifInfo* pInfo,
                          long* pStatus);

// Room left behind an encoded JFIF handed to a caller, so that an Exif
// segment can be inserted in place.
constexpr unsigned long kJpgOutputSlack = 4000000;

#endif
