// The routines through which the library drives its own baseline codec.
// Every routine returns an MSGOut (1 success).
#ifndef KS_JPEG_CODEC_INTERFACE_H
#define KS_JPEG_CODEC_INTERFACE_H

#include <cstdint>

#include "codec_types.h"

constexpr int kJpgMaxImageId = 64;

long PVJPGResetJpeg(int32_t* pnJPGImageId);
long jpgAssignImageId(int32_t* pnJPGImageId);
// The object held under an id, or null (ids outside 1..64 hold none).
JPGCODEC* jpgCodecObject(int32_t id);
void jpgSetCodecObject(int32_t id, JPGCODEC* obj);

long PVJPGJpegEncoder(int32_t* pnJPGImageId, long lCompactMode, unsigned long lJpgSampling,
                      unsigned long lQuality, long bitsPerPixel, unsigned long channelSeq,
                      long width, long height, long xResolution, long yResolution);
long PVJPGWriteStrip(int32_t* pnJPGImageId, const void* pBuffer, long lPosY, long lLinesNum,
                     unsigned long lBytesPerLine, unsigned long* pulJFIFSize);
long PVJPGWriteImage(int32_t* pnJPGImageId, const void* pBuffer, unsigned long lBytesPerLine,
                     unsigned long* pulJFIFSize);
long PVJPGJpegEncoderImage(int32_t* pnJPGImageId, const void* pBuffer, long lCompactMode,
                           unsigned long lJpgSampling, unsigned long lQuality, long bitsPerPixel,
                           unsigned long channelSeq, long width, long height,
                           unsigned long lBytesPerLine, long xResolution, long yResolution,
                           unsigned long* pulJFIFSize);
long PVJPGReadJFIF(int32_t* pnJPGImageId, void* pJFIF, unsigned long ulJFIFSize);

// Header facts of a JPEG (or of an open decoder object).
struct JpgFacts {
    // Null pointers are skipped when the facts are written, so a caller sets just those it wants;
    // PVJPGGetJFIFInfo however refuses a null bitsPerPixel, width or height with -2.
    long* bitsPerPixel = nullptr;
    long* width = nullptr;
    long* height = nullptr;
    long* xResolution = nullptr;
    long* yResolution = nullptr;
    long* mcuCount = nullptr;
    long* stripCount = nullptr;
    // The restart interval in MCUs, or 0 when the image has none.
    long* stripMcuCount = nullptr;
    long* mcuWidth = nullptr;
    long* mcuHeight = nullptr;
};
long PVJPGWriteJFIF(int32_t* pnJPGImageId, const void* pJFIF, unsigned long ulJFIFSize,
                    int nDoReadInfoOnly, const JpgFacts& out);
long PVJPGGetJFIFInfo(int32_t* pnJPGImageId, const JpgFacts& out);
// A band that stops before the last line must hold a multiple of 16 lines, and a refused band also
// gives up the id.
long PVJPGJpegDecoderStrip(int32_t* pnJPGImageId, void* pBuffer, long lImgBitsPerPixel,
                           unsigned long lImgChannelSeq, long lPosY, long lLinesNum,
                           unsigned long lBytesPerLine);
long PVJPGJpegDecoder(int32_t* pnJPGImageId, void* pBuffer, long lImgBitsPerPixel,
                      unsigned long lImgChannelSeq, unsigned long lBytesPerLine);

// Exif record: Software[256] then Artist[256].
constexpr int kExifFieldSize = 256;
long PVJPGWriteEXIFImageInfo(const uint8_t* pEXIFImageInfo, const void* pJFIFSrc,
                             unsigned long ulJFIFSizeSrc, void* pJFIFDst,
                             unsigned long* pulJFIFSizeDst);
long PVJPGReadEXIFImageInfo(uint8_t* pEXIFImageInfo, const void* pJFIF, unsigned long ulJFIFSize);

#endif
