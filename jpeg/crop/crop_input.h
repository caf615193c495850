// The two queueing operations of the crop driver.
#ifndef KS_JPEG_CROP_INPUT_H
#define KS_JPEG_CROP_INPUT_H

#include <cstdint>

// The crop id goes in by pointer. byJpegQuality is a packed byte that cropQuality() splits: 0x2C
// gives sampling index 2 from bits 4 to 6, and quality 12 * 5 + 25 = 85.
long jpgPVSetInput(uint8_t* pbyId, long lIsRearSide, long lIsJpeg, long lDoDirectJpegOut,
                   long lIsCompactMode, long lIsJpegOut, uint8_t byJpegQuality, const void* pSrc,
                   unsigned long ulSrcJFIFSize, long lBitsPerPixel, long lChannelSeq, long lWidth,
                   long lHeight, long lWidthStep, long lResolutionX, long lResolutionY,
                   long* pStatus);
long jpgPVFinishInput(uint8_t* pbyId, long lIsRearSide, long lIsJpegOut, uint8_t byJpegQuality,
                      long* pStatus);

#endif
