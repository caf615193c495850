// Run-time binding of libjpeg-turbo (interface 62): loading, the 65 slots
// indexed by image id, and the six steps that compress and decompress.
#ifndef KS_JPEG_LIBJPEG_BINDING_H
#define KS_JPEG_LIBJPEG_BINDING_H

#include <cstdint>

typedef unsigned char BYTE;

int jpgPVIsLibJPEGLoaded();
long jpgLibJPEGLoadLibrary(const char* fileName, long* status);
void jpgLibJPEGFreeLibrary();

long jpgLibJPEGEncoderInitialize(BYTE* pbyId, uint32_t lQuality, unsigned long lChannelSeq,
                                 long lBitsPerPixel, long lWidth, long lHeight,
                                 unsigned long lResolutionX, unsigned long lResolutionY,
                                 long* pStatus);
long jpgLibJPEGEncoderWriteStrip(BYTE* pbyId, const void* pbyBuffer, long lLinesNum,
                                 long lBytesPerLine, long* pStatus);
long jpgLibJPEGEncoderFinish(BYTE* pbyId, void** pbyJFIF, unsigned long* pulJFIFBufferSize,
                             long* pStatus);
long jpgLibJPEGDecoderInitialize(BYTE* pbyId, const void* pbyJFIF, unsigned long ulJFIFSize,
                                 unsigned long lChannelSeq, long* plBitsPerPixel, long* plWidth,
                                 long* plHeight, long* plResolutionX, long* plResolutionY,
                                 long* pStatus);
long jpgLibJPEGDecoderReadStrip(BYTE* pbyId, void** pbyBuffer, long lLinesNum,
                                long lBytesPerLine, long* pStatus);
long jpgLibJPEGDecoderFinish(BYTE* pbyId, long* pStatus);

// Releases slot n (destroys its libjpeg object, frees its buffers).
void jpgLibJPEGReleaseSlot(int n);
// 0 free, 1 compressor, 2 decompressor.
int jpgLibJPEGSlotType(int n);

#endif
