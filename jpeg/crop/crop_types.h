// The crop driver's records: the state of one page under a crop id and the
// pieces of its input queue.
#ifndef KS_JPEG_CROP_TYPES_H
#define KS_JPEG_CROP_TYPES_H

#include <cstdint>

// One piece of the queue: a JFIF of joined strips, or raw lines.
struct JPGIMAGE {
    int32_t nStripNum;        // JPEG strips joined into the piece (0 for raw)
    int32_t bClosed;          // 1: no further strip may be joined
    uint8_t* pMemory;         // the data; the allocation is nMemorySize + 1024
    int32_t nMemorySize;      // capacity of pMemory
    int32_t nImageSize;       // bytes in use
    int32_t nLines;           // lines in the piece
    int32_t nHeightFieldPos;  // JPEG: offset of the SOF0 height field
    JPGIMAGE* pNext;
    // Fingerprint of the first strip's coding tables and frame layout, so that
    // a strip coded differently is never joined as a restart interval.
    uint64_t ulTablesHash;
    int32_t nMcuHeight;       // JPEG: MCU height of the piece's strips
};

// The state of one page under a crop id.
struct JPGCROP {
    JPGIMAGE* pFirst;
    int32_t bIsJpegInput;
    int32_t bDirectJpegOut;
    int32_t nChannels;
    int32_t nDepth;
    int32_t nChannelSeq;
    int32_t nResolutionX;
    int32_t nResolutionY;
    int32_t nImageWidth;
    int32_t nImageHeight;
    int32_t nImageWidthStep;
    int32_t nImageStripNum;
    int32_t nRangeTop;
    int32_t nRangeLeft;
    int32_t nRangeRight;
    int32_t nRangeBottom;
    int32_t nPadTop;
    int32_t nPadLeft;
    int32_t nRangeEnd;
    int32_t nRangeHeight;
    int32_t nDesWidth;
    int32_t nDesHeight;
    int32_t nDesBytesPerLine;
    int32_t nNowPosOfImage;
    int32_t nNowPosOfPage;
    uint8_t* pRawLines;
    int32_t nRawLines;
    int32_t nRawLinesMax;
    // Pixel format of the lines waiting in pRawLines (bits and channel code
    // of the calls that brought them).
    int32_t nRawBits;
    int32_t nRawChannelSeq;
};

namespace jpgcrop {
constexpr int kMaxCropId = 8;
constexpr int kPieceSlack = 1024;         // spare bytes of every piece allocation
constexpr int32_t kMaxPieceLines = 65520;  // 0xFFF0
constexpr int kMinStripBytes = 256;
constexpr int kStripHeaderScan = 2048;
constexpr double kRawModeInches = 32.0;
constexpr double kLongPageInches = 42.0;
constexpr int32_t kWholeDecodeMaxLines = 32768;
constexpr unsigned long kOneShotSlack = 4000000;
constexpr unsigned long kPieceCopySlack = 4001024;
constexpr int kStripLines = 128;
constexpr uint8_t kQualityRawWait = 0x1E;   // chunks of a page not wanted as JPEG
constexpr uint8_t kQualityConvert = 0x2C;   // raw input moved out of the result buffer
constexpr const char* kSrc = "./JPGPVJpegCrop.cpp";
}  // namespace jpgcrop

#endif
